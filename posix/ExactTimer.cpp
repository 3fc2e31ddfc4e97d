#include "ExactTimer.h"

#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

timespec fromMs(int ms)
{
    return {time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

} // namespace

// The timer descriptor's notifier: its readiness goes straight to the timer, without the
// notifier's own signal on the way (one emission a tick fewer, the tick's own is enough).
class ExactTimer::Expiry : public QSocketNotifier
{
public:
    Expiry(int fd, ExactTimer *timer) : QSocketNotifier(fd, QSocketNotifier::Read, timer), timer_(timer) {}

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        timer_->expire();
        return true;
    }

private:
    ExactTimer *timer_;
};

struct ExactTimer::Held
{
    int fd = -1;
    QSocketNotifier *expired = nullptr;
};

ExactTimer::ExactTimer(QObject *parent) : QObject(parent), held_(std::make_unique<Held>())
{
    held_->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (held_->fd < 0)
        throw std::runtime_error(std::string("cannot create a timer: ") + std::strerror(errno));
    held_->expired = new Expiry(held_->fd, this);
    held_->expired->setEnabled(false);
}

ExactTimer::~ExactTimer()
{
    delete held_->expired; // before its descriptor goes
    ::close(held_->fd);
}

void ExactTimer::start()
{
    // A zero time would disarm the timerfd: the shortest wait it takes is one nanosecond, so a
    // repeating 0 ms timer fires at every pass of the event loop, as a QTimer's does.
    const timespec every = intervalMs_ > 0 ? fromMs(intervalMs_) : timespec{0, 1};
    itimerspec when{};
    when.it_value = every;
    if (!singleShot_)
        when.it_interval = every;
    ::timerfd_settime(held_->fd, 0, &when, nullptr); // also forgets expirations not yet read
    active_ = true;
    held_->expired->setEnabled(true);
}

void ExactTimer::start(int ms)
{
    intervalMs_ = ms;
    start();
}

void ExactTimer::stop()
{
    const itimerspec never{};
    ::timerfd_settime(held_->fd, 0, &never, nullptr);
    active_ = false;
    held_->expired->setEnabled(false);
}

void ExactTimer::expire()
{
    std::uint64_t expirations = 0;
    if (::read(held_->fd, &expirations, sizeof expirations) != sizeof expirations)
        return; // restarted or stopped since the notice
    if (singleShot_) {
        active_ = false;
        held_->expired->setEnabled(false);
    }
    emit timeout();
}
