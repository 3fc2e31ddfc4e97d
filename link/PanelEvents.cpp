#include "PanelEvents.h"

#include <QMetaMethod>

PanelEvents::PanelEvents(QObject *parent) : QObject(parent)
{
}

void PanelEvents::portOpened()
{
    clock_.start(); // QElapsedTimer takes the monotonic clock
}

qint64 PanelEvents::elapsedNs() const
{
    return clock_.isValid() ? clock_.nsecsElapsed() : 0;
}

// Whether anyone connected takes the events, kept as connections come and go: a byte that no
// keeper and nobody connected takes costs the test of a flag, no clock read and no look-up of the
// signal's connections.
void PanelEvents::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&PanelEvents::happened))
        listened_ = true; // true whatever a disconnection noted before
}

// Qt may call this with one of its connection mutexes held (a receiver being destroyed), where no
// QObject function may be called: asking isSignalConnected() there deadlocks when the receiver's
// mutex is the sender's. So it only notes that the answer may have changed, and the next event asks.
void PanelEvents::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: disconnected from every signal at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&PanelEvents::happened))
        recheck_ = true;
}

bool PanelEvents::taken()
{
    if (recheck_) {
        recheck_ = false;
        listened_ = isSignalConnected(QMetaMethod::fromSignal(&PanelEvents::happened));
    }
    return (keeper_ || listened_) && !ended_;
}

void PanelEvents::pass(qint64 tNs, PanelEvent::Kind kind, quint8 value)
{
    PanelEvent event;
    event.tNs = tNs;
    event.kind = kind;
    event.value = value;
    if (keeper_)
        keeper_->keep(event);
    if (listened_)
        emit happened(event);
}

void PanelEvents::byteReceived(quint8 byte)
{
    if (taken())
        pass(elapsedNs(), PanelEvent::Kind::An0, byte);
}

// The frame is remembered whether or not anyone takes the events, so that one who comes later sees
// changes against what the board really got.
void PanelEvents::frameSent(const OutputFrame &frame)
{
    const bool first = !anyFrameSent_;
    const OutputFrame last = lastFrame_;
    anyFrameSent_ = true;
    lastFrame_ = frame;
    if (!taken())
        return;
    const qint64 t = elapsedNs();
    if (first || frame.Level1 != last.Level1)
        pass(t, PanelEvent::Kind::Level1, frame.Level1);
    if (first || frame.Level2 != last.Level2)
        pass(t, PanelEvent::Kind::Level2, frame.Level2);
    if (first || frame.LedByte != last.LedByte)
        pass(t, PanelEvent::Kind::Leds, frame.LedByte & 0x7f);
}

void PanelEvents::end(const QString &reason)
{
    if (ended_)
        return;
    ended_ = true;
    emit ended(reason);
}

#include "moc_PanelEvents.cpp"
