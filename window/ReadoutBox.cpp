#include "ReadoutBox.h"

#include <QCoreApplication>
#include <QInputMethodEvent>

namespace {

const QEvent::Type ApplyReadingEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// Watches every event of the program, so that none is delivered while a reading waits to be put
// in the text; while nothing waits, that costs one test of a flag an event.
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
    unapplied_ = true;
    if (!applyPosted_) {
        applyPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(ApplyReadingEvent));
    }
}

void ReadoutBox::applyReading()
{
    if (!unapplied_ || composing_)
        return;
    unapplied_ = false;
    setText(reading_);
}

// Before any event reaches any object, the newest reading is put in the text.
bool ReadoutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (unapplied_)
        applyReading();
    return QLineEdit::eventFilter(watched, event);
}

bool ReadoutBox::event(QEvent *event)
{
    if (event->type() == ApplyReadingEvent) {
        applyPosted_ = false; // the filter applied the reading on the event's way here
        return true;
    }
    return QLineEdit::event(event);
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
