// The trend window's cost to the frames: the real panel and its trend window, maximised on the X
// server's screen (run it under scripts/with-x, WITH_X_SCREEN=WxH for the screen's size), against
// a forked board process (ForkedBoard) that sends AN0 readings at the line's 960 a second and
// counts the panel's frames. With --trend none the same panel runs without a trend: the reference
// the trend's figures are set beside. The figures are printed as text and as one JSON line
// (Figures).
//
//   trend_bench [--seconds S] [--trend none|open] [--span 1s|10s|60s|10min] [--size WxH] [--label TEXT]
//
// --size gives the trend window that size instead of maximising it, larger than the screen too.
// What it measures while the readings stream: frames a second and their interval as the board
// read them; how long the GUI thread was busy with the trend at a stretch (each event the trend
// window or a widget in it is sent, its repaints with their flush to the X server among them, and
// each event of the run the trend takes), the longest and the 99th percentile, and its share of
// the phase; the trend's repaints a second; the CPU of the panel and of the X server beside it.
// --label names the code measured (the run-all table's "before" and "after").
#include "BenchUtil.h"
#include "Figures.h"
#include "ForkedBoard.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "ProcessEnd.h"
#include "QtBackends.h"
#include "Trend.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstring>
#include <dirent.h>

using namespace bench;

namespace {

struct Options
{
    double seconds = 20;
    bool trend = true;
    int span = 1;
    QSize size; // maximised when not valid
    std::string label = "this build";
};

Options parse(int argc, char **argv)
{
    Options o;
    const char *spans[] = {"1s", "10s", "60s", "10min"};
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds")
            o.seconds = std::atof(argv[++i]);
        else if (a == "--trend")
            o.trend = std::strcmp(argv[++i], "none") != 0;
        else if (a == "--label")
            o.label = argv[++i];
        else if (a == "--size") {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2)
                o.size = QSize(w, h);
        }
        else if (a == "--span") {
            const char *s = argv[++i];
            for (int k = 0; k < 4; ++k)
                if (std::strcmp(s, spans[k]) == 0)
                    o.span = k;
        }
    }
    return o;
}

// Times the GUI thread's stretches of work for the trend: every event sent to the trend window or
// a widget in it (an event within one of them is part of it), from outside the event loop.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    QWidget *trendWindow = nullptr;
    QWidget *plot = nullptr;
    bool timing = false;
    std::vector<double> busyMs; // each stretch, while timing
    long plotPaints = 0;        // while timing

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (timing && receiver == plot && event->type() == QEvent::Paint)
            ++plotPaints;
        if (!timing || inTrend_ || !isTrend(receiver))
            return QApplication::notify(receiver, event);
        inTrend_ = true;
        const double t0 = nowMs();
        struct Leave
        {
            bool &flag;
            ~Leave() { flag = false; }
        } leave{inTrend_};
        const bool done = QApplication::notify(receiver, event);
        add(nowMs() - t0);
        return done;
    }

    void add(double ms)
    {
        if (busyMs.size() < busyMs.capacity())
            busyMs.push_back(ms);
    }

private:
    bool isTrend(QObject *receiver) const
    {
        return trendWindow && receiver->isWidgetType() && static_cast<QWidget *>(receiver)->window() == trendWindow;
    }

    bool inTrend_ = false;
};

// The X server that scripts/with-x started beside this program (another child of the same shell),
// or 0.
pid_t xServerBeside()
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (const dirent *e = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        char path[64], line[512] = {};
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        FILE *f = std::fopen(path, "r");
        if (!f)
            continue;
        const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        const char *open = std::strchr(line, '('), *close = std::strrchr(line, ')'); // "pid (name) state ppid ..."
        int ppid = 0;
        if (open && close > open && std::string(open + 1, close) == "Xvfb" && std::sscanf(close + 2, "%*c %d", &ppid) == 1
            && ppid == getppid()) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// Sends the board a phase and runs the event loop until it is done.
void runPhase(int control, char phase)
{
    [[maybe_unused]] ssize_t n = ::write(control, &phase, 1);
    QEventLoop loop;
    QSocketNotifier notifier(control, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char c;
        [[maybe_unused]] ssize_t r = ::read(control, &c, 1);
        notifier.setEnabled(false);
        loop.quit();
    });
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    ForkedBoard board = startBoard(o.seconds, 1, -1);
    setenv("DEMOPANEL_PORT1", board.device.c_str(), 1);
    chooseQtBackends(); // as the program does
    TimedApplication app(argc, argv);
    app.busyMs.reserve(std::size_t(o.seconds * 2000) + 1000);

    const auto settle = [](int ms) { // the event loop runs meanwhile
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    MainFrm w;
    // The time each event of the run spends in the trend's hands: a slot connected before the
    // trend's and one after it.
    double takeFrom = 0;
    QObject::connect(w.events(), &PanelEvents::happened, [&] { takeFrom = nowMs(); });
    Trend *trend = o.trend ? new Trend(&w, w.events()) : nullptr; // the panel's child, as in the program
    QObject::connect(w.events(), &PanelEvents::happened, [&] {
        if (app.timing && trend)
            app.add(nowMs() - takeFrom);
    });
    w.load();
    w.showCentred();
    QSize plotSize;
    if (trend) {
        trend->open(); // beside the panel once the window manager has framed it
        for (int waited = 0; waited < 20 && !(trend->window() && trend->window()->isVisible()); ++waited)
            settle(500);
        if (!trend->window()) {
            std::fprintf(stderr, "trend_bench: the trend window did not open in 10 s\n");
            return 1;
        }
        trend->window()->setSpan(o.span);
        if (o.size.isValid())
            trend->window()->resize(o.size);
        else
            trend->window()->showMaximized();
        settle(1500);
        plotSize = trend->window()->plot()->size();
        app.trendWindow = trend->window();
        app.plot = trend->window()->plot();
    } else {
        settle(1500);
    }

    const pid_t xServer = xServerBeside();
    const double x0 = xServer ? cpuSeconds(xServer) : 0, c0 = cpuSeconds(getpid()), t0 = nowMs();
    app.timing = true;
    runPhase(board.control, StreamPhase);
    app.timing = false;
    const double phaseMs = nowMs() - t0;
    const double cpu = 100.0 * (cpuSeconds(getpid()) - c0) / (phaseMs / 1000.0);
    const double xCpu = xServer ? 100.0 * (cpuSeconds(xServer) - x0) / (phaseMs / 1000.0) : -1;
    const FrameRate frames = frameRateOf(board.record);
    double busy = 0;
    for (double ms : app.busyMs)
        busy += ms;

    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    const std::string screenText = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    Figures f("trend");
    f.text("code", "code", o.label);
    f.text("screen", "screen", screenText);
    f.text("trend", "trend", !o.trend ? "none" : o.size.isValid() ? "open" : "open, maximised");
    f.number("seconds", "stream phase", o.seconds, 0, "s");
    if (trend) {
        f.text("span", "span", TrendSpans[std::size_t(o.span)].name);
        f.text("plot", "plot", std::to_string(plotSize.width()) + "x" + std::to_string(plotSize.height()));
    }
    f.count("written", "readings written", board.record->written);
    f.number("stream_fps", "frames a second, as the board counted them", frames.perSecond);
    f.number("frame_interval_p99_ms", "frame interval p99", frames.p99, 2, "ms");
    f.number("frame_interval_max_ms", "frame interval max", frames.max, 2, "ms");
    if (trend) {
        f.number("trend_busy_max_ms", "GUI thread busy with the trend at a stretch, longest", percentile(app.busyMs, 100), 2, "ms");
        f.number("trend_busy_p99_ms", "GUI thread busy with the trend at a stretch, p99", percentile(app.busyMs, 99), 3, "ms");
        f.number("trend_busy_percent", "GUI thread busy with the trend, share of the phase", 100.0 * busy / phaseMs, 2, "%");
        f.number("trend_paints_per_s", "trend: plot repaints a second", double(app.plotPaints) * 1000.0 / phaseMs, 1);
    }
    f.number("cpu_percent", "CPU of the panel", cpu, 2, "%");
    if (xServer)
        f.number("x_server_cpu_percent", "CPU of the X server", xCpu, 2, "%");
    const std::string title = "trend (" + o.label + ", " + (!o.trend ? "no trend" : o.size.isValid() ? "trend " + std::to_string(o.size.width()) + "x" + std::to_string(o.size.height()) : "trend maximised") + ", screen " + screenText + "), " +
                              std::to_string(int(o.seconds)) + " s at 960 readings a second";
    f.print(title.c_str());
    stopBoard(board);
    endProcess(0);
}
