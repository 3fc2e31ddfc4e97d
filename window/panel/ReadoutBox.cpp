#include "ReadoutBox.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTimerEvent>

// Watches every event of the program, so that none that could look at the box is delivered while a
// reading waits to be put in the text; while nothing waits, that costs one test of a flag an event.
ReadoutBox::ReadoutBox(QWidget *parent) : QLineEdit(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

ReadoutBox::~ReadoutBox()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void ReadoutBox::showReading(const QString &text)
{
    reading_ = text;
    if (unapplied_ || text == this->text())
        return; // it waits already, or the box shows it (a steady input sends the same byte on)
    unapplied_ = true;
    update(); // the repaint this asks for shows it: the limiter applies it just before
    fallback_.start(FallbackMs, this);
}

void ReadoutBox::applyReading()
{
    if (!unapplied_ || composing_)
        return;
    unapplied_ = false;
    fallback_.stop();
    setText(reading_);
}

// Before any event that could look at the box reaches any object, the newest reading is put in
// the text.
bool ReadoutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (unapplied_ && mayLookAtBox(watched, event))
        applyReading();
    return QLineEdit::eventFilter(watched, event);
}

// All events may, but a descriptor's readiness (the serial line, the ticks and the read windows
// are descriptors), a request to repaint a window or a widget later (the repaint comes as paints,
// which do look) and whatever goes to the feeder: their handlers only ever give the box readings.
bool ReadoutBox::mayLookAtBox(const QObject *receiver, const QEvent *event) const
{
    switch (event->type()) {
    case QEvent::SockAct:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        return false;
    default:
        return receiver != feeder_;
    }
}

// The fallback comes only when nothing applied the reading before it: a reading that waits for a
// composition (any other the filter applies on this very event's way, and stops the timer).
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
