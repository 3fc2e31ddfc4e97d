// The send cycle measured on the real program: the panel (build/demopanel, offscreen platform)
// against a pseudo-terminal read as the board would read it.
//
//   frames_bench [PANEL] [SECONDS]       (defaults: build/demopanel, 30)
//
// Phase 1 reads everything at once; phase 2 reads at a true 9600-baud pace, 960 bytes a second,
// and watches whether bytes pile up between the panel and the board.
#include "BenchUtil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

// Runs the panel twice, each time as a new child process on a pseudo-terminal of its own, and cuts
// the bytes read from the master into frames at their closing zero byte. One function does a whole
// phase: it spawns the panel, reads until the time is up, samples the process's CPU and memory,
// kills it and boils the arrival times down to a Result. The two phases run one after the other,
// so the panels never compete for the machine. Both results are then printed twice, as a table and
// as one JSON line.
extern char **environ;

using namespace bench;

namespace {

struct Result
{
    double startupMs = 0;
    double fps = 0;
    double p50 = 0, p99 = 0, max = 0;
    // Pieces between two zero bytes that are not three bytes long or whose first byte lacks the
    // top bit; a bad piece at the very start is not counted.
    long malformed = 0;
    long frames = 0;
    double cpuPercent = 0;
    // The first two are resident memory at the first good frame and at the end; the peak is the
    // process's high-water mark, so it includes start-up.
    long rssStartKiB = 0, rssEndKiB = 0, peakKiB = 0;
    // Bytes left unread in the pseudo-terminal after a read; both stay 0 in the unpaced phase,
    // which does not sample them.
    long backlogMax = 0, backlogEnd = 0;
};

// Reads frames from the master for `seconds`; paced to 960 bytes a second when `paced`.
Result run(const char *panel, double seconds, bool paced)
{
    Pty pty = openPty();
    // Must come before the spawn: the child gets this process's environment as it stands then.
    setenv("DEMOPANEL_PORT1", pty.path.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = 0;
    char *argv[] = {const_cast<char *>(panel), nullptr};
    const double spawned = nowMs();
    if (posix_spawn(&pid, panel, nullptr, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }

    Result r;
    std::vector<double> frameTimes;
    std::string pending;
    bool synced = false, first = true;
    double start = 0, cpuStart = 0, budget = 0, lastBudget = nowMs();
    // Allows a second for start-up. A panel that takes longer to send its first good frame is
    // measured for less than `seconds`.
    const double end = spawned + 1000.0 * seconds + 1000.0;
    while (nowMs() < end) {
        pollfd p{pty.master, POLLIN, 0};
        ::poll(&p, 1, paced ? 1 : 50);
        const double t = nowMs();
        std::size_t want = 4096;
        if (paced) {
            // 0.96 bytes a millisecond, fractions carried over: 1 ms gives 0.96 and reads nothing,
            // 2 ms give 1.92, which reads one byte and leaves 0.92. The cap of 64 bytes, about 67
            // ms of line time, keeps a long wait from being followed by a large catch-up read.
            budget = std::min(budget + (t - lastBudget) * 0.96, 64.0);
            lastBudget = t;
            want = std::size_t(budget);
            if (want == 0)
                continue;
        }
        char buf[4096];
        const ssize_t n = ::read(pty.master, buf, want);
        if (n <= 0)
            continue;
        budget -= double(n);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != 0) {
                pending.push_back(buf[i]);
                continue;
            }
            // 80 80 80 00 leaves three bytes pending with the top bit set in the first, so it is
            // good; 80 80 00 leaves two and is not.
            const bool good = pending.size() == 3 && (static_cast<unsigned char>(pending[0]) & 0x80);
            // CPU and resident memory count from the first good frame, which keeps the cost of
            // starting up out of the running figures.
            if (first && good) {
                r.startupMs = t - spawned;
                first = false;
                start = t;
                cpuStart = cpuSeconds(pid);
                r.rssStartKiB = statusKiB(pid, "VmRSS");
            }
            if (synced || good) {
                // Frames that arrive in one read share its time, so the gaps between them are 0.
                if (good)
                    frameTimes.push_back(t);
                else
                    ++r.malformed;
            }
            synced = true;
            pending.clear();
        }
        if (!first && t - start > 1000.0 * seconds)
            break;
        if (paced && !first) {
            int queued = 0;
            // On the master this counts what the panel has written and the board has not yet
            // taken.
            ioctl(pty.master, FIONREAD, &queued);
            r.backlogMax = std::max<long>(r.backlogMax, queued);
            r.backlogEnd = queued;
        }
    }
    const double elapsed = nowMs() - start;
    // Percent of one core: 0.45 CPU seconds in 30 s give 1.5.
    r.cpuPercent = 100.0 * (cpuSeconds(pid) - cpuStart) / (elapsed / 1000.0);
    r.rssEndKiB = statusKiB(pid, "VmRSS");
    r.peakKiB = statusKiB(pid, "VmHWM");
    // Only after the samples above, as a killed process has no memory left to report; the wait
    // reaps it before the next phase starts.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(pty.master);
    close(pty.slave);

    std::vector<double> gaps;
    for (std::size_t i = 1; i < frameTimes.size(); ++i)
        gaps.push_back(frameTimes[i] - frameTimes[i - 1]);
    r.frames = long(frameTimes.size());
    // Counts intervals, not frames: 3001 frames over 30 s are 3000 intervals, 100 a second. Fewer
    // than two frames leave it at 0.
    if (frameTimes.size() > 1)
        r.fps = double(frameTimes.size() - 1) * 1000.0 / (frameTimes.back() - frameTimes.front());
    r.p50 = percentile(gaps, 50);
    r.p99 = percentile(gaps, 99);
    r.max = percentile(gaps, 100);
    return r;
}

// The column widths must match those of the heading row in main.
void print(const char *name, const Result &r)
{
    std::printf("%-22s %9.1f %8.3f %7.2f %7.2f %7.2f %9ld %6.2f %8ld %8ld %8ld %8ld %8ld\n", name, r.startupMs, r.fps,
                r.p50, r.p99, r.max, r.malformed, r.cpuPercent, r.rssStartKiB, r.rssEndKiB, r.peakKiB, r.backlogMax,
                r.backlogEnd);
}

// Writes one named member without the enclosing braces, which main supplies along with the comma
// between the two.
void json(const char *name, const Result &r)
{
    std::printf("\"%s\":{\"startup_ms\":%.1f,\"frames\":%ld,\"fps\":%.3f,\"interval_p50_ms\":%.2f,"
                "\"interval_p99_ms\":%.2f,\"interval_max_ms\":%.2f,\"malformed\":%ld,\"cpu_percent\":%.2f,"
                "\"rss_start_kib\":%ld,\"rss_end_kib\":%ld,\"rss_peak_kib\":%ld,\"backlog_max_bytes\":%ld,"
                "\"backlog_end_bytes\":%ld}",
                name, r.startupMs, r.frames, r.fps, r.p50, r.p99, r.max, r.malformed, r.cpuPercent, r.rssStartKiB,
                r.rssEndKiB, r.peakKiB, r.backlogMax, r.backlogEnd);
}

} // namespace

int main(int argc, char **argv)
{
    const char *panel = argc > 1 ? argv[1] : "build/demopanel";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 30.0;
    const Result free = run(panel, seconds, false);
    const Result paced = run(panel, seconds, true);

    std::printf("send cycle, %.0f s a phase\n", seconds);
    std::printf("%-22s %9s %8s %7s %7s %7s %9s %6s %8s %8s %8s %8s %8s\n", "phase", "start ms", "fps", "p50 ms",
                "p99 ms", "max ms", "malformed", "cpu %", "rss0 KiB", "rss1 KiB", "peak KiB", "backlog", "end");
    print("board reads at once", free);
    print("board at 9600 baud", paced);
    std::printf("{\"bench\":\"frames\",\"seconds\":%.0f,", seconds);
    json("free", free);
    std::printf(",");
    json("paced_9600", paced);
    std::printf("}\n");
    return 0;
}
