#pragma once

#include "OutputFrame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

// One thing that happened in a run, as the recording and the trend window see it.
struct PanelEvent
{
    enum class Kind : quint8 { An0, Level1, Level2, Leds };
    qint64 tNs = 0;   // nanoseconds since the port opened (monotonic clock)
    Kind kind = Kind::An0;
    quint8 value = 0; // the byte received; the new level; the LED bits (bit 0 = LED1 ... bit 6 = LED7)
};

// Takes every event of a run by a direct call, from the first on: for the one part of the program
// that must see them all however fast they come (the trend's history). A signal would cost each
// byte a look-up of its connections and a call through the meta-object system.
class PanelEventKeeper
{
public:
    virtual void keep(const PanelEvent &event) = 0;

protected:
    ~PanelEventKeeper() = default;
};

// The one stream of what happens in a run: every byte received, every change of a frame sent, and
// how the run ended. The window's handlers feed it; its keeper takes every event by a direct call,
// and whoever else wants them connects to it. With no keeper and nobody connected a byte costs the
// test of a flag.
class PanelEvents : public QObject
{
    Q_OBJECT

public:
    explicit PanelEvents(QObject *parent = nullptr);

    void portOpened();                        // the clock starts here (t = 0)
    void byteReceived(quint8 byte);           // one An0 event
    void frameSent(const OutputFrame &frame); // Level1/Level2/Leds events for what changed since the last frame sent (all three for the first)
    void end(const QString &reason);          // "closed", "exit", "signal TERM"/"signal INT"/"signal HUP" (StopSignals::reason), "device gone", "error": once; nothing after it
    qint64 elapsedNs() const;                 // 0 before the port opened

    // The keeper of every event from now on, or none (nullptr); at most one at a time.
    void setKeeper(PanelEventKeeper *keeper) { keeper_ = keeper; }
    PanelEventKeeper *keeper() const { return keeper_; }

signals:
    void happened(const PanelEvent &event);
    void ended(const QString &reason);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    bool taken();
    void pass(qint64 tNs, PanelEvent::Kind kind, quint8 value);

    QElapsedTimer clock_;
    PanelEventKeeper *keeper_ = nullptr;
    bool listened_ = false; // happened has a receiver
    bool recheck_ = false;  // a receiver went: whether any is left is asked at the next event
    bool ended_ = false;
    bool anyFrameSent_ = false;
    OutputFrame lastFrame_;
};
