/*
 * Ends this process at once, and runs a helper program tied to its life. The helper is forked with
 * its standard output on a pipe, and its first line is awaited; the returned id is what stopChild
 * takes later.
 */
#include "Platform.h"

#include "MadeRecordFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace Platform {

void endProcessNow(int status)
{
    removeUnkeptRecordFile();
    // _exit skips stdio's own flush, so buffered output would be lost without these.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

TiedChild startTiedChild(const QByteArray &program, const QByteArrayList &arguments, int timeoutMs)
{
    // Made before the fork: after it, the child may only make calls that are safe there.
    QByteArrayList args{program};
    args += arguments;
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {0, QByteArray(), errorText(errno)};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(out[0]);
        ::close(out[1]);
        return {0, QByteArray(), errorText(err)};
    }
    if (child == 0) {
        // Only calls that are safe after fork until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal will come; the changed parent id
        // shows it.
        if (::getppid() != parent)
            ::_exit(1); // this process is gone already
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);

    // A failed exec ends the pipe: line stays empty, yet the id is set and the error empty.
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
        if (n <= 0 || c == '\n' || line.size() > 4096)
            break;
        line.append(c);
    }
    ::close(out[0]);
    return {child, line, QString()};
}

void stopChild(qint64 id)
{
    // A failed start has id 0, which kill would take as this process's whole group.
    if (id > 0)
        ::kill(pid_t(id), SIGTERM);
}

} // namespace Platform
