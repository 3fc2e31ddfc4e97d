#pragma once

// Small helpers shared by the benchmarks: a monotonic clock, percentiles, a process's CPU time and
// memory from /proc, and a pseudo-terminal pair.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RawPty.h"

#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace bench {

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

inline double tickedCpuSeconds(pid_t pid);

// Sums a field of /proc/<pid>/task/*/schedstat over the process's threads: 0 is the nanoseconds
// run, 2 the times a thread was put on a CPU (each wake-up from a sleep is one). Returns -1 where
// schedstat is off.
inline double schedstatSum(pid_t pid, int field)
{
    char dirPath[64];
    std::snprintf(dirPath, sizeof dirPath, "/proc/%d/task", int(pid));
    DIR *dir = opendir(dirPath);
    if (!dir)
        return -1;
    double sum = 0;
    bool any = false;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s/schedstat", dirPath, e->d_name);
        if (FILE *f = std::fopen(path, "r")) {
            unsigned long long v[3] = {};
            if (std::fscanf(f, "%llu %llu %llu", &v[0], &v[1], &v[2]) == 3) {
                sum += double(v[field]);
                any = true;
            }
            std::fclose(f);
        }
    }
    closedir(dir);
    return any ? sum : -1;
}

// Times the threads of a process were put on a CPU: its wake-ups, and its preemptions.
inline double timesRun(pid_t pid)
{
    return schedstatSum(pid, 2);
}

// CPU seconds of a process, all its threads, as the scheduler counted them (/proc/<pid>/task/*/
// schedstat, in nanoseconds). The user and system times of /proc/<pid>/stat are sampled at the
// kernel's timer tick, which a program that wakes on a millisecond timer of its own meets in step:
// they can be off by several times for such a program. Falls back to them where schedstat is off.
inline double cpuSeconds(pid_t pid)
{
    const double ns = schedstatSum(pid, 0);
    return ns >= 0 ? ns / 1e9 : tickedCpuSeconds(pid);
}

// User plus system CPU seconds of a process, as sampled at the kernel's timer tick.
inline double tickedCpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char *p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    if (p)
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM").
inline long statusKiB(pid_t pid, const char *field)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0 && line[len] == ':')
            value = std::atol(line + len + 1);
    std::fclose(f);
    return value;
}

struct Pty
{
    int master = -1;
    int slave = -1;
    std::string path;
};

inline Pty openPty()
{
    Pty p;
    char name[128] = {};
    if (openRawPty(&p.master, &p.slave, name, sizeof name, 0) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    p.path = name;
    return p;
}

} // namespace bench
