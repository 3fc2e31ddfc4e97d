// The readout measured on the real window classes in a real X server (run it under scripts/with-x):
// a forked board process writes AN0 readings into a pseudo-terminal while the panel, in this
// process, shows them.
//
//   readout_bench [SECONDS]      (default 30)
//
// Phase 1: a known sequence at the full line rate, 960 bytes a second: is every byte shown, in
// order; how long from its write until TextIn holds it, and until the screen shows it; the panel's
// CPU and memory. Phase 2: 1 MiB written as fast as the pseudo-terminal takes it: frames a second
// in every one-second window, memory growth, CPU, and how long after the burst TextIn settles.
#include "BenchUtil.h"
#include "EventLoop.h"
#include "MSComm.h"
#include "MainFrm.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include "ProcessEnd.h"

#include <csignal>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace bench;

namespace {

constexpr double byteMs = 1000.0 / 960.0;
constexpr long burstBytes = 1 << 20;
constexpr int maxWindows = 64;

// Shared between the panel (this process) and the board (the child).
struct Shared
{
    double writeMs[960 * 120];
    long written;
    double burstStart, burstEnd;
    long framesPerWindow[maxWindows];
    int windows;
    unsigned char lastBurstByte;
};

// This process's user and system CPU seconds.
std::pair<double, double> cpuSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

void drainFrames(int master, long *frames)
{
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            *frames += buf[i] == 0;
}

// The board: waits for a command byte on `control`, then runs the phase.
[[noreturn]] void board(int master, int control, Shared *s, long count)
{
    char cmd;
    while (::read(control, &cmd, 1) == 1) {
        long frames = 0;
        if (cmd == 'A') {
            const double t0 = nowMs() + 5;
            for (long i = 0; i < count; ++i) {
                const double due = t0 + double(i) * byteMs;
                while (nowMs() < due) {
                    drainFrames(master, &frames);
                    const double left = due - nowMs();
                    if (left > 0.2) {
                        timespec ts{0, long((left - 0.1) * 1e6)};
                        nanosleep(&ts, nullptr);
                    }
                }
                const char b = char(i % 256);
                s->writeMs[i] = nowMs();
                while (::write(master, &b, 1) != 1) {
                }
                s->written = i + 1;
            }
        } else if (cmd == 'B') {
            std::vector<char> data(burstBytes);
            for (long i = 0; i < burstBytes; ++i)
                data[i] = char((i * 7) % 256);
            s->lastBurstByte = static_cast<unsigned char>(data.back());
            drainFrames(master, &frames); // frames from before the burst
            frames = 0;
            s->burstStart = nowMs();
            long sent = 0;
            double windowStart = s->burstStart;
            s->windows = 0;
            const double until = s->burstStart + 60000;
            while (nowMs() < until) {
                pollfd p{master, short(POLLIN | (sent < burstBytes ? POLLOUT : 0)), 0};
                ::poll(&p, 1, 5);
                if (sent < burstBytes && (p.revents & POLLOUT)) {
                    const ssize_t n = ::write(master, data.data() + sent, std::min<long>(4096, burstBytes - sent));
                    if (n > 0 && (sent += n) == burstBytes)
                        s->burstEnd = nowMs();
                }
                drainFrames(master, &frames);
                if (nowMs() - windowStart >= 1000 && s->windows < maxWindows) {
                    s->framesPerWindow[s->windows++] = frames; // one terminator a frame
                    frames = 0;
                    windowStart += 1000;
                    if (sent == burstBytes && nowMs() > s->burstEnd + 2000)
                        break;
                }
            }
        }
        const char done = 'd';
        [[maybe_unused]] ssize_t w = ::write(control, &done, 1);
    }
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const long count = std::min<long>(long(960 * seconds), 960 * 120);

    auto *shared = static_cast<Shared *>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    Pty pty = openPty();
    int control[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, control);
    const pid_t child = fork();
    if (child == 0) {
        close(control[0]);
        close(pty.slave);
        board(pty.master, control[1], shared, count);
    }
    close(control[1]);
    close(pty.master);
    setenv("DEMOPANEL_PORT1", pty.path.c_str(), 1);

    chooseEventDispatcher(); // as the program does
    QApplication app(argc, argv);
    MainFrm w;
    w.load();
    w.showCentred();

    struct Shown { double ms; int value; };
    // The recordings are written into memory touched beforehand, so that their growth does not
    // show as the panel's.
    std::vector<Shown> shown(count + 16), painted(size_t(seconds * 200) + 1000);
    shown.clear();
    painted.clear();
    bool recording = true;
    QObject::connect(w.TextIn, &QLineEdit::textChanged, [&](const QString &t) {
        if (recording)
            shown.push_back({nowMs(), t.trimmed().toInt()});
    });
    struct PaintWatch : QObject
    {
        std::vector<Shown> *out;
        QLineEdit *box;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                out->push_back({nowMs(), box->text().trimmed().toInt()});
            return false;
        }
    } watch;
    watch.out = &painted;
    watch.box = w.TextIn;
    w.TextIn->installEventFilter(&watch);

    auto runUntilDone = [&](char phase) {
        [[maybe_unused]] ssize_t n = ::write(control[0], &phase, 1);
        QEventLoop loop;
        auto *notifier = new QSocketNotifier(control[0], QSocketNotifier::Read, &loop);
        QObject::connect(notifier, &QSocketNotifier::activated, &loop, [&] {
            char c;
            [[maybe_unused]] ssize_t r = ::read(control[0], &c, 1);
            QTimer::singleShot(1000, &loop, &QEventLoop::quit); // let the panel finish showing
        });
        loop.exec();
    };

    QTimer::singleShot(500, [] {}); // let the window appear
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    // Phase 1.
    painted.clear();
    const auto cpu0 = cpuSelf();
    const long rss0 = statusKiB(getpid(), "VmRSS");
    const double t0 = nowMs();
    runUntilDone('A');
    const double phaseMs = nowMs() - t0;
    const auto cpuEnd = cpuSelf();
    const double userA = 100.0 * (cpuEnd.first - cpu0.first) / (phaseMs / 1000.0);
    const double sysA = 100.0 * (cpuEnd.second - cpu0.second) / (phaseMs / 1000.0);
    const double cpuA = userA + sysA;
    const long rss1 = statusKiB(getpid(), "VmRSS");

    long inOrder = 0;
    std::vector<double> lag, screenLag;
    for (std::size_t i = 0; i < shown.size() && i < std::size_t(shared->written); ++i) {
        if (shown[i].value != int(i % 256))
            break;
        ++inOrder;
        lag.push_back(shown[i].ms - shared->writeMs[i]);
    }
    // For each byte, how long from its write until a paint showed it or a newer one.
    std::size_t k = 0;
    for (long i = 0; i < inOrder; ++i) {
        while (k < painted.size() && painted[k].ms < shown[i].ms)
            ++k;
        if (k < painted.size())
            screenLag.push_back(painted[k].ms - shared->writeMs[i]);
    }
    const double paintsPerSecond = double(painted.size()) * 1000.0 / phaseMs;

    // Phase 2.
    recording = true;
    shown.clear();
    const auto cpu1 = cpuSelf();
    const long rssB0 = statusKiB(getpid(), "VmRSS");
    const double tb = nowMs();
    runUntilDone('B');
    const auto cpu2 = cpuSelf();
    const double cpuB = 100.0 * (cpu2.first + cpu2.second - cpu1.first - cpu1.second) / ((nowMs() - tb) / 1000.0);
    const long rssB1 = statusKiB(getpid(), "VmRSS");
    const double settleMs = shown.empty() ? 0 : shown.back().ms - shared->burstEnd;
    const bool lastShown = !shown.empty() && shown.back().value == shared->lastBurstByte;
    long minWindow = 1 << 30;
    std::string windows;
    for (int i = 0; i < shared->windows; ++i) {
        minWindow = std::min(minWindow, shared->framesPerWindow[i]);
        windows += (i ? "," : "") + std::to_string(shared->framesPerWindow[i]);
    }

    std::printf("readout, %.0f s at 960 bytes a second, then a 1 MiB burst (%.0f ms to write)\n", seconds,
                shared->burstEnd - shared->burstStart);
    std::printf("  bytes written %ld, shown in TextIn in order %ld\n", shared->written, inOrder);
    std::printf("  write -> TextIn  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(lag, 50), percentile(lag, 99), percentile(lag, 100));
    std::printf("  write -> on screen (it or a newer byte)  p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%.1f paints a second)\n", percentile(screenLag, 50),
                percentile(screenLag, 99), percentile(screenLag, 100), paintsPerSecond);
    std::printf("  cpu %.2f %% of a core (user %.2f, system %.2f), rss %ld -> %ld KiB\n", cpuA, userA, sysA, rss0, rss1);
    std::printf("  burst: frames a second per window [%s], min %ld; rss %ld -> %ld KiB; cpu %.1f %%; TextIn settles %.1f ms after the burst, last byte shown: %s\n",
                windows.c_str(), minWindow, rssB0, rssB1, cpuB, settleMs, lastShown ? "yes" : "no");
    std::printf("{\"bench\":\"readout\",\"seconds\":%.0f,\"written\":%ld,\"shown_in_order\":%ld,\"lag_p50_ms\":%.2f,"
                "\"lag_p99_ms\":%.2f,\"lag_max_ms\":%.2f,\"screen_p50_ms\":%.2f,\"screen_p99_ms\":%.2f,"
                "\"screen_max_ms\":%.2f,\"paints_per_s\":%.1f,\"cpu_percent\":%.2f,\"rss_start_kib\":%ld,"
                "\"rss_end_kib\":%ld,\"burst_write_ms\":%.0f,\"burst_fps_windows\":[%s],\"burst_fps_min\":%ld,"
                "\"burst_rss_growth_kib\":%ld,\"burst_cpu_percent\":%.1f,\"burst_settle_ms\":%.1f,\"burst_last_byte_shown\":%s}\n",
                seconds, shared->written, inOrder, percentile(lag, 50), percentile(lag, 99), percentile(lag, 100),
                percentile(screenLag, 50), percentile(screenLag, 99), percentile(screenLag, 100), paintsPerSecond, cpuA,
                rss0, rss1, shared->burstEnd - shared->burstStart, windows.c_str(), minWindow, rssB1 - rssB0, cpuB,
                settleMs, lastShown ? "true" : "false");
    std::fflush(stdout);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    endProcess(0);
}
