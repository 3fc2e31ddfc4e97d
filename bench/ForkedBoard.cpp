/*
 * Forks a child that plays the board on a pseudo-terminal's master side, and turns what it
 * recorded into frame rates. The parent sends one command byte over a socket pair; the child runs
 * that phase, fills the shared record and answers. The record has no lock: this exchange alone
 * orders access to it, so it is to be read after the answer. In the idle, quiet and stream phases
 * a second thread reads frames while the first keeps time; the burst does both in one loop.
 */
#include "ForkedBoard.h"

#include "BenchUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Reads until a read brings nothing. A zero byte ends a frame, and the frames of one read share
// its time. With `record` false or the array full, the bytes are still consumed, which keeps
// making room for the program's output.
void drainFrames(int master, BoardRecord *s, bool record)
{
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) {
        const double t = nowMs();
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == 0 && record && s->frames < MaxFrames)
                s->frameMs[s->frames++] = t;
    }
}

// Sleeps until `due` (a nowMs() time).
void sleepUntil(double due)
{
    // The deadline is absolute, so a sleep cut short by a signal resumes without growing. 1500.25
    // ms becomes 1 s and 500250000 ns.
    const long long ns = (long long)(due * 1e6);
    const timespec ts{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Times the frames on a thread of its own while a phase runs, each as it comes, whatever the
// board is writing meanwhile. It sleeps in poll between frames: the board never spins, so it takes
// no CPU time from the program measured beside it.
class FrameTimer
{
public:
    FrameTimer(int master, BoardRecord *s, bool record)
        : thread_([this, master, s, record] {
              while (!stop_.load()) {
                  // The 20 ms limit bounds how long the destructor waits for stop_ to be seen.
                  // After a hang-up poll returns at once, hence the sleep below.
                  pollfd p{master, POLLIN, 0};
                  if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR)))
                      ::usleep(20000); // the program is gone: nothing more to read
                  drainFrames(master, s, record);
              }
          })
    {
    }
    ~FrameTimer()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    // Must stay declared before thread_: members are built in this order, and the thread reads
    // stop_ as soon as it starts.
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

void burst(int master, BoardRecord *s)
{
    std::vector<char> data(BurstBytes);
    for (long i = 0; i < BurstBytes; ++i)
        data[i] = char((i * 7) % 256);
    drainFrames(master, s, false);
    long frames = 0;
    s->burstStart = nowMs();
    long sent = 0;
    double windowStart = s->burstStart;
    s->windows = 0;
    const double until = s->burstStart + 60000;
    char buf[4096];
    while (nowMs() < until) {
        // POLLOUT is asked for only while bytes remain; afterwards a writable master would end
        // each poll at once.
        pollfd p{master, short(POLLIN | (sent < BurstBytes ? POLLOUT : 0)), 0};
        ::poll(&p, 1, 5);
        if (sent < BurstBytes && (p.revents & POLLOUT)) {
            const ssize_t n = ::write(master, data.data() + sent, std::min<long>(4096, BurstBytes - sent));
            if (n > 0 && (sent += n) == BurstBytes)
                s->burstEnd = nowMs();
        }
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            frames += std::count(buf, buf + n, 0);
        // Adding 1000, rather than taking the present time, keeps the windows on a fixed grid. If
        // the last byte goes out at 3.4 s, the window closing at 6 s is the first past 5.4 s and
        // ends the phase.
        if (nowMs() - windowStart >= 1000 && s->windows < MaxWindows) {
            s->framesPerWindow[s->windows++] = frames;
            frames = 0;
            windowStart += 1000;
            if (sent == BurstBytes && nowMs() > s->burstEnd + 2000)
                break;
        }
    }
}

// Waits for a phase's command on `control`, runs the phase, answers 'd'.
[[noreturn]] void board(int master, int control, BoardRecord *s, double seconds, int chunk)
{
    char cmd;
    while (::read(control, &cmd, 1) == 1) {
        drainFrames(master, s, false); // what piled up between phases
        if (cmd == IdlePhase) {
            s->frames = 0;
            FrameTimer frames(master, s, true);
            sleepUntil(nowMs() + seconds * 1000.0 / 3.0);
        } else if (cmd == QuietPhase) {
            s->written = 0;
            FrameTimer frames(master, s, false);
            for (long i = 0; i < QuietBytes; ++i) {
                sleepUntil(nowMs() + QuietGapMs);
                const char b = char(i % 256);
                s->writeMs[i] = nowMs();
                writeAll(master, &b, 1);
                s->written = i + 1;
            }
            sleepUntil(nowMs() + 100);
        } else if (cmd == StreamPhase) {
            s->written = 0;
            s->frames = 0;
            FrameTimer frames(master, s, true);
            const long count = std::min<long>(long(960 * seconds), MaxBytes);
            const double t0 = nowMs() + 5;
            for (long i = 0; i < count; i += chunk) {
                // A chunk is due when its last byte would have crossed the line: with 8 bytes, the
                // first at t0 + 7.29 ms. Counting from t0 keeps one late write from delaying the
                // rest.
                sleepUntil(t0 + double(i + chunk - 1) * ByteMs);
                char bytes[256];
                const long n = std::min<long>(chunk, count - i);
                const double t = nowMs();
                for (long k = 0; k < n; ++k) {
                    bytes[k] = char((i + k) % 256);
                    s->writeMs[i + k] = t;
                }
                writeAll(master, bytes, n);
                s->written = i + n;
            }
        } else if (cmd == BurstPhase) {
            burst(master, s);
        }
        // The phase's FrameTimer has been joined by now, so nothing changes the record after the
        // answer.
        const char done = 'd';
        [[maybe_unused]] ssize_t w = ::write(control, &done, 1);
    }
    // Reached when the parent closes its end. _exit skips the exit handlers and unflushed stdio
    // copied by the fork.
    _exit(0);
}

} // namespace

FrameRate frameRateOf(const BoardRecord *s)
{
    // Frames at 0, 10 and 30 ms give intervals of 10 and 20 and a rate of 2 * 1000 / 30 = 66.7.
    // Under two frames, all figures stay 0.
    FrameRate f;
    std::vector<double> intervals;
    for (long i = 1; i < s->frames; ++i)
        intervals.push_back(s->frameMs[i] - s->frameMs[i - 1]);
    if (s->frames > 1)
        f.perSecond = double(s->frames - 1) * 1000.0 / (s->frameMs[s->frames - 1] - s->frameMs[0]);
    f.p99 = percentile(intervals, 99);
    f.max = percentile(intervals, 100);
    return f;
}

void pinTo(int cpu, bool only)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int count = int(sysconf(_SC_NPROCESSORS_ONLN));
    for (int c = 0; c < count; ++c)
        if ((c == cpu) == only)
            CPU_SET(c, &set);
    // The set is empty when a single-CPU machine is asked to avoid its CPU; the affinity is then
    // left as it was.
    if (CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

ForkedBoard startBoard(double seconds, int chunk, int cpu)
{
    ForkedBoard b;
    // Mapped shared before the fork, so both processes see the same pages; they start zeroed.
    b.record = static_cast<BoardRecord *>(
        mmap(nullptr, sizeof(BoardRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (b.record == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    Pty pty = openPty();
    int control[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, control) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    b.pid = fork();
    if (b.pid == 0) {
        // Without this the child would hold the parent's end open itself and never see it close.
        close(control[0]);
        close(pty.slave);
        if (cpu >= 0)
            pinTo(cpu, false);
        board(pty.master, control[1], b.record, seconds, chunk);
    }
    close(control[1]);
    close(pty.master);
    b.control = control[0];
    b.device = pty.path;
    return b;
}

void stopBoard(ForkedBoard &board)
{
    // The guard matters because kill with -1 signals every process it may. Resetting pid makes a
    // second call harmless, and the record stays mapped for reading.
    if (board.pid > 0) {
        kill(board.pid, SIGKILL);
        waitpid(board.pid, nullptr, 0);
        board.pid = -1;
    }
}

} // namespace bench
