#include "StopSignals.h"

#include "MadeRecordFile.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWinEventNotifier>

#include <windows.h>

namespace {

// The C runtime's numbers for the requests, as its <signal.h> has them (SIGHUP is not among them
// there; 1 as on Linux, for the console closed).
constexpr int Hangup = 1;
constexpr int Interrupt = 2;
constexpr int Terminate = 15;
constexpr int Break = 21;

// How long the console's handler keeps the process for the run to end, when the system ends the
// process as soon as the handler returns (it allows five seconds).
constexpr DWORD EndingMs = 4000;

HANDLE requested = nullptr; // set by the handler, reset by the wait that sees it
HANDLE ended = nullptr;     // set once the event loop has ended the run on a request
volatile LONG requestNumber = 0;
volatile LONG listening = 0;

int numberOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return Interrupt;
    case CTRL_BREAK_EVENT: return Break;
    case CTRL_CLOSE_EVENT: return Hangup;
    default: return Terminate; // log-off, shut-down
    }
}

// Runs on a thread the system starts for it. Before anyone listens the process ends at once (it
// holds nothing yet but a recording's file it made, which goes with it); after, the request goes
// to the event loop. For the console closed, log-off and shut-down the system ends the process
// as soon as this returns, so it waits for the run to end first.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int n = numberOf(event);
    if (!listening) {
        removeUnkeptRecordFile();
        ::TerminateProcess(::GetCurrentProcess(), UINT(128 + n));
        return TRUE;
    }
    ::InterlockedExchange(&requestNumber, n);
    ::SetEvent(requested);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(ended, EndingMs);
    return TRUE;
}

} // namespace

// The end of the session (log-off, shut-down, restart) comes to a program with windows as
// WM_ENDSESSION, which every top-level window gets; the process may be ended as soon as the
// message is handled, so the request is delivered right there, once.
class SessionEnd : public QAbstractNativeEventFilter
{
public:
    explicit SessionEnd(StopSignals *stop) : stop_(stop) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam && !ending_) {
            ending_ = true;
            emit stop_->received(Terminate);
        }
        return false;
    }

private:
    StopSignals *stop_;
    bool ending_ = false;
};

struct StopSignals::Held
{
    explicit Held(StopSignals *stop) : sessionEnd(stop) {}

    QWinEventNotifier *notifier = nullptr;
    SessionEnd sessionEnd;
};

void StopSignals::install()
{
    if (requested)
        return;
    requested = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!requested || !ended)
        qFatal("cannot create the stop request's events");
    // Comes only where the program has a console: the one it was started from
    // (Platform::fillClosedStandardStreams attaches it).
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::StopSignals(QObject *parent) : QObject(parent), held_(std::make_unique<Held>(this))
{
    install();
    held_->notifier = new QWinEventNotifier(requested, this);
    connect(held_->notifier, &QWinEventNotifier::activated, this, &StopSignals::readSignal);
    QCoreApplication::instance()->installNativeEventFilter(&held_->sessionEnd);
    ::InterlockedExchange(&listening, 1);
}

StopSignals::~StopSignals()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(&held_->sessionEnd);
}

QString StopSignals::reason(int signalNumber)
{
    switch (signalNumber) {
    case Terminate:
        return QStringLiteral("signal TERM");
    case Interrupt:
        return QStringLiteral("signal INT");
    case Hangup:
        return QStringLiteral("signal HUP");
    case Break:
        return QStringLiteral("signal BREAK");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void StopSignals::readSignal()
{
    const int n = int(::InterlockedExchange(&requestNumber, 0));
    if (n != 0)
        emit received(n);
    ::SetEvent(ended);
}
