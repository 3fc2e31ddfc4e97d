#include "StandardStreams.h"

#include "Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

bool standardStreamWasClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

namespace Platform {

QString fillClosedStandardStreams()
{
    static const char *const names[3] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // The streams below fd are open by now, so the lowest free descriptor open() takes is fd.
        // Inherited by children as a standard stream is: no O_CLOEXEC.
        if (::open("/dev/null", O_RDWR | O_NOCTTY) < 0)
            return QStringLiteral("cannot open /dev/null in place of the closed %1: %2").arg(QLatin1String(names[fd]), errorText(errno));
    }
    return QString();
}

} // namespace Platform
