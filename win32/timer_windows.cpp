#include "timer_windows.h"

#include "errors_windows.h"

#include <windows.h>
#include <timeapi.h>

// Not in every SDK's headers yet: the flag Windows 10 1803 added.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win32 {

ExactTimer::ExactTimer()
{
    handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    highResolution_ = handle_ != nullptr;
    // Before 1803 the flag is refused (ERROR_INVALID_PARAMETER): a plain timer then.
    if (!handle_)
        handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!handle_)
        problem_ = "cannot create a timer: " + systemErrorText(::GetLastError());
}

ExactTimer::~ExactTimer()
{
    stop();
    if (handle_)
        ::CloseHandle(handle_);
}

bool ExactTimer::start(int intervalMs, bool singleShot)
{
    if (!handle_)
        return false;
    if (intervalMs < 0)
        intervalMs = 0;
    if (!singleShot && intervalMs < 1)
        intervalMs = 1;
    if (!highResolution_ && !raisedResolution_)
        raisedResolution_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    // A negative due time is relative, in units of 100 ns; the period is in milliseconds, and
    // each next due time is counted from the one before, not from the wake-up.
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(intervalMs) * 10000;
    // Setting the timer also clears a signal not yet seen.
    active_ = ::SetWaitableTimer(handle_, &due, singleShot ? 0 : intervalMs, nullptr, nullptr, FALSE) != 0;
    return active_;
}

void ExactTimer::stop()
{
    if (handle_ && active_)
        ::CancelWaitableTimer(handle_);
    active_ = false;
    if (raisedResolution_) {
        ::timeEndPeriod(1);
        raisedResolution_ = false;
    }
}

} // namespace win32
