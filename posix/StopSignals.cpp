#include "StopSignals.h"

#include "MadeRecordFile.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t listening = 0;

// Only async-signal-safe work here: before anyone listens the process ends at once (it holds
// nothing yet but a recording's file it made, which goes with it); after, the number goes down the
// pipe and the event loop does the rest.
void onSignal(int signalNumber)
{
    if (!listening) {
        removeUnkeptRecordFile();
        ::_exit(128 + signalNumber);
    }
    const int saved = errno;
    const unsigned char n = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &n, 1);
    errno = saved;
}

} // namespace

void StopSignals::install()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        qFatal("cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
        sigaddset(&stops, s);
    }
    std::signal(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

struct StopSignals::Held
{
    QSocketNotifier *notifier = nullptr;
};

StopSignals::StopSignals(QObject *parent) : QObject(parent), held_(std::make_unique<Held>())
{
    install();
    held_->notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(held_->notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    listening = 1;
}

StopSignals::~StopSignals() = default;

QString StopSignals::reason(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("signal TERM");
    case SIGINT:
        return QStringLiteral("signal INT");
    case SIGHUP:
        return QStringLiteral("signal HUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void StopSignals::readSignal()
{
    unsigned char n = 0;
    if (::read(signalPipe[0], &n, 1) == 1)
        emit received(n);
}
