#pragma once

#include <QObject>

#include <memory>

// A timer for waits that must not come late (posix/ puts it on the kernel's timerfd, win32/ on a
// high-resolution waitable timer): Qt rounds
// every timer wait up to a whole millisecond, so a 10 ms QTimer fires up to 1 ms late and the
// spacing of its ticks wanders between 9 and 11 ms, and a 5 ms wait can last 6. This one fires when its time is up,
// within the kernel's wake-up latency; repeating, it keeps to exact multiples of its interval.
// Like QTimer, it fires from the event loop, once however late it is.
class ExactTimer : public QObject
{
    Q_OBJECT

public:
    explicit ExactTimer(QObject *parent = nullptr);
    ~ExactTimer() override;

    // Takes effect at the next start().
    void setInterval(int ms) { intervalMs_ = ms; }
    int interval() const { return intervalMs_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isActive() const { return active_; }

    // (Re)starts the timer: it fires interval() ms from now, and then every interval() ms unless
    // it is single-shot.
    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    class Expiry;
    void expire();

    struct Held; // the platform's timer and its notifier
    std::unique_ptr<Held> held_;
    int intervalMs_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
};
