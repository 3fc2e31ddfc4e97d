#include "ExactTimer.h"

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

ExactTimer::ExactTimer(QObject *parent) : QObject(parent)
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(std::string("cannot create a timer: ") + std::strerror(errno));
    expired_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    expired_->setEnabled(false);
    connect(expired_, &QSocketNotifier::activated, this, &ExactTimer::expire);
}

ExactTimer::~ExactTimer()
{
    delete expired_; // before its descriptor goes
    ::close(fd_);
}

void ExactTimer::start()
{
    const int ms = qMax(intervalMs_, 0);
    // A zero time would disarm the timerfd: the shortest wait it takes is one nanosecond.
    arm(ms, singleShot_ ? 0 : ms);
}

void ExactTimer::start(int ms)
{
    intervalMs_ = ms;
    start();
}

void ExactTimer::stop()
{
    arm(-1, 0);
}

// firstMs < 0 disarms.
void ExactTimer::arm(int firstMs, int everyMs)
{
    itimerspec when{};
    if (firstMs >= 0) {
        when.it_value = firstMs > 0 ? fromMs(firstMs) : timespec{0, 1};
        when.it_interval = fromMs(everyMs);
    }
    ::timerfd_settime(fd_, 0, &when, nullptr); // also forgets expirations not yet read
    active_ = firstMs >= 0;
    expired_->setEnabled(active_);
}

void ExactTimer::expire()
{
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations)
        return; // restarted or stopped since the notice
    if (singleShot_) {
        active_ = false;
        expired_->setEnabled(false);
    }
    emit timeout();
}
