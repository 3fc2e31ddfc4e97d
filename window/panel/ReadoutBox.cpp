#include "ReadoutBox.h"

#include <QInputMethodEvent>
#include <QTimerEvent>

ReadoutBox::ReadoutBox(QWidget *parent) : QLineEdit(parent) {}

void ReadoutBox::showReading(const QString &text)
{
    reading_ = text;
    if (unapplied_ || text == this->text())
        return; // it waits already, or the box shows it (a steady input sends the same byte on)
    unapplied_ = true;
    update(); // the repaint this asks for shows it: the window applies it just before
    fallback_.start(FallbackMs, this);
    emit readingWaits();
}

void ReadoutBox::applyReading()
{
    if (!unapplied_ || composing_)
        return;
    unapplied_ = false;
    fallback_.stop();
    setText(reading_);
}

// The fallback comes only when nothing applied the reading before it: a reading that waits for a
// composition (any other is applied on this very event's way, and the timer stopped).
void ReadoutBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != fallback_.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    fallback_.stop();
    applyReading();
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
    // Committed text stays until the next reading; a composition given up shows what came meanwhile.
    if (committed)
        unapplied_ = false;
    else
        applyReading();
}

#include "moc_ReadoutBox.cpp"
