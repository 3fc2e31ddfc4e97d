#pragma once

#include <QObject>

#include <memory>

// Requests to stop from outside, turned into a notification that the event loop delivers, so the
// program can end as a closed window does, from a handler of its own and never inside the system's
// handler. On Linux: SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP; SIGPIPE is ignored, so a
// write to a gone peer fails with EPIPE instead of killing the process. On Windows: the console's
// control events when the program was started from a console (Ctrl+C as SIGINT, Ctrl+Break as
// SIGBREAK, the console closed as SIGHUP, log-off and shut-down as SIGTERM), and the end of the
// session (WM_ENDSESSION) as SIGTERM; the numbers are the C runtime's.
//
// The panel and the virtual board both use it. install() comes first in main, before anything
// that can wait, and unblocks the stop signals in case the parent blocked them. Until a
// StopSignals object listens, nothing is held that an end must give back, and a stop request ends
// the process at once with status 128 plus its number; from then on it comes through the event
// loop. One instance per process.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    static void install();

    // Listens from now on; needs the event loop's dispatcher (after the application object).
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // What stopped the run, for its record: "signal TERM" for SIGTERM, likewise INT and HUP (and
    // BREAK on Windows); "signal <number>" for any other.
    static QString reason(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readSignal();

    struct Held; // the platform's notifier
    std::unique_ptr<Held> held_;
};
