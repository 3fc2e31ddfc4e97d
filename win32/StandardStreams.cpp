#include "StandardStreams.h"

#include "Platform.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

bool closedAtStart[3] = {false, false, false};

bool usable(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    return ::GetFileType(h) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

} // namespace

// A program of the window subsystem gets standard streams only where its starter redirected them.
// Started from a console, it writes to that console (AttachConsole), which also brings it the
// console's Ctrl+C and the console's closing (StopSignals); otherwise the null device stands in,
// so that each of the C runtime's descriptors 0 to 2 is open and no file the program opens later
// is taken for one.
QString fillClosedStandardStreams()
{
    static const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    static const char *const names[3] = {"standard input", "standard output", "standard error"};
    bool given[3];
    for (int fd = 0; fd < 3; ++fd)
        given[fd] = usable(::GetStdHandle(ids[fd])) && ::_get_osfhandle(fd) >= 0;
    const bool console = (!given[1] || !given[2]) && ::AttachConsole(ATTACH_PARENT_PROCESS);
    // In the order of the descriptors: each open takes the lowest that is free.
    FILE *const streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd < 3; ++fd) {
        if (given[fd])
            continue;
        closedAtStart[fd] = !console;
        const char *target = !console ? "NUL" : fd == 0 ? "CONIN$" : "CONOUT$";
        if (!std::freopen(target, fd == 0 ? "r" : "w", streams[fd]))
            return QStringLiteral("cannot open %1 in place of the closed %2: %3")
                .arg(QLatin1String(target), QLatin1String(names[fd]), QString::fromLocal8Bit(std::strerror(errno)));
        if (::_fileno(streams[fd]) != fd && ::_dup2(::_fileno(streams[fd]), fd) != 0)
            return QStringLiteral("cannot put %1 in place of the closed %2: %3")
                .arg(QLatin1String(target), QLatin1String(names[fd]), QString::fromLocal8Bit(std::strerror(errno)));
        ::SetStdHandle(ids[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
    return QString();
}

bool standardStreamWasClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

bool standardErrorIsSeen()
{
    return !closedAtStart[2];
}

} // namespace Platform
