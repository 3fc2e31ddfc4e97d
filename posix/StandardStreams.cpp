#include "StandardStreams.h"

#include "Platform.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Platform {

namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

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

bool standardStreamWasClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

bool standardErrorIsSeen()
{
    return true;
}

// The output may be a pipe, a terminal or a file, opened blocking by whoever started the program,
// and its open file is shared with them: it stays blocking, and each write goes only as far as
// poll says the output takes bytes now. A pipe that says so takes a write of up to PIPE_BUF
// bytes whole.
int writeStandardOutput(const char *bytes, std::size_t size)
{
    while (size > 0) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (p.revents & POLLNVAL)
            return EBADF;
        if (!(p.revents & (POLLOUT | POLLERR | POLLHUP)))
            return EAGAIN;
        const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

} // namespace Platform

struct StandardInput::Held
{
    QSocketNotifier *readable = nullptr;
};

StandardInput::StandardInput(QObject *parent) : QObject(parent), held_(std::make_unique<Held>())
{
    held_->readable = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(held_->readable, &QSocketNotifier::activated, this, &StandardInput::readAvailable);
}

StandardInput::~StandardInput() = default;

void StandardInput::readAvailable()
{
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        emit received(QByteArray(buf, n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    held_->readable->setEnabled(false);
    emit ended(n == 0 ? QString() : Platform::errorText(errno));
}
