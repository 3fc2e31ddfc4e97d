#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP, turned into a notification that the event
// loop delivers, so the program can end as a closed window does, from a handler of its own and
// never inside the signal handler. SIGPIPE is ignored: a write to a gone peer fails with EPIPE
// instead of killing the process.
//
// The panel and the virtual board both use it. install() comes first in main, before anything
// that can wait, and unblocks the stop signals in case the parent blocked them. Until a StopSignals object listens, nothing is held that an end
// must give back, and a stop signal ends the process at once with status 128 plus its number; from
// then on it comes through the event loop. One instance per process.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    static void install();

    // Listens from now on; needs the event loop's dispatcher (after the application object).
    explicit StopSignals(QObject *parent = nullptr);

    // What stopped the run, for its record: "signal TERM" for SIGTERM, likewise INT and HUP;
    // "signal <number>" for any other.
    static QString reason(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
};
