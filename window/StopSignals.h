#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP, turned into a notification that the event
// loop delivers, so the program can end as a closed window does, from a handler of its own and
// never inside the signal handler. SIGPIPE is ignored: a write to a gone peer fails with EPIPE
// instead of killing the process. One instance per process.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
};
