// The readout measured on the real window classes (run it under scripts/with-x for a real X
// server, or on the offscreen platform), against a forked board process (ForkedBoard) that writes
// AN0 readings into a pseudo-terminal and reads the panel's frames. With --floor it measures,
// against the same board, the program PATH in place of the panel: floor_io, the floor of this
// I/O on this machine, or qt_floor, the same I/O and a painted reading through Qt. The figures
// are printed as text and as one JSON line (Figures).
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
//   quiet   200 bytes, each after 25 ms of quiet line: write -> reading given to TextIn (the
//           floor: write -> read)
//   stream  S seconds at the line's 960 bytes a second, N bytes a write: every byte's reading
//           given to TextIn in order, write -> TextIn, what the paints showed, CPU, memory, frames
//   burst   1 MiB as fast as the pseudo-terminal takes it (panel only): frames a second in every
//           one-second window, memory growth, CPU, when TextIn settles and on what
#include "BenchUtil.h"
#include "ExactTimer.h"
#include "Figures.h"
#include "ForkedBoard.h"
#include "MSComm.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "PanelRun.h"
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

#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char **environ;

using namespace bench;

namespace {

struct Options
{
    double seconds = 30;
    int chunk = 1;
    const char *floor = nullptr; // a floor program (floor_io, qt_floor) measured instead of the panel
    const char *floorMode = "each";
    int cpu = -1; // the measured program's only CPU, the board on the others; -1: as the scheduler likes
    const char *record = nullptr; // the panel records into this new file
    std::string trend = "none";
};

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

Frames frameFigures(const BoardRecord *s)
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

// What one byte costs in PanelEvents::byteReceived with nobody listening, with the trend keeping
// its history as the program has it (the window closed), and with a recording into /dev/null (its
// rows, its buffer and its writes) behind it; and the memory that a recording of 15 minutes'
// readings at 960 a second (864 000 rows) into a real file adds.
struct EventCost
{
    double aloneNs = 0, trendNs = 0, recordedNs = 0;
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
        MainFrm panel; // the trend's panel, never shown
        PanelEvents kept;
        Trend trend(&panel, &kept);
        kept.portOpened();
        t = nowMs();
        for (int i = 0; i < n; ++i) // the history fills to its cap, then rings
            kept.byteReceived(quint8(i));
        cost.trendNs = (nowMs() - t) * 1e6 / n;
    }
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

// How long a floor program is given to start (qt_floor starts Qt and paints its window) before
// anything is measured of it.
constexpr useconds_t FloorStartUs = 1000000;

// Runs the quiet phase against a floor program that writes the time of every byte it reads to a
// pipe, and returns those times, in order.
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
        usleep(FloorStartUs);
        runPhase(control, QuietPhase, false);
        kill(floor, SIGKILL);
        waitpid(floor, nullptr, 0);
        double ms;
        while (::read(out[0], &ms, sizeof ms) == ssize_t(sizeof ms)) // the pipe holds them all: 200 * 8 bytes
            reads.push_back(ms);
    }
    ::close(out[0]);
    return reads;
}


// The floor: the floor program against the same board, in the idle and stream phases (and, reading
// each byte, the quiet phase against an instance of its own that reports when it read each byte).
int measureFloor(const Options &o, ForkedBoard &board)
{
    const BoardRecord *shared = board.record;
    // Reporting costs that floor a write per read, so the floor measured below does not report.
    std::vector<double> quietLag;
    if (std::strcmp(o.floorMode, "each") == 0) {
        const std::vector<double> reads = floorQuietReads(o, board.device, board.control);
        for (std::size_t i = 0; i < reads.size() && long(i) < shared->written; ++i)
            quietLag.push_back(reads[i] - shared->writeMs[i]);
    }
    pid_t floor = 0;
    char *args[] = {const_cast<char *>(o.floor), const_cast<char *>(board.device.c_str()), const_cast<char *>(o.floorMode), nullptr};
    if (posix_spawn(&floor, o.floor, nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    usleep(FloorStartUs);
    double c0 = cpuSeconds(floor), r0 = timesRun(floor), t0 = nowMs();
    runPhase(board.control, IdlePhase, false);
    double s = (nowMs() - t0) / 1000.0;
    const double idleCpu = 100.0 * (cpuSeconds(floor) - c0) / s;
    const double idleWakeUps = (timesRun(floor) - r0) / s;
    const Frames idle = frameFigures(shared);
    c0 = cpuSeconds(floor), r0 = timesRun(floor), t0 = nowMs();
    std::vector<double> streamSeconds;
    runPhase(board.control, StreamPhase, false, floor, &streamSeconds);
    s = (nowMs() - t0) / 1000.0;
    const double streamCpu = 100.0 * (cpuSeconds(floor) - c0) / s;
    const double streamWakeUps = (timesRun(floor) - r0) / s;
    const Frames stream = frameFigures(shared);
    int status = 0;
    if (waitpid(floor, &status, WNOHANG) == floor) { // its CPU figures would be of a program that ran no phase
        std::fprintf(stderr, "%s ended before the phases did (status %d)\n", o.floor, status);
        return 1;
    }
    kill(floor, SIGKILL);
    waitpid(floor, nullptr, 0);

    Figures f("floor");
    const char *slash = std::strrchr(o.floor, '/');
    f.text("program", "program", slash ? slash + 1 : o.floor);
    f.text("mode", "reads", o.floorMode);
    f.count("chunk", "bytes a write", o.chunk);
    f.number("seconds", "stream phase", o.seconds, 0, "s");
    f.number("idle_cpu_percent", "idle: CPU", idleCpu, 2, "%");
    f.number("idle_wakeups_per_s", "idle: wake-ups a second", idleWakeUps, 0);
    f.number("idle_fps", "idle: frames a second", idle.perSecond);
    f.number("idle_interval_p99_ms", "idle: frame interval p99", idle.p99, 2, "ms");
    if (!quietLag.empty()) {
        f.count("quiet_read", "after a quiet line: bytes read", long(quietLag.size()));
        f.number("quiet_lag_p50_ms", "after a quiet line: write -> read p50", percentile(quietLag, 50), 2, "ms");
        f.number("quiet_lag_p99_ms", "after a quiet line: write -> read p99", percentile(quietLag, 99), 2, "ms");
        f.number("quiet_lag_max_ms", "after a quiet line: write -> read max", percentile(quietLag, 100), 2, "ms");
    }
    f.number("cpu_percent", "stream: CPU", streamCpu, 2, "%");
    f.number("cpu_median_percent", "stream: CPU, median second", percentile(streamSeconds, 50), 2, "%");
    f.number("cpu_lowest_percent", "stream: CPU, lowest second", percentile(streamSeconds, 0), 2, "%");
    f.number("wakeups_per_s", "stream: wake-ups a second", streamWakeUps, 0);
    f.number("stream_fps", "stream: frames a second", stream.perSecond);
    f.number("stream_interval_p99_ms", "stream: frame interval p99", stream.p99, 2, "ms");
    const std::string title = std::string("floor (") + o.floor + ": reads " + o.floorMode + "), " + std::to_string(int(o.seconds)) +
                              " s at 960 bytes a second, " + std::to_string(o.chunk) + " a write";
    f.print(title.c_str());
    return 0;
}

// A reading's value from its text (" 90" gives 90), without making a string: this runs for every byte.
int readingValue(const QString &text)
{
    int v = 0;
    bool any = false;
    for (QChar c : text) {
        if (c.isDigit()) {
            v = v * 10 + c.digitValue();
            any = true;
        }
    }
    return any ? v : -1;
}

// When a reading was given to TextIn or painted, and its value.
struct Given
{
    double ms;
    int value;
};

// The panel as the program assembles it (PanelRun), and what the bench watches of it: each
// reading given to TextIn, each paint of TextIn, each tick, how often TextIn's text was set and
// how often the trend's plot repainted. The records are written into memory touched beforehand,
// so that their growth does not show as the panel's.
class Watched
{
public:
    Watched(const Options &o, int recordFd)
        : run(runOptions(o, recordFd)), w(run.window()), given(MaxBytes + 16), painted(std::size_t(o.seconds * 200) + 1000),
          ticks(std::size_t(o.seconds * 100) + 1000)
    {
        given.clear();
        painted.clear();
        ticks.clear();
        // Each receive notification's reading, as the panel's handler gave it to TextIn (this runs
        // right after the handler, connected after it). In a burst only the last is kept: a flood
        // gives far more readings than the record has room for, and its growth would show as the
        // panel's.
        QObject::connect(w->MSComm1, &MSComm::OnComm, [this] {
            if (w->MSComm1->commEvent() != MSComm::ReceiveEvent)
                return;
            last = {nowMs(), readingValue(w->TextIn->reading())};
            if (keepAll && given.size() < given.capacity())
                given.push_back(last);
        });
        QObject::connect(w->TextIn, &QLineEdit::textChanged, [this] { ++textSet; });
        paintWatch.out = &painted;
        paintWatch.box = w->TextIn;
        w->TextIn->installEventFilter(&paintWatch);
        // When each tick came, as the panel saw it: beside the board's times of the frames, it tells
        // a late tick from a frame the board read late.
        QObject::connect(w->Timer1, &ExactTimer::timeout, [this] {
            if (keepTicks && ticks.size() < ticks.capacity())
                ticks.push_back(nowMs());
        });
    }

    // Once the trend is on screen: its span, and its plot's paints counted.
    void watchTrend(const Options &o)
    {
        if (TrendWindow *window = run.trend()->window()) {
            window->setSpan(o.trend == "10min" ? 3 : 1);
            window->plot()->installEventFilter(&trendPaints);
        }
    }

    struct PaintWatch : QObject
    {
        std::vector<Given> *out = nullptr;
        QLineEdit *box = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && out->size() < out->capacity())
                out->push_back({nowMs(), readingValue(box->text())});
            return false;
        }
    };
    struct PaintCount : QObject
    {
        long paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };

    PanelRun run;
    MainFrm *w;
    std::vector<Given> given, painted;
    std::vector<double> ticks;
    bool keepAll = true, keepTicks = false;
    Given last{0, -1};
    long textSet = 0; // times TextIn's text was set
    PaintWatch paintWatch;
    PaintCount trendPaints;

private:
    static PanelRun::Options runOptions(const Options &o, int recordFd)
    {
        PanelRun::Options options;
        options.recordFd = recordFd;
        options.recordName = o.record ? QByteArray(o.record) : QByteArray();
        return options;
    }
};

struct Idle
{
    double cpu = 0, wakeUps = 0;
    Frames frames;
};

// Nothing arrives: what the panel costs at rest.
Idle idlePhase(int control, const BoardRecord *shared)
{
    const Cpu c0 = cpuSelf();
    const double t0 = nowMs();
    runPhase(control, IdlePhase, true);
    const Cpu c1 = cpuSelf();
    return {percentOf(c0, c1, nowMs() - t0), wakeUpsOf(c0, c1, nowMs() - t0), frameFigures(shared)};
}

// Bytes after a quiet line: write -> reading given to TextIn, for each byte given in order.
std::vector<double> quietPhase(Watched &p, int control, const BoardRecord *shared)
{
    p.given.clear();
    runPhase(control, QuietPhase, true);
    std::vector<double> lag;
    for (std::size_t i = 0; i < p.given.size() && long(i) < shared->written; ++i)
        if (p.given[i].value == int(i % 256))
            lag.push_back(p.given[i].ms - shared->writeMs[i]);
    return lag;
}

struct Stream
{
    double cpu = 0, wakeUps = 0, userTicked = 0, systemTicked = 0, phaseMs = 0;
    std::vector<double> cpuSeconds;
    long rss0 = 0, rss1 = 0;
    double fileBytesPerReading = 0, textSetPerSecond = 0, trendPaintsPerSecond = 0;
    Frames frames;
    std::vector<double> tickIntervals;
    long inOrder = 0;
    std::vector<double> lag, screenLag;
    long paintsNewest = 0, paintsAfterFirst = 0;
    double lastOnScreen = -1, paintsPerSecond = 0;
};

// The line's 960 bytes a second: every reading given to TextIn in order, what the paints showed,
// CPU, memory, frames.
Stream streamPhase(Watched &p, const Options &o, int control, const BoardRecord *shared)
{
    Stream st;
    p.given.clear();
    p.painted.clear();
    const Cpu c0 = cpuSelf();
    st.rss0 = statusKiB(getpid(), "VmRSS");
    const long file0 = fileBytes(o.record);
    const long textSet0 = p.textSet;
    const double t0 = nowMs();
    p.keepTicks = true;
    p.trendPaints.paints = 0;
    runPhase(control, StreamPhase, true, getpid(), &st.cpuSeconds);
    p.keepTicks = false;
    st.phaseMs = nowMs() - t0;
    st.trendPaintsPerSecond = double(p.trendPaints.paints) * 1000.0 / st.phaseMs;
    st.textSetPerSecond = double(p.textSet - textSet0) * 1000.0 / st.phaseMs;
    const Cpu c1 = cpuSelf();
    st.cpu = percentOf(c0, c1, st.phaseMs);
    st.wakeUps = wakeUpsOf(c0, c1, st.phaseMs);
    st.userTicked = 100.0 * (c1.user - c0.user) / (st.phaseMs / 1000.0);
    st.systemTicked = 100.0 * (c1.sys - c0.sys) / (st.phaseMs / 1000.0);
    st.rss1 = statusKiB(getpid(), "VmRSS");
    st.fileBytesPerReading = shared->written > 0 ? double(fileBytes(o.record) - file0) / double(shared->written) : 0;
    st.frames = frameFigures(shared);
    for (std::size_t i = 1; i < p.ticks.size(); ++i)
        st.tickIntervals.push_back(p.ticks[i] - p.ticks[i - 1]);
    for (std::size_t i = 0; i < p.given.size() && long(i) < shared->written; ++i) {
        if (p.given[i].value != int(i % 256))
            break;
        ++st.inOrder;
        st.lag.push_back(p.given[i].ms - shared->writeMs[i]);
    }
    // Each paint must show the newest reading given before it; each reading reaches the screen in
    // the first paint after it was given.
    std::size_t k = 0; // given[0, k) were given before the paint
    for (const Given &paint : p.painted) {
        while (k < std::size_t(st.inOrder) && p.given[k].ms <= paint.ms)
            ++k;
        if (k == 0)
            continue;
        ++st.paintsAfterFirst;
        st.paintsNewest += paint.value == p.given[k - 1].value;
    }
    k = 0;
    for (long i = 0; i < st.inOrder; ++i) {
        while (k < p.painted.size() && p.painted[k].ms < p.given[i].ms)
            ++k;
        if (k < p.painted.size())
            st.screenLag.push_back(p.painted[k].ms - shared->writeMs[i]);
    }
    st.lastOnScreen = st.inOrder > 0 && k < p.painted.size() ? p.painted[k].ms - p.given[st.inOrder - 1].ms : -1;
    st.paintsPerSecond = double(p.painted.size()) * 1000.0 / st.phaseMs;
    return st;
}

struct Burst
{
    double cpu = 0, settleMs = 0;
    long rssGrowth = 0, secondRssGrowth = 0, minWindow = 0;
    bool endsOnLast = false;
    std::string windows;
};

// 1 MiB as fast as the pseudo-terminal takes it, twice: frames a second in every one-second
// window, memory growth (a second burst must not grow it again: the allocator's pools filled in
// the first), CPU, when TextIn settles and on what.
Burst burstPhase(Watched &p, int control, const BoardRecord *shared)
{
    Burst b;
    p.keepAll = false;
    p.last = {0, -1};
    const Cpu c0 = cpuSelf();
    const long rss0 = statusKiB(getpid(), "VmRSS");
    const double t0 = nowMs();
    runPhase(control, BurstPhase, true);
    b.cpu = percentOf(c0, cpuSelf(), nowMs() - t0);
    const long rss1 = statusKiB(getpid(), "VmRSS");
    runPhase(control, BurstPhase, true);
    const long rss2 = statusKiB(getpid(), "VmRSS");
    b.rssGrowth = rss1 - rss0;
    b.secondRssGrowth = rss2 - rss1;
    b.settleMs = p.last.value < 0 ? 0 : p.last.ms - shared->burstEnd;
    b.endsOnLast = p.last.value >= 0 && readingValue(p.w->TextIn->text()) == p.last.value;
    b.minWindow = 1 << 30;
    for (int i = 0; i < shared->windows; ++i) {
        b.minWindow = std::min(b.minWindow, shared->framesPerWindow[i]);
        b.windows += (i ? "," : "") + std::to_string(shared->framesPerWindow[i]);
    }
    return b;
}

void printReadout(const Options &o, const EventCost &eventNs, const Watched &p, const Idle &idle,
                  const std::vector<double> &quietLag, const Stream &st, const Burst &b, const BoardRecord *shared)
{
    Figures f("readout");
    f.text("platform", "platform", platformName());
    f.flag("recording", "recording", o.record != nullptr);
    f.text("trend", "trend", o.trend);
    f.count("chunk", "bytes a write", o.chunk);
    f.number("seconds", "stream phase", o.seconds, 0, "s");
    f.count("read_window_ms", "read window", MSComm::ReadWindowMs, "ms");
    f.number("event_ns", "a byte's event with nobody listening", eventNs.aloneNs, 1, "ns");
    f.number("trend_event_ns", "a byte's event with the trend's history kept (the window closed)", eventNs.trendNs, 1, "ns");
    f.number("recorded_event_ns", "a byte's event with a recording (to /dev/null)", eventNs.recordedNs, 1, "ns");
    if (o.record) {
        f.count("fifteen_minutes_rss_kib", "rss growth, 15 minutes of readings (864000 rows) recorded into a file",
                eventNs.fifteenMinutesRssKiB, "KiB");
        f.number("record_bytes_per_reading", "recording: file bytes a reading in the stream", st.fileBytesPerReading);
        f.flag("record_still_recording", "recording: still recording at the end", !p.run.recording()->isStopped());
    }
    if (o.trend != "none") {
        f.count("trend_history_bytes", "trend: history", long(p.run.trend()->history().bytes()), "bytes");
        f.count("trend_readings_held", "trend: readings held", long(p.run.trend()->history().readingCount()));
        f.number("trend_paints_per_s", "trend: plot repaints a second while streaming", st.trendPaintsPerSecond, 1);
    }
    f.number("idle_cpu_percent", "idle: CPU", idle.cpu, 2, "%");
    f.number("idle_wakeups_per_s", "idle: wake-ups a second", idle.wakeUps, 0);
    f.number("idle_fps", "idle: frames a second", idle.frames.perSecond);
    f.number("idle_interval_p99_ms", "idle: frame interval p99", idle.frames.p99, 2, "ms");
    f.count("quiet_given", "after a quiet line: readings given to TextIn, of 200", long(quietLag.size()));
    f.number("quiet_lag_p50_ms", "after a quiet line: write -> TextIn p50", percentile(quietLag, 50), 2, "ms");
    f.number("quiet_lag_p99_ms", "after a quiet line: write -> TextIn p99", percentile(quietLag, 99), 2, "ms");
    f.number("quiet_lag_max_ms", "after a quiet line: write -> TextIn max", percentile(quietLag, 100), 2, "ms");
    f.count("written", "stream: bytes written", shared->written);
    f.count("given_in_order", "stream: readings given to TextIn in order", st.inOrder);
    f.number("text_set_per_s", "stream: TextIn's text set a second", st.textSetPerSecond, 1);
    f.number("lag_p50_ms", "stream: write -> TextIn p50", percentile(st.lag, 50), 2, "ms");
    f.number("lag_p99_ms", "stream: write -> TextIn p99", percentile(st.lag, 99), 2, "ms");
    f.number("lag_max_ms", "stream: write -> TextIn max", percentile(st.lag, 100), 2, "ms");
    f.count("paints", "stream: paints of TextIn", long(p.painted.size()));
    f.count("paints_newest", "stream: paints that showed the newest reading given", st.paintsNewest);
    f.count("paints_after_first", "stream: paints after the stream's first reading", st.paintsAfterFirst);
    f.number("paints_per_s", "stream: paints a second", st.paintsPerSecond, 1);
    f.number("screen_p50_ms", "stream: write -> on screen p50", percentile(st.screenLag, 50), 2, "ms");
    f.number("screen_p99_ms", "stream: write -> on screen p99", percentile(st.screenLag, 99), 2, "ms");
    f.number("screen_max_ms", "stream: write -> on screen max", percentile(st.screenLag, 100), 2, "ms");
    f.number("last_on_screen_ms", "stream: last reading on screen after TextIn was given it", st.lastOnScreen, 2, "ms");
    f.number("cpu_percent", "stream: CPU", st.cpu, 2, "%");
    f.number("cpu_median_percent", "stream: CPU, median second", percentile(st.cpuSeconds, 50), 2, "%");
    f.number("cpu_lowest_percent", "stream: CPU, lowest second", percentile(st.cpuSeconds, 0), 2, "%");
    f.number("cpu_user_ticked_percent", "stream: user CPU as the timer tick sampled it", st.userTicked, 2, "%");
    f.number("cpu_system_ticked_percent", "stream: system CPU as the timer tick sampled it", st.systemTicked, 2, "%");
    f.number("wakeups_per_s", "stream: wake-ups a second", st.wakeUps, 0);
    f.count("rss_start_kib", "stream: rss at the start", st.rss0, "KiB");
    f.count("rss_end_kib", "stream: rss at the end", st.rss1, "KiB");
    f.number("stream_fps", "stream: frames a second", st.frames.perSecond);
    f.number("stream_interval_p99_ms", "stream: frame interval p99, as the board read them", st.frames.p99, 2, "ms");
    f.number("stream_interval_max_ms", "stream: frame interval max, as the board read them", st.frames.max, 2, "ms");
    f.number("tick_interval_p99_ms", "stream: tick interval p99, as the panel saw them", percentile(st.tickIntervals, 99), 2, "ms");
    f.number("tick_interval_max_ms", "stream: tick interval max, as the panel saw them", percentile(st.tickIntervals, 100), 2, "ms");
    f.number("burst_ms", "burst: 1 MiB written in", shared->burstEnd - shared->burstStart, 0, "ms");
    f.text("burst_fps_windows", "burst: frames in each second", b.windows);
    f.count("burst_fps_min", "burst: fewest frames in a second", b.minWindow);
    f.count("burst_rss_growth_kib", "burst: rss growth", b.rssGrowth, "KiB");
    f.count("second_burst_rss_growth_kib", "burst: rss growth in a second burst", b.secondRssGrowth, "KiB");
    f.number("burst_cpu_percent", "burst: CPU", b.cpu, 1, "%");
    f.number("burst_settle_ms", "burst: last reading given after the burst's end", b.settleMs, 1, "ms");
    f.flag("burst_ends_on_last", "burst: TextIn ends showing the last reading given", b.endsOnLast);
    const std::string title = std::string("readout (") + platformName() + (o.record ? ", recording" : "") + ", trend " + o.trend + "), " +
                              std::to_string(int(o.seconds)) + " s at 960 bytes a second, " + std::to_string(o.chunk) + " a write";
    f.print(title.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    ForkedBoard board = startBoard(o.seconds, o.chunk, o.cpu);
    const BoardRecord *shared = board.record;
    if (o.cpu >= 0)
        pinTo(o.cpu, true);
    if (o.floor) {
        const int status = measureFloor(o, board);
        stopBoard(board);
        return status;
    }

    setenv("DEMOPANEL_PORT1", board.device.c_str(), 1);
    chooseQtBackends(); // as the program does
    QApplication app(argc, argv);
    const QByteArray recordFolder = o.record ? QFileInfo(QString::fromLocal8Bit(o.record)).path().toLocal8Bit() : QByteArray();
    const EventCost eventNs = eventCost(o.record ? recordFolder.constData() : nullptr);
    int recordFd = -1;
    if (o.record) {
        QString why;
        recordFd = Recording::createFile(o.record, why);
        if (recordFd < 0) {
            std::fprintf(stderr, "readout_bench: %s\n", why.toLocal8Bit().constData());
            return 2;
        }
    }
    Watched panel(o, recordFd);
    panel.run.load();
    panel.run.show(o.trend != "none" && o.trend != "closed"); // the trend beside the panel once it is framed
    settle(o.trend != "none" ? 2000 : 1000); // the window appears, and the trend beside it
    panel.watchTrend(o);

    const Idle idle = idlePhase(board.control, shared);
    const std::vector<double> quietLag = quietPhase(panel, board.control, shared);
    const Stream stream = streamPhase(panel, o, board.control, shared);
    const Burst burst = burstPhase(panel, board.control, shared);
    printReadout(o, eventNs, panel, idle, quietLag, stream, burst, shared);
    stopBoard(board);
    endProcess(0);
}
