#include "ExactTimer.h"

#include "timer_windows.h"

#include <QWinEventNotifier>

#include <stdexcept>

// The core's waitable timer, whose handle a QWinEventNotifier watches: the timer resets when the
// notifier's wait sees it, so several due times the event loop came too late for make one
// timeout, as with the posix side's timerfd.
struct ExactTimer::Held
{
    win32::ExactTimer timer;
    QWinEventNotifier *expired = nullptr;
};

ExactTimer::ExactTimer(QObject *parent) : QObject(parent), held_(std::make_unique<Held>())
{
    if (!held_->timer.problem().empty())
        throw std::runtime_error(held_->timer.problem());
    held_->expired = new QWinEventNotifier(held_->timer.handle(), this);
    held_->expired->setEnabled(false);
    connect(held_->expired, &QWinEventNotifier::activated, this, &ExactTimer::expire);
}

ExactTimer::~ExactTimer()
{
    delete held_->expired; // before its timer goes
}

void ExactTimer::start()
{
    // Off and on again around the restart: a notice of the old timing that is on its way through
    // the event loop is dropped then.
    held_->expired->setEnabled(false);
    active_ = held_->timer.start(intervalMs_, singleShot_);
    held_->expired->setEnabled(active_);
}

void ExactTimer::start(int ms)
{
    intervalMs_ = ms;
    start();
}

void ExactTimer::stop()
{
    held_->timer.stop();
    active_ = false;
    held_->expired->setEnabled(false);
}

void ExactTimer::expire()
{
    if (singleShot_) {
        active_ = false;
        held_->expired->setEnabled(false);
    }
    emit timeout();
}
