#include "ReadoutBox.h"

#include <QInputMethodEvent>

ReadoutBox::ReadoutBox(QWidget *parent) : QLineEdit(parent) {}

void ReadoutBox::showReading(const QString &text)
{
    if (composing_) {
        waiting_ = text;
        hasWaiting_ = true;
        return;
    }
    setText(text);
}

QVariant ReadoutBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // An empty rectangle is what Qt's input-method plugins take as "no position to report".
    if (query == Qt::ImCursorRectangle && !composing_)
        return QRect();
    return QLineEdit::inputMethodQuery(query);
}

void ReadoutBox::inputMethodEvent(QInputMethodEvent *event)
{
    const bool committed = !event->commitString().isEmpty();
    const bool preedit = !event->preeditString().isEmpty();
    if (preedit && !composing_) {
        composing_ = true;
        QLineEdit::inputMethodEvent(event);
        // The candidate window belongs at the cursor: tell the input method where it is now.
        updateMicroFocus(Qt::ImCursorRectangle);
        return;
    }
    QLineEdit::inputMethodEvent(event);
    if (composing_ && !preedit)
        endComposition(committed);
}

void ReadoutBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event); // commits or drops what was being composed
    if (composing_)
        endComposition(false);
}

void ReadoutBox::endComposition(bool committed)
{
    composing_ = false;
    if (!hasWaiting_)
        return;
    hasWaiting_ = false;
    // Committed text stays until the next reading; a composition given up shows what came meanwhile.
    if (!committed)
        setText(waiting_);
    waiting_.clear();
}
