// The readout measured on the real window classes (run it under scripts/with-x for a real X
// server, or on the offscreen platform), against a forked board process that writes AN0 readings
// into a pseudo-terminal and reads the panel's frames. With --floor it measures, against the same
// board, the bare program floor_io in place of the panel: the floor of this I/O on this machine.
//
//   readout_bench [--seconds S] [--chunk N] [--floor PATH each|tick] [--cpu C] [--record FILE] [--trend none|closed|10s|10min]
//
// With --record the panel records its run into FILE (a new file), as demopanel --record does: the
// same phases measure the panel with its recording, to set beside a run without; it also prints
// the recording's file bytes a reading and what one event costs with nobody listening.
//
// --trend: the panel with its trend as the program has it (keeping the history), the window
// closed or open at a span of 10 s or 10 min; none (the default) measures the panel without it.
//
// Phases:
//   idle    S/3 seconds, nothing arrives: CPU, frames
//   quiet   200 bytes, each after 25 ms of quiet line: write -> TextIn (the floor: write -> read)
//   stream  S seconds at the line's 960 bytes a second, N bytes a write: every byte shown in
//           order, write -> TextIn, write -> on screen, CPU, memory, frames
//   burst   1 MiB as fast as the pseudo-terminal takes it (panel only): frames a second in every
//           one-second window, memory growth, CPU, when TextIn settles
#include "BenchUtil.h"
#include "ExactTimer.h"
#include "MSComm.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "ProcessEnd.h"
#include "QtBackends.h"
#include "Recording.h"
#include "Trend.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <thread>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>

extern char **environ;

using namespace bench;

namespace {

constexpr double byteMs = 1000.0 / 960.0;
constexpr long burstBytes = 1 << 20;
constexpr int maxWindows = 64;
constexpr long maxBytes = 960 * 120;
constexpr long maxFrames = 100 * 200;
constexpr int quietBytes = 200;
constexpr double quietGapMs = 25;

// Shared between the measuring process and the board (the child).
struct Shared
{
    double writeMs[maxBytes];
    long written;
    double frameMs[maxFrames]; // when each frame's terminator arrived, in the idle and stream phases
    long frames;
    double burstStart, burstEnd;
    long framesPerWindow[maxWindows];
    int windows;
    unsigned char lastBurstByte;
};

struct Options
{
    double seconds = 30;
    int chunk = 1;
    const char *floor = nullptr; // floor_io instead of the panel
    const char *floorMode = "each";
    int cpu = -1; // the measured program's only CPU, the board on the others; -1: as the scheduler likes
    const char *record = nullptr; // the panel records into this new file
    std::string trend = "none";
};

// Keeps the calling process (and what it starts) on `cpu` alone, or off it.
void pinTo(int cpu, bool only)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int count = int(sysconf(_SC_NPROCESSORS_ONLN));
    for (int c = 0; c < count; ++c)
        if ((c == cpu) == only)
            CPU_SET(c, &set);
    if (CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

void drainFrames(int master, Shared *s, bool record)
{
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) {
        const double t = nowMs();
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == 0 && record && s->frames < maxFrames)
                s->frameMs[s->frames++] = t;
    }
}

// Sleeps until `due` (a nowMs() time).
void sleepUntil(double due)
{
    const long long ns = (long long)(due * 1e6);
    const timespec ts{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Reads the frames on a thread of its own while a phase runs, so that each is timed as it comes,
// whatever the board is writing meanwhile. It sleeps in poll between frames: the board never
// spins, so it takes no CPU time from the program measured beside it.
class FrameReader
{
public:
    FrameReader(int master, Shared *s, bool record)
        : thread_([this, master, s, record] {
              while (!stop_.load()) {
                  pollfd p{master, POLLIN, 0};
                  if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR)))
                      ::usleep(20000); // the program is gone: nothing more to read
                  drainFrames(master, s, record);
              }
          })
    {
    }
    ~FrameReader()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void writeAll(int master, const char *data, long n)
{
    while (n > 0) {
        const ssize_t w = ::write(master, data, size_t(n));
        if (w > 0) {
            data += w;
            n -= w;
        }
    }
}

// The board: waits for a command byte on `control`, runs the phase, answers 'd'.
[[noreturn]] void board(int master, int control, Shared *s, const Options &o)
{
    char cmd;
    while (::read(control, &cmd, 1) == 1) {
        drainFrames(master, s, false); // what piled up between phases
        if (cmd == 'I') {
            s->frames = 0;
            FrameReader frames(master, s, true);
            sleepUntil(nowMs() + o.seconds * 1000.0 / 3.0);
        } else if (cmd == 'Q') {
            s->written = 0;
            FrameReader frames(master, s, false);
            for (long i = 0; i < quietBytes; ++i) {
                sleepUntil(nowMs() + quietGapMs);
                const char b = char(i % 256);
                s->writeMs[i] = nowMs();
                writeAll(master, &b, 1);
                s->written = i + 1;
            }
            sleepUntil(nowMs() + 100);
        } else if (cmd == 'A') {
            s->written = 0;
            s->frames = 0;
            FrameReader frames(master, s, true);
            const long count = std::min<long>(long(960 * o.seconds), maxBytes);
            const double t0 = nowMs() + 5;
            for (long i = 0; i < count; i += o.chunk) {
                sleepUntil(t0 + double(i + o.chunk - 1) * byteMs);
                char chunk[256];
                const long n = std::min<long>(o.chunk, count - i);
                const double t = nowMs();
                for (long k = 0; k < n; ++k) {
                    chunk[k] = char((i + k) % 256);
                    s->writeMs[i + k] = t;
                }
                writeAll(master, chunk, n);
                s->written = i + n;
            }
        } else if (cmd == 'B') {
            std::vector<char> data(burstBytes);
            for (long i = 0; i < burstBytes; ++i)
                data[i] = char((i * 7) % 256);
            s->lastBurstByte = static_cast<unsigned char>(data.back());
            drainFrames(master, s, false);
            long frames = 0;
            s->burstStart = nowMs();
            long sent = 0;
            double windowStart = s->burstStart;
            s->windows = 0;
            const double until = s->burstStart + 60000;
            char buf[4096];
            while (nowMs() < until) {
                pollfd p{master, short(POLLIN | (sent < burstBytes ? POLLOUT : 0)), 0};
                ::poll(&p, 1, 5);
                if (sent < burstBytes && (p.revents & POLLOUT)) {
                    const ssize_t n = ::write(master, data.data() + sent, std::min<long>(4096, burstBytes - sent));
                    if (n > 0 && (sent += n) == burstBytes)
                        s->burstEnd = nowMs();
                }
                ssize_t n;
                while ((n = ::read(master, buf, sizeof buf)) > 0)
                    frames += std::count(buf, buf + n, 0);
                if (nowMs() - windowStart >= 1000 && s->windows < maxWindows) {
                    s->framesPerWindow[s->windows++] = frames;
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

// This process's CPU seconds as the scheduler counted them, and its user and system seconds as
// the timer tick sampled them (see cpuSeconds).
struct Cpu
{
    double run, user, sys, runs;
};

Cpu cpuSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {cpuSeconds(getpid()), double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6, timesRun(getpid())};
}

// Times a second the process was put on a CPU, all its threads: its wake-ups.
double wakeUpsOf(const Cpu &from, const Cpu &to, double ms)
{
    return (to.runs - from.runs) / (ms / 1000.0);
}

double percentOf(const Cpu &from, const Cpu &to, double ms)
{
    return 100.0 * (to.run - from.run) / (ms / 1000.0);
}

struct Frames
{
    double perSecond = 0, p99 = 0, max = 0;
};

Frames frameFigures(const Shared *s)
{
    Frames f;
    std::vector<double> intervals;
    for (long i = 1; i < s->frames; ++i)
        intervals.push_back(s->frameMs[i] - s->frameMs[i - 1]);
    if (s->frames > 1)
        f.perSecond = double(s->frames - 1) * 1000.0 / (s->frameMs[s->frames - 1] - s->frameMs[0]);
    f.p99 = percentile(intervals, 99);
    f.max = percentile(intervals, 100);
    return f;
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--chunk" && i + 1 < argc)
            o.chunk = std::clamp(std::atoi(argv[++i]), 1, 256);
        else if (a == "--floor" && i + 2 < argc) {
            o.floor = argv[++i];
            o.floorMode = argv[++i];
        } else if (a == "--trend" && i + 1 < argc)
            o.trend = argv[++i];
        else if (a == "--cpu" && i + 1 < argc)
            o.cpu = std::atoi(argv[++i]);
        else if (a == "--record" && i + 1 < argc)
            o.record = argv[++i];
        else if (a.rfind("-", 0) != 0)
            o.seconds = std::atof(argv[i]); // the old form: readout_bench SECONDS
    }
    return o;
}

// Sends the board a phase and waits until it is done, the event loop running meanwhile (or, for
// the floor, simply waiting). With `perSecond`, the CPU of process `measured` in every whole second
// of the phase is added to it: the machine's own noise comes in bursts, and a second that one hits
// stands out from the rest instead of raising the whole phase's figure.
void runPhase(int control, char phase, bool eventLoop, pid_t measured = 0, std::vector<double> *perSecond = nullptr)
{
    double lastCpu = measured ? cpuSeconds(measured) : 0;
    double lastMs = nowMs();
    auto sample = [&] {
        const double cpu = cpuSeconds(measured), ms = nowMs();
        perSecond->push_back(100.0 * (cpu - lastCpu) / ((ms - lastMs) / 1000.0));
        lastCpu = cpu;
        lastMs = ms;
    };
    [[maybe_unused]] ssize_t n = ::write(control, &phase, 1);
    if (!eventLoop) {
        for (;;) {
            pollfd p{control, POLLIN, 0};
            if (::poll(&p, 1, 1000) > 0)
                break;
            if (perSecond)
                sample();
        }
        char c;
        [[maybe_unused]] ssize_t r = ::read(control, &c, 1);
        return;
    }
    QEventLoop loop;
    QTimer everySecond;
    if (perSecond) {
        QObject::connect(&everySecond, &QTimer::timeout, &loop, sample);
        everySecond.start(1000);
    }
    QSocketNotifier notifier(control, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char c;
        [[maybe_unused]] ssize_t r = ::read(control, &c, 1);
        notifier.setEnabled(false);
        everySecond.stop();
        QTimer::singleShot(300, &loop, &QEventLoop::quit); // let the panel finish showing
    });
    loop.exec();
}

// What one byte costs in PanelEvents::byteReceived with nobody listening, and with a recording
// into /dev/null (its rows, its buffer and its writes) behind it; and the memory that a recording
// of 15 minutes' readings at 960 a second (864 000 rows) into a real file adds.
struct EventCost
{
    double aloneNs = 0, recordedNs = 0;
    long fifteenMinutesRssKiB = 0;
};

EventCost eventCost(const char *folder)
{
    constexpr int n = 2000000;
    EventCost cost;
    PanelEvents events;
    events.portOpened();
    double t = nowMs();
    for (int i = 0; i < n; ++i)
        events.byteReceived(quint8(i));
    cost.aloneNs = (nowMs() - t) * 1e6 / n;
    {
        Recording recording(::open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null");
        recording.follow(&events);
        t = nowMs();
        for (int i = 0; i < n; ++i)
            events.byteReceived(quint8(i));
        cost.recordedNs = (nowMs() - t) * 1e6 / n;
    }
    if (folder) {
        const QByteArray path = QByteArray(folder) + "/fifteen-minutes.csv";
        QString why;
        const int fd = Recording::createFile(path, why);
        if (fd >= 0) {
            PanelEvents more;
            more.portOpened();
            Recording recording(fd, path);
            recording.follow(&more);
            const long rss0 = statusKiB(getpid(), "VmRSS");
            for (int i = 0; i < 960 * 900; ++i)
                more.byteReceived(quint8(i));
            more.end(QStringLiteral("exit"));
            cost.fifteenMinutesRssKiB = statusKiB(getpid(), "VmRSS") - rss0;
            ::unlink(path.constData());
        }
    }
    return cost;
}

long fileBytes(const char *path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0 ? long(st.st_size) : 0;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const char *platformName()
{
    return qgetenv("QT_QPA_PLATFORM") == "offscreen" ? "offscreen" : "X server";
}

// Runs the quiet phase against a floor_io that writes the time of every byte it reads to a pipe,
// and returns those times, in order.
std::vector<double> floorQuietReads(const Options &o, const std::string &device, int control)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char stamps[] = "stamps";
    char *args[] = {const_cast<char *>(o.floor), const_cast<char *>(device.c_str()), const_cast<char *>(o.floorMode), stamps, nullptr};
    pid_t floor = 0;
    const int spawned = posix_spawn(&floor, o.floor, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::vector<double> reads;
    if (spawned == 0) {
        usleep(300000);
        runPhase(control, 'Q', false);
        kill(floor, SIGKILL);
        waitpid(floor, nullptr, 0);
        double ms;
        while (::read(out[0], &ms, sizeof ms) == ssize_t(sizeof ms)) // the pipe holds them all: 200 * 8 bytes
            reads.push_back(ms);
    }
    ::close(out[0]);
    return reads;
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    auto *shared = static_cast<Shared *>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    Pty pty = openPty();
    int control[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, control);
    const pid_t child = fork();
    if (child == 0) {
        close(control[0]);
        close(pty.slave);
        if (o.cpu >= 0)
            pinTo(o.cpu, false);
        board(pty.master, control[1], shared, o);
    }
    close(control[1]);
    close(pty.master);
    if (o.cpu >= 0)
        pinTo(o.cpu, true);

    if (o.floor) {
        // Bytes after a quiet line, read by a floor of their own that reports when it read each one
        // (reporting costs it a write per read, so the floor measured below does not).
        std::vector<double> quietLag;
        if (std::strcmp(o.floorMode, "each") == 0) {
            const std::vector<double> reads = floorQuietReads(o, pty.path, control[0]);
            for (std::size_t i = 0; i < reads.size() && long(i) < shared->written; ++i)
                quietLag.push_back(reads[i] - shared->writeMs[i]);
        }
        pid_t floor = 0;
        char *args[] = {const_cast<char *>(o.floor), const_cast<char *>(pty.path.c_str()), const_cast<char *>(o.floorMode), nullptr};
        if (posix_spawn(&floor, o.floor, nullptr, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        usleep(300000);
        double c0 = cpuSeconds(floor), r0 = timesRun(floor), t0 = nowMs();
        runPhase(control[0], 'I', false);
        double s = (nowMs() - t0) / 1000.0;
        const double idleCpu = 100.0 * (cpuSeconds(floor) - c0) / s;
        const double idleWakeUps = (timesRun(floor) - r0) / s;
        const Frames idle = frameFigures(shared);
        c0 = cpuSeconds(floor), r0 = timesRun(floor), t0 = nowMs();
        std::vector<double> streamSeconds;
        runPhase(control[0], 'A', false, floor, &streamSeconds);
        s = (nowMs() - t0) / 1000.0;
        const double streamCpu = 100.0 * (cpuSeconds(floor) - c0) / s;
        const double streamWakeUps = (timesRun(floor) - r0) / s;
        const Frames stream = frameFigures(shared);
        std::printf("floor (%s: reads %s), %.0f s at 960 bytes a second, %d a write\n", o.floor, o.floorMode, o.seconds, o.chunk);
        std::printf("  idle: cpu %.2f %%, %.0f wake-ups a second, frames %.2f a second, interval p99 %.2f ms\n", idleCpu, idleWakeUps,
                    idle.perSecond, idle.p99);
        if (!quietLag.empty())
            std::printf("  after a quiet line: %zu of %d read, write -> read p50 %.2f ms p99 %.2f ms max %.2f ms\n", quietLag.size(),
                        quietBytes, percentile(quietLag, 50), percentile(quietLag, 99), percentile(quietLag, 100));
        std::printf("  stream: cpu %.2f %% (median second %.2f, lowest %.2f), %.0f wake-ups a second, frames %.2f a second, interval p99 %.2f ms\n",
                    streamCpu, percentile(streamSeconds, 50), percentile(streamSeconds, 0), streamWakeUps, stream.perSecond, stream.p99);
        std::printf("{\"bench\":\"floor\",\"mode\":\"%s\",\"chunk\":%d,\"seconds\":%.0f,\"idle_cpu_percent\":%.2f,"
                    "\"idle_wakeups_per_s\":%.0f,\"stream_cpu_percent\":%.2f,\"stream_cpu_median_percent\":%.2f,"
                    "\"stream_wakeups_per_s\":%.0f,\"stream_fps\":%.2f,\"stream_interval_p99_ms\":%.2f",
                    o.floorMode, o.chunk, o.seconds, idleCpu, idleWakeUps, streamCpu, percentile(streamSeconds, 50), streamWakeUps,
                    stream.perSecond, stream.p99);
        if (!quietLag.empty())
            std::printf(",\"quiet_lag_p99_ms\":%.2f", percentile(quietLag, 99));
        std::printf("}\n");
        kill(floor, SIGKILL);
        waitpid(floor, nullptr, 0);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 0;
    }

    setenv("DEMOPANEL_PORT1", pty.path.c_str(), 1);
    chooseQtBackends(); // as the program does
    QApplication app(argc, argv);
    const QByteArray recordFolder = o.record ? QFileInfo(QString::fromLocal8Bit(o.record)).path().toLocal8Bit() : QByteArray();
    const EventCost eventNs = eventCost(o.record ? recordFolder.constData() : nullptr);
    MainFrm w;
    Recording *recording = nullptr;
    if (o.record) {
        QString why;
        const int fd = Recording::createFile(o.record, why);
        if (fd < 0) {
            std::fprintf(stderr, "readout_bench: %s\n", why.toLocal8Bit().constData());
            return 2;
        }
        recording = new Recording(fd, o.record, &app);
        recording->follow(w.events());
    }
    Trend *trend = o.trend == "none" ? nullptr : new Trend(&w, w.events()); // the panel's child, as in the program
    w.load();
    if (recording)
        recording->start(QByteArray(pty.path.c_str()), QStringLiteral(DEMOPANEL_VERSION));
    w.showCentred();
    if (trend && o.trend != "closed")
        trend->open(); // beside the panel once the window manager has framed it

    struct Shown
    {
        double ms;
        int value;
    };
    // The recordings are written into memory touched beforehand, so that their growth does not
    // show as the panel's.
    std::vector<Shown> shown(maxBytes + 16), painted(std::size_t(o.seconds * 200) + 1000);
    shown.clear();
    painted.clear();
    // In a burst only the last change is kept: a flood changes TextIn far more often than the
    // recording has room for, and its growth would show as the panel's.
    bool keepAll = true;
    Shown last{0, -1};
    QObject::connect(w.TextIn, &QLineEdit::textChanged, [&](const QString &t) {
        last = {nowMs(), t.trimmed().toInt()};
        if (keepAll)
            shown.push_back(last);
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
    // When each tick came, as the panel saw it: beside the board's times of the frames, it tells a
    // late tick from a frame the board read late.
    std::vector<double> ticks(std::size_t(o.seconds * 100) + 1000);
    ticks.clear();
    bool keepTicks = false;
    QObject::connect(w.Timer1, &ExactTimer::timeout, [&] {
        if (keepTicks && ticks.size() < ticks.capacity())
            ticks.push_back(nowMs());
    });
    settle(trend ? 2000 : 1000); // the window appears, and the trend beside it
    struct PaintCount : QObject
    {
        long paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } trendPaints;
    if (trend && trend->window()) {
        trend->window()->setSpan(o.trend == "10min" ? 3 : 1);
        trend->window()->plot()->installEventFilter(&trendPaints);
    }

    // Idle line.
    auto c0 = cpuSelf();
    double t0 = nowMs();
    runPhase(control[0], 'I', true);
    auto c1 = cpuSelf();
    const double idleCpu = percentOf(c0, c1, nowMs() - t0);
    const double idleWakeUps = wakeUpsOf(c0, c1, nowMs() - t0);
    const Frames idle = frameFigures(shared);

    // Bytes after a quiet line.
    shown.clear();
    runPhase(control[0], 'Q', true);
    std::vector<double> quietLag;
    for (std::size_t i = 0; i < shown.size() && long(i) < shared->written; ++i)
        if (shown[i].value == int(i % 256))
            quietLag.push_back(shown[i].ms - shared->writeMs[i]);
    const long quietShown = long(quietLag.size());

    // The stream.
    shown.clear();
    painted.clear();
    c0 = cpuSelf();
    const long rss0 = statusKiB(getpid(), "VmRSS");
    const long file0 = fileBytes(o.record);
    t0 = nowMs();
    std::vector<double> streamSeconds;
    keepTicks = true;
    trendPaints.paints = 0;
    runPhase(control[0], 'A', true, getpid(), &streamSeconds);
    keepTicks = false;
    const double trendPaintsPerSecond = double(trendPaints.paints) * 1000.0 / (nowMs() - t0);
    const double phaseMs = nowMs() - t0;
    c1 = cpuSelf();
    const double streamCpu = percentOf(c0, c1, phaseMs);
    const double streamWakeUps = wakeUpsOf(c0, c1, phaseMs);
    const double user = 100.0 * (c1.user - c0.user) / (phaseMs / 1000.0);
    const double sys = 100.0 * (c1.sys - c0.sys) / (phaseMs / 1000.0);
    const long rss1 = statusKiB(getpid(), "VmRSS");
    const double fileBytesPerReading = shared->written > 0 ? double(fileBytes(o.record) - file0) / double(shared->written) : 0;
    const Frames stream = frameFigures(shared);
    std::vector<double> tickIntervals;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        tickIntervals.push_back(ticks[i] - ticks[i - 1]);
    long inOrder = 0;
    std::vector<double> lag, screenLag;
    for (std::size_t i = 0; i < shown.size() && long(i) < shared->written; ++i) {
        if (shown[i].value != int(i % 256))
            break;
        ++inOrder;
        lag.push_back(shown[i].ms - shared->writeMs[i]);
    }
    std::size_t k = 0;
    for (long i = 0; i < inOrder; ++i) {
        while (k < painted.size() && painted[k].ms < shown[i].ms)
            ++k;
        if (k < painted.size())
            screenLag.push_back(painted[k].ms - shared->writeMs[i]);
    }
    const double lastOnScreen = inOrder > 0 && k < painted.size() ? painted[k].ms - shown[inOrder - 1].ms : -1;
    const double paintsPerSecond = double(painted.size()) * 1000.0 / phaseMs;

    // The burst.
    keepAll = false;
    last = {0, -1};
    c0 = cpuSelf();
    const long rssB0 = statusKiB(getpid(), "VmRSS");
    t0 = nowMs();
    runPhase(control[0], 'B', true);
    c1 = cpuSelf();
    const double burstCpu = percentOf(c0, c1, nowMs() - t0);
    const long rssB1 = statusKiB(getpid(), "VmRSS");
    // A second burst: memory that grew in the first (the allocator's pools filling) must not grow
    // again.
    runPhase(control[0], 'B', true);
    const long rssB2 = statusKiB(getpid(), "VmRSS");
    const double settleMs = last.value < 0 ? 0 : last.ms - shared->burstEnd;
    long minWindow = 1 << 30;
    std::string windows;
    for (int i = 0; i < shared->windows; ++i) {
        minWindow = std::min(minWindow, shared->framesPerWindow[i]);
        windows += (i ? "," : "") + std::to_string(shared->framesPerWindow[i]);
    }

    std::printf("readout (%s)%s, %.0f s at 960 bytes a second, %d a write; read window %d ms\n", platformName(),
                o.record ? ", recording" : "", o.seconds, o.chunk, MSComm::ReadWindowMs);
    std::printf("  a byte's event: %.1f ns with nobody listening, %.1f ns with a recording (to /dev/null)\n", eventNs.aloneNs,
                eventNs.recordedNs);
    if (o.record)
        std::printf("  15 minutes of readings (864000 rows) recorded into a file: rss grew %ld KiB\n", eventNs.fifteenMinutesRssKiB);
    if (o.record)
        std::printf("  recording: %.2f file bytes a reading in the stream, %ld bytes in all, %s\n", fileBytesPerReading,
                    fileBytes(o.record), recording->isStopped() ? "stopped" : "still recording");
    std::printf("readout (%s, trend %s), %.0f s at 960 bytes a second, %d a write; read window %d ms\n", platformName(), o.trend.c_str(),
                o.seconds, o.chunk, MSComm::ReadWindowMs);
    if (trend)
        std::printf("  trend: history %zu bytes, %zu readings held; the plot repainted %.1f times a second while streaming\n",
                    trend->history().bytes(), std::size_t(trend->history().readingCount()), trendPaintsPerSecond);
    std::printf("  idle: cpu %.2f %%, %.0f wake-ups a second, frames %.2f a second, interval p99 %.2f ms\n", idleCpu, idleWakeUps,
                idle.perSecond, idle.p99);
    std::printf("  after a quiet line: %ld of %d shown, write -> TextIn p50 %.2f ms p99 %.2f ms max %.2f ms\n", quietShown, quietBytes,
                percentile(quietLag, 50), percentile(quietLag, 99), percentile(quietLag, 100));
    std::printf("  stream: bytes written %ld, shown in TextIn in order %ld\n", shared->written, inOrder);
    std::printf("  stream: write -> TextIn p50 %.2f ms p99 %.2f ms max %.2f ms\n", percentile(lag, 50), percentile(lag, 99), percentile(lag, 100));
    std::printf("  stream: write -> on screen p50 %.2f ms p99 %.2f ms max %.2f ms, last byte on screen %.2f ms after TextIn (%.1f paints a second)\n",
                percentile(screenLag, 50), percentile(screenLag, 99), percentile(screenLag, 100), lastOnScreen, paintsPerSecond);
    std::printf("  stream: cpu %.2f %% (median second %.2f, lowest %.2f; as the tick sampled it: user %.2f, system %.2f), %.0f wake-ups a second, rss %ld -> %ld KiB, frames %.2f a second, interval p99 %.2f ms max %.2f ms (ticks as the panel saw them: p99 %.2f ms max %.2f ms)\n",
                streamCpu, percentile(streamSeconds, 50), percentile(streamSeconds, 0), user, sys, streamWakeUps, rss0, rss1, stream.perSecond, stream.p99, stream.max,
                percentile(tickIntervals, 99), percentile(tickIntervals, 100));
    std::printf("  burst: 1 MiB in %.0f ms, frames a second per window [%s], min %ld; rss %ld -> %ld KiB, after a second burst %ld KiB; cpu %.1f %%; TextIn settles %.1f ms after\n",
                shared->burstEnd - shared->burstStart, windows.c_str(), minWindow, rssB0, rssB1, rssB2, burstCpu, settleMs);
    std::printf("{\"bench\":\"readout\",\"recording\":%s,\"record_bytes_per_reading\":%.2f,\"event_ns\":%.1f,\"recorded_event_ns\":%.1f,"
                "\"fifteen_minutes_rss_kib\":%ld,",
                o.record ? "true" : "false", fileBytesPerReading, eventNs.aloneNs, eventNs.recordedNs, eventNs.fifteenMinutesRssKiB);
    std::printf("\"platform\":\"%s\",\"chunk\":%d,\"seconds\":%.0f,\"read_window_ms\":%d,\"idle_cpu_percent\":%.2f,"
    std::printf("\"trend\":\"%s\",\"trend_paints_per_s\":%.1f,\"platform\":\"%s\",\"chunk\":%d,\"seconds\":%.0f,\"read_window_ms\":%d,\"idle_cpu_percent\":%.2f,"
                "\"idle_wakeups_per_s\":%.0f,\"wakeups_per_s\":%.0f,\"quiet_lag_p99_ms\":%.2f,\"written\":%ld,\"shown_in_order\":%ld,\"lag_p50_ms\":%.2f,\"lag_p99_ms\":%.2f,"
                "\"screen_p99_ms\":%.2f,\"last_on_screen_ms\":%.2f,\"paints_per_s\":%.1f,\"cpu_percent\":%.2f,\"cpu_median_percent\":%.2f,"
                "\"rss_start_kib\":%ld,\"rss_end_kib\":%ld,\"stream_fps\":%.2f,\"stream_interval_p99_ms\":%.2f,\"tick_interval_p99_ms\":%.2f,"
                "\"burst_fps_min\":%ld,\"burst_rss_growth_kib\":%ld,\"second_burst_rss_growth_kib\":%ld,\"burst_cpu_percent\":%.1f,\"burst_settle_ms\":%.1f}\n",
                o.trend.c_str(), trendPaintsPerSecond, platformName(), o.chunk, o.seconds, MSComm::ReadWindowMs, idleCpu, idleWakeUps, streamWakeUps, percentile(quietLag, 99), shared->written, inOrder,
                percentile(lag, 50), percentile(lag, 99), percentile(screenLag, 99), lastOnScreen, paintsPerSecond, streamCpu, percentile(streamSeconds, 50), rss0,
                rss1, stream.perSecond, stream.p99, percentile(tickIntervals, 99), minWindow, rssB1 - rssB0, rssB2 - rssB1, burstCpu, settleMs);
    std::fflush(stdout);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    endProcess(0);
}
