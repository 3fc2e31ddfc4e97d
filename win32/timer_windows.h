#pragma once

// A timer for waits that must not come late: a waitable timer at high resolution, which fires
// when its time is up (within the scheduler's wake-up latency, well under a millisecond), where a
// plain one fires on the system's clock tick. Repeating, it keeps to exact multiples of its
// interval from its start: each due time is the one before plus the interval, however late a
// wake-up came. Its handle is signalled at each due time and reset by the wait that sees it (a
// synchronization timer), so an event notifier can wait on it; several due times missed make one
// signal, as a late QTimer fires once.
#include <string>

namespace win32 {

class ExactTimer
{
public:
    ExactTimer();
    ~ExactTimer();
    ExactTimer(const ExactTimer &) = delete;
    ExactTimer &operator=(const ExactTimer &) = delete;

    // Why there is no timer (the system refused both kinds), or empty.
    const std::string &problem() const { return problem_; }

    // Whether the system gave the high-resolution kind (Windows 10 1803 and later, and Wine).
    // Where it did not, the system's clock ticks every millisecond while a timer runs
    // (timeBeginPeriod), so that a plain one comes within about a millisecond.
    bool highResolution() const { return highResolution_; }

    // The HANDLE to wait on (WaitForSingleObject, QWinEventNotifier).
    void *handle() const { return handle_; }

    // (Re)starts the timer: due intervalMs from now, then every intervalMs unless single-shot.
    // A repeating timer's interval is at least 1 ms; a single-shot one of 0 is due at once.
    bool start(int intervalMs, bool singleShot = false);
    void stop();
    // Whether it was started and not stopped (a single-shot timer stays so after it fired).
    bool isActive() const { return active_; }

private:
    void *handle_ = nullptr;
    bool highResolution_ = false;
    bool active_ = false;
    bool raisedResolution_ = false;
    std::string problem_;
};

} // namespace win32
