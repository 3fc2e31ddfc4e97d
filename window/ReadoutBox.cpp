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

bool ReadoutBox::operatorTyping() const
{
    return composing_ || (lastInput_.isValid() && lastInput_.elapsed() < TypingMs);
}

QVariant ReadoutBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant ReadoutBox::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    if (!operatorTyping()) {
        switch (query) {
        case Qt::ImCursorRectangle:
            return QRect(); // what Qt's input-method plugins take as "no place to report"
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImAbsolutePosition:
            return 0;
        default:
            break;
        }
    }
    return QLineEdit::inputMethodQuery(query, argument);
}

void ReadoutBox::keyPressEvent(QKeyEvent *event)
{
    lastInput_.start();
    QLineEdit::keyPressEvent(event);
}

void ReadoutBox::inputMethodEvent(QInputMethodEvent *event)
{
    lastInput_.start();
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
