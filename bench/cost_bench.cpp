// What every run of the panel costs, beside the least Qt panel, measured the same way for each
// program: each is a process of its own on a pseudo-terminal whose other side this bench holds as
// the board, reading the frames and writing AN0 readings.
//
//   cost_bench BUILD_DIR [SECONDS] [ROUNDS] [PANEL...]      (defaults: build, 10, 3)
//
// The programs: the panel (BUILD_DIR/demopanel --port DEVICE, its trend closed), the least Qt panel
// (bench/least_panel), the toolkit's floor (bench/qt_floor, each byte read as it comes) and the C
// floor (bench/floor_io, likewise), all on the offscreen platform; and each PANEL, another build of
// the panel measured in the same rounds, for a before and after. Each round runs every program
// once, one after the other, in an order that turns with the round, so that none always runs first
// on a machine whose speed wanders; a figure over the least panel is taken within each round, and
// the median of the rounds is printed.
//
// Start-up (rounds of their own, more of them, as they are short): from the spawn to the first
// whole, well-formed frame at the board. Then, in each round, per program:
//   rest        SECONDS with nothing arriving: CPU, wake-ups, frames; memory (RSS) at its start
//   1 a write   SECONDS at the line's 960 bytes a second, one byte a write
//   8 a write   SECONDS at 960 bytes a second, 8 bytes a write
//   ten minutes (the panel and the least panel) ten minutes of readings at 960 a second, 576 000
//               bytes and a tenth more, written 32 times faster than the line (16 bytes every
//               half millisecond); then memory. The panel's trend history codes a reading's time
//               by its step from the reading before, so what a reading takes depends a little on
//               their spacing: as this phase brings them (about 160 a read, a few us apart) about
//               1.6 bytes, against 1.8 for ten real minutes at the line's rate (history_bench),
//               some 0.1 MiB less at the cap; the tenth more makes sure the history is at its cap,
//               as a run of ten minutes or more leaves it.
// CPU is the time the scheduler counted the process running (/proc/PID/task/*/schedstat), wake-ups
// the times its threads were put on a CPU. It prints the figures and one JSON line a program.
#include "BenchUtil.h"
#include "Figures.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace bench;

namespace {

constexpr double LineBytesPerSecond = 960;
constexpr long TenMinutesOfReadings = 600 * 960;
constexpr double TenMinutesSpeedUp = 32;
constexpr int StartupRounds = 9;
constexpr double SettleMs = 1000; // after the first frame: the window shown, its first paint done

struct Program
{
    std::string name;  // as the tables call it
    std::string path;
    bool panelArgs;    // --port DEVICE; else DEVICE [each]
    bool each;         // the floors' read mode
    bool tenMinutes;   // runs the ten-minute phase
};

// The pseudo-terminal's master as the board: counts the frames and finds the first good one.
class Board
{
public:
    Board()
    {
        pty_ = openPty();
    }
    ~Board()
    {
        ::close(pty_.master);
        ::close(pty_.slave);
    }
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    const std::string &device() const { return pty_.path; }
    long frames() const { return frames_; }
    double firstFrameMs() const { return firstFrameMs_; }

    // Reads and writes until `untilMs` (a nowMs() time): `rate` bytes a second in writes of
    // `chunk` bytes (none when rate is 0), the frames read as they come. Returns early, true, once
    // the first good frame came when `untilFirstFrame`.
    bool pump(double untilMs, double rate = 0, int chunk = 1, bool untilFirstFrame = false)
    {
        const double start = nowMs();
        long written = 0;
        for (;;) {
            const double now = nowMs();
            if (now >= untilMs)
                return false;
            double due = untilMs;
            if (rate > 0) {
                const double next = start + 1000.0 * double(written + chunk) / rate;
                if (next <= now) {
                    char bytes[256];
                    for (int k = 0; k < chunk; ++k)
                        bytes[k] = char(value_++);
                    writeAll(bytes, chunk);
                    written += chunk;
                    continue;
                }
                due = std::min(due, next);
            }
            pollfd p{pty_.master, POLLIN, 0};
            const double wait = due - now;
            if (wait >= 1.0)
                ::poll(&p, 1, int(wait));
            else if (wait > 0)
                ppollFor(p, wait);
            if (readFrames() && untilFirstFrame)
                return true;
        }
    }

private:
    // Waits a fraction of a millisecond for the master to be readable.
    static void ppollFor(pollfd &p, double ms)
    {
        const timespec t{0, long(ms * 1e6)};
        ::ppoll(&p, 1, &t, nullptr);
    }

    void writeAll(const char *data, int n)
    {
        while (n > 0) {
            const ssize_t w = ::write(pty_.master, data, size_t(n));
            if (w > 0) {
                data += w;
                n -= int(w);
            } else if (w < 0 && errno == EAGAIN) {
                readFrames(); // the program reads nothing while the master's side is full of frames
                pollfd p{pty_.master, POLLOUT, 0};
                ::poll(&p, 1, 5);
            } else if (w < 0) {
                return;
            }
        }
    }

    // True when the first good frame came in this read.
    bool readFrames()
    {
        char buf[4096];
        bool first = false;
        ssize_t n;
        while ((n = ::read(pty_.master, buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != 0) {
                    if (pending_ < 8)
                        ++pending_;
                    firstByte_ = pending_ == 1 ? static_cast<unsigned char>(buf[i]) : firstByte_;
                    continue;
                }
                const bool good = pending_ == 3 && (firstByte_ & 0x80);
                if (good && firstFrameMs_ < 0) {
                    firstFrameMs_ = nowMs();
                    first = true;
                }
                frames_ += good;
                pending_ = 0;
            }
        }
        return first;
    }

    Pty pty_;
    int pending_ = 0; // bytes of the frame so far
    unsigned char firstByte_ = 0;
    long frames_ = 0;
    double firstFrameMs_ = -1;
    unsigned char value_ = 0;
};

pid_t spawn(const Program &p, const std::string &device)
{
    std::vector<std::string> args{p.path};
    if (p.panelArgs) {
        args.push_back("--port");
        args.push_back(device);
    } else {
        args.push_back(device);
        if (p.each)
            args.push_back("each");
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, p.path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cost_bench: cannot start %s\n", p.path.c_str());
        std::exit(1);
    }
    return pid;
}

// Asks the program to end (the panel closes its port and its lock file goes), then makes sure.
void end(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Spawn to the first good frame, in milliseconds; -1 when none came within 10 s.
double startup(const Program &p)
{
    Board board;
    const double t0 = nowMs();
    const pid_t pid = spawn(p, board.device());
    board.pump(t0 + 10000, 0, 1, true);
    end(pid);
    return board.firstFrameMs() < 0 ? -1 : board.firstFrameMs() - t0;
}

struct Phase
{
    double cpuPercent = 0, wakeUps = 0, fps = 0;
};

Phase measure(Board &board, pid_t pid, double seconds, double rate, int chunk)
{
    const double c0 = cpuSeconds(pid), r0 = timesRun(pid);
    const long f0 = board.frames();
    const double t0 = nowMs();
    board.pump(t0 + 1000.0 * seconds, rate, chunk);
    const double s = (nowMs() - t0) / 1000.0;
    return {100.0 * (cpuSeconds(pid) - c0) / s, (timesRun(pid) - r0) / s, double(board.frames() - f0) / s};
}

struct Round
{
    Phase rest, one, eight;
    long rssRestKiB = 0, rssStreamedKiB = 0, rssTenMinutesKiB = 0;
    bool ran = false;
};

Round run(const Program &p, double seconds)
{
    Round r;
    Board board;
    const pid_t pid = spawn(p, board.device());
    if (!board.pump(nowMs() + 10000, 0, 1, true)) {
        std::fprintf(stderr, "cost_bench: %s sent no frame in 10 s\n", p.name.c_str());
        end(pid);
        return r;
    }
    board.pump(nowMs() + SettleMs);
    r.rssRestKiB = statusKiB(pid, "VmRSS");
    r.rest = measure(board, pid, seconds, 0, 1);
    r.one = measure(board, pid, seconds, LineBytesPerSecond, 1);
    r.eight = measure(board, pid, seconds, LineBytesPerSecond, 8);
    board.pump(nowMs() + 200);
    r.rssStreamedKiB = statusKiB(pid, "VmRSS");
    if (p.tenMinutes) {
        const long bytes = TenMinutesOfReadings + TenMinutesOfReadings / 10;
        const double rate = LineBytesPerSecond * TenMinutesSpeedUp;
        board.pump(nowMs() + 1000.0 * double(bytes) / rate, rate, 16);
        board.pump(nowMs() + 500);
        r.rssTenMinutesKiB = statusKiB(pid, "VmRSS");
    }
    int status = 0;
    r.ran = ::waitpid(pid, &status, WNOHANG) == 0; // still running: its figures are of the phases
    if (!r.ran)
        std::fprintf(stderr, "cost_bench: %s ended before the phases did (status %d)\n", p.name.c_str(), status);
    end(pid);
    return r;
}

double median(std::vector<double> v)
{
    return percentile(std::move(v), 50);
}

std::string joined(const std::vector<double> &v, int decimals)
{
    std::string s;
    for (double x : v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
        s += (s.empty() ? "" : " ; ") + std::string(buf);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string build = argc > 1 ? argv[1] : "build";
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The panel's settings file in a folder of the bench's own: made by the first run, read by the
    // others, as a user's runs read theirs.
    char config[] = "/tmp/cost_bench.XXXXXX";
    if (!::mkdtemp(config)) {
        std::perror("cost_bench: mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", config, 1);
    std::vector<Program> programs{
        {"panel", build + "/demopanel", true, false, true},
        {"least Qt panel", build + "/bench/least_panel", false, false, true},
        {"qt_floor", build + "/bench/qt_floor", false, true, false},
        {"floor_io", build + "/bench/floor_io", false, true, false},
    };
    for (int i = 4; i < argc; ++i)
        programs.push_back({std::string("panel ") + argv[i], argv[i], true, false, true});
    const std::size_t n = programs.size();

    std::vector<std::vector<double>> startups(n);
    for (int r = 0; r < StartupRounds; ++r)
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + std::size_t(r)) % n;
            startups[i].push_back(startup(programs[i]));
        }

    std::vector<std::vector<Round>> results(n, std::vector<Round>(std::size_t(rounds)));
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + std::size_t(r)) % n;
            results[i][std::size_t(r)] = run(programs[i], seconds);
        }

    // Figures of every program, and over the least panel's of the same round.
    const std::size_t least = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const Program &p = programs[i];
        std::map<std::string, std::vector<double>> v;
        for (int r = 0; r < rounds; ++r) {
            const Round &a = results[i][std::size_t(r)], &b = results[least][std::size_t(r)];
            if (!a.ran || !b.ran)
                continue;
            v["rest"].push_back(a.rest.cpuPercent);
            v["one"].push_back(a.one.cpuPercent);
            v["eight"].push_back(a.eight.cpuPercent);
            v["restOver"].push_back(a.rest.cpuPercent / b.rest.cpuPercent);
            v["oneOver"].push_back(a.one.cpuPercent / b.one.cpuPercent);
            v["eightOver"].push_back(a.eight.cpuPercent / b.eight.cpuPercent);
            v["restWake"].push_back(a.rest.wakeUps);
            v["oneWake"].push_back(a.one.wakeUps);
            v["eightWake"].push_back(a.eight.wakeUps);
            v["restFps"].push_back(a.rest.fps);
            v["rss"].push_back(double(a.rssRestKiB));
            v["rssOver"].push_back(double(a.rssRestKiB - b.rssRestKiB) / 1024.0);
            v["rssStreamed"].push_back(double(a.rssStreamedKiB));
            if (p.tenMinutes) {
                v["rssTen"].push_back(double(a.rssTenMinutesKiB));
                v["rssTenOver"].push_back(double(a.rssTenMinutesKiB - b.rssTenMinutesKiB) / 1024.0);
            }
        }
        std::vector<double> startOver;
        for (int r = 0; r < StartupRounds; ++r)
            startOver.push_back(startups[i][std::size_t(r)] - startups[least][std::size_t(r)]);

        Figures f("cost");
        f.text("program", "program", p.name);
        f.number("seconds", "seconds a phase", seconds, 0, "s");
        f.count("rounds", "rounds", rounds);
        f.number("startup_ms", "start-up to the first frame, median", median(startups[i]), 1, "ms");
        f.text("startup_runs", "start-up, every run", joined(startups[i], 1));
        f.number("startup_over_least_ms", "start-up, over the least panel's (median of the rounds' differences)", median(startOver), 1, "ms");
        f.number("rss_rest_mib", "memory at rest (RSS)", median(v["rss"]) / 1024.0, 2, "MiB");
        f.number("rss_rest_over_least_mib", "memory at rest, over the least panel's", median(v["rssOver"]), 2, "MiB");
        f.number("rss_streamed_mib", "memory after the streams", median(v["rssStreamed"]) / 1024.0, 2, "MiB");
        if (p.tenMinutes) {
            f.number("rss_ten_minutes_mib", "memory after ten minutes of readings", median(v["rssTen"]) / 1024.0, 2, "MiB");
            f.number("rss_ten_minutes_over_least_mib", "memory after ten minutes of readings, over the least panel's", median(v["rssTenOver"]), 2, "MiB");
        }
        f.number("rest_cpu_percent", "at rest: CPU", median(v["rest"]), 2, "%");
        f.number("rest_cpu_over_least", "at rest: CPU over the least panel's", median(v["restOver"]), 2, "x");
        f.text("rest_cpu_over_least_runs", "at rest: CPU over the least panel's, every round", joined(v["restOver"], 2));
        f.number("rest_wakeups_per_s", "at rest: wake-ups a second", median(v["restWake"]), 0);
        f.number("rest_fps", "at rest: frames a second", median(v["restFps"]), 1);
        f.number("one_cpu_percent", "1 byte a write: CPU", median(v["one"]), 2, "%");
        f.number("one_cpu_over_least", "1 byte a write: CPU over the least panel's", median(v["oneOver"]), 2, "x");
        f.number("one_wakeups_per_s", "1 byte a write: wake-ups a second", median(v["oneWake"]), 0);
        f.number("eight_cpu_percent", "8 bytes a write: CPU", median(v["eight"]), 2, "%");
        f.number("eight_cpu_over_least", "8 bytes a write: CPU over the least panel's", median(v["eightOver"]), 2, "x");
        f.number("eight_wakeups_per_s", "8 bytes a write: wake-ups a second", median(v["eightWake"]), 0);
        const std::string title = p.name + " (" + p.path + "), " + std::to_string(rounds) + " rounds of " +
                                  std::to_string(int(seconds)) + " s phases, " + std::to_string(StartupRounds) +
                                  " start-ups; medians";
        f.print(title.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    return 0;
}
