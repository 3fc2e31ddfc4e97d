/*
 * Starts the demoboard program as a child process and returns the device path it prints first, or
 * a text saying why it could not. The child's standard output is a pipe that the parent reads up
 * to the first line break and then closes. After a good start the child is left running, and the
 * kernel sends it SIGTERM when its parent ends.
 */
#include "DemoBoard.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString boardProgram()
{
    // canonicalPath follows the link to the running program and gives its directory, so a
    // demoboard there wins over one on the PATH.
    const QString beside = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/demoboard");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("demoboard"));
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

DemoBoard startDemoBoard(int timeoutMs)
{
    const QString program = boardProgram();
    if (program.isEmpty())
        return {{}, QStringLiteral("cannot start the virtual board: demoboard is not installed beside demopanel or on the PATH")};
    // The arguments are built before the fork, since the child must not allocate memory between
    // fork and exec.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray rate = "--rate=10";
    char *const argv[] = {const_cast<char *>(path.constData()), const_cast<char *>(rate.constData()), nullptr};

    // Both ends close on exec; the copy dup2 makes on standard output lacks that flag, so it alone
    // reaches the board.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {{}, QStringLiteral("cannot start the virtual board: %1").arg(systemError(errno))};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved at once, because the close calls may change errno.
        const int err = errno;
        ::close(out[0]);
        ::close(out[1]);
        return {{}, QStringLiteral("cannot start the virtual board: %1").arg(systemError(err))};
    }
    if (child == 0) {
        // Only calls that are safe after fork until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1); // the panel is gone already
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(path.constData(), argv);
        ::_exit(127);
    }
    ::close(out[1]);

    // The board's first line is its device; it prints it once the pair is made.
    QByteArray line;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c;
        const ssize_t n = ::read(out[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // The parent has closed its own write end, so a child that exits early, as with 127 after
        // a failed exec, shows here as a read of 0.
        if (n <= 0 || c == '\n' || line.size() > 4096)
            break;
        line.append(c);
    }
    ::close(out[0]);
    if (line.isEmpty() || !line.startsWith('/')) {
        ::kill(child, SIGTERM);
        return {{}, QStringLiteral("the virtual board %1 did not start (it said nothing on its standard output)").arg(program)};
    }
    return {line, QString()};
}
