// emuboard: the board's firmware on an emulated ATmega328P at 16 MHz, its serial line on a
// pseudo-terminal that the panel opens with --port, kept at the pace of the wall clock.
//
//   emuboard FIRMWARE.elf [--seconds S] [--drive FPS] [--unpaced]
//
// Prints the pseudo-terminal's path (the first line), then a line for every change of the
// outputs, each with the emulated and the wall time:
//   pins emu_us=E wall_us=W after_us=A leds=L7..L1 duty1=D duty2=D
// (after_us: since the stop bit of the last frame's terminating 0). Reads commands, a line each:
//   a0 MILLIVOLTS        the voltage on A0
//   inject HEX...        bytes put on the line between two frames
//   state                prints: state emu_us= wall_us= leds= duty1= duty2= good= malformed= lost=
//                        frames= overruns= resets= baud= ratio=
//                        (good, malformed, lost: as the firmware counted them, from its memory;
//                        frames: the terminating 0s the line carried to it)
//   quit                 (or the end of the input)
// --drive FPS feeds the line its own frames, each different, instead of a pseudo-terminal;
// --seconds ends the run after S seconds (emulated when --unpaced) with a summary line:
//   summary emu_s= wall_s= ratio= cpu_s= fps= good= malformed= lost= overruns= latency_us_median=
//   latency_us_max= changes=
// Messages of the emulator go to standard error; only these lines go to standard output.
#include "Chip.h"
#include "Line.h"
#include "RawPty.h"

extern "C" {
#include <sim_cycle_timers.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

std::int64_t wallNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// CPU time this process has had, as the scheduler counts it.
double cpuSeconds()
{
    std::ifstream f("/proc/self/schedstat");
    double ns = 0;
    f >> ns;
    return ns / 1e9;
}

std::string ledBits(std::uint8_t leds)
{
    std::string s;
    for (int i = 6; i >= 0; --i)
        s += (leds >> i) & 1 ? '1' : '0';
    return s;
}

struct Options
{
    std::string elf;
    double seconds = 0;
    int driveFps = 0;
    bool unpaced = false;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--unpaced")
            o.unpaced = true;
        else if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--drive" && i + 1 < argc)
            o.driveFps = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && o.elf.empty())
            o.elf = a;
        else
            return false;
    }
    return !o.elf.empty() && o.seconds >= 0 && o.driveFps >= 0 && o.driveFps <= 240;
}

// Frames of its own for --drive: each one lights another LED pattern and moves both levels.
struct Driver
{
    Line *line;
    std::uint64_t period;
    std::uint32_t n = 0;

    static avr_cycle_count_t tick(avr_t *, avr_cycle_count_t when, void *self)
    {
        Driver &d = *static_cast<Driver *>(self);
        const std::uint8_t frame[4] = {std::uint8_t(0x80 | (d.n & 0x7F)), std::uint8_t(1 + d.n % 255),
                                       std::uint8_t(255 - d.n % 255), 0};
        ++d.n;
        d.line->send(frame, sizeof frame);
        return when + d.period;
    }
};

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt)) {
        std::fprintf(stderr, "usage: emuboard FIRMWARE.elf [--seconds S] [--drive FPS (1 to 240)] [--unpaced]\n");
        return 2;
    }
    // Our lines keep standard output; whatever else is printed goes to standard error.
    FILE *out = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Chip> chipHolder;
    try {
        chipHolder = std::make_unique<Chip>(opt.elf);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "emuboard: %s\n", e.what());
        return 1;
    }
    Chip &chip = *chipHolder;

    int master = -1, slave = -1;
    if (!opt.driveFps) {
        // The slave is held open, so the pair lives while no panel has it.
        char name[128] = {};
        if (openRawPty(&master, &slave, name, sizeof name, B9600) != 0) {
            std::fprintf(stderr, "emuboard: cannot create a pseudo-terminal pair: %s\n", std::strerror(errno));
            return 1;
        }
        std::fprintf(out, "%s\n", name);
        std::fflush(out);
    }

    std::uint64_t unsent = 0;
    Line line(chip, [&](std::uint8_t b) {
        if (master >= 0 && ::write(master, &b, 1) != 1)
            ++unsent;
    });
    Driver driver{&line, Chip::Hz / std::uint64_t(std::max(1, opt.driveFps))};
    if (opt.driveFps)
        avr_cycle_timer_register(chip.avr(), driver.period, Driver::tick, &driver);

    const std::uint64_t startCycle = chip.cycle();
    const std::int64_t startWall = wallNs();
    const double startCpu = cpuSeconds();
    const auto emuUs = [&](std::uint64_t c) { return double(c - startCycle) * 1e6 / Chip::Hz; };
    const auto wallUs = [] { return double(wallNs()) / 1000.0; };

    OutputRegisters shown = chip.outputs();
    std::vector<double> latencies;
    std::uint64_t latencyFrom = 0; // the terminator whose effect is not measured yet
    std::uint64_t changes = 0;
    const std::uint64_t slice = Chip::Hz / 1000; // 1 ms of the chip between looks at the world
    std::string input;
    bool inputOpen = true;
    bool quit = false;

    const auto outputsLine = [&](const char *what, std::uint64_t at) {
        const OutputRegisters r = chip.outputs();
        std::fprintf(out, "%s emu_us=%.0f wall_us=%.0f", what, emuUs(at), wallUs());
        if (line.lastTerminatorEnd())
            std::fprintf(out, " after_us=%.0f", double(at - line.lastTerminatorEnd()) * 1e6 / Chip::Hz);
        std::fprintf(out, " leds=%s duty1=%.4f duty2=%.4f", ledBits(r.leds()).c_str(), r.duty1(), r.duty2());
    };

    while (!quit && !stopRequested) {
        // The chip's next millisecond; the first change of the outputs in it is what counts.
        const std::uint64_t end = chip.cycle() + slice;
        std::uint64_t changedAt = 0;
        while (chip.cycle() < end) {
            if (!chip.step()) {
                std::fprintf(stderr, "emuboard: the emulated chip stopped (crashed) at cycle %llu\n",
                             (unsigned long long)chip.cycle());
                return 1;
            }
            if (!changedAt && !(chip.outputs() == shown))
                changedAt = chip.cycle();
        }
        line.deliverDue();
        if (changedAt) {
            const OutputRegisters now = chip.outputs();
            if (!(now.leds() == shown.leds() && now.duty1() == shown.duty1() && now.duty2() == shown.duty2())) {
                ++changes;
                if (line.lastTerminatorEnd() != latencyFrom && changedAt >= line.lastTerminatorEnd()) {
                    latencies.push_back(double(changedAt - line.lastTerminatorEnd()) * 1e6 / Chip::Hz);
                    latencyFrom = line.lastTerminatorEnd();
                }
                outputsLine("pins", changedAt);
                std::fprintf(out, "\n");
                std::fflush(out);
            }
            shown = now;
        }

        const double emuS = double(chip.cycle() - startCycle) / Chip::Hz;
        const double wallS = double(wallNs() - startWall) / 1e9;
        if (opt.seconds > 0 && (opt.unpaced ? emuS : wallS) >= opt.seconds)
            break;

        // Wait for the wall clock to catch up with the chip, serving the terminal and the input.
        std::int64_t aheadNs = opt.unpaced ? 0 : std::int64_t((emuS - wallS) * 1e9);
        if (aheadNs < 0)
            aheadNs = 0;
        pollfd fds[2];
        nfds_t nfds = 0;
        int masterAt = -1, inputAt = -1;
        if (master >= 0) {
            masterAt = int(nfds);
            fds[nfds++] = {master, POLLIN, 0};
        }
        if (inputOpen) {
            inputAt = int(nfds);
            fds[nfds++] = {STDIN_FILENO, POLLIN, 0};
        }
        const timespec timeout{aheadNs / 1000000000, aheadNs % 1000000000};
        if (::ppoll(fds, nfds, &timeout, nullptr) <= 0)
            continue;
        if (masterAt >= 0 && (fds[masterAt].revents & POLLIN)) {
            std::uint8_t buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                line.send(buf, std::size_t(n));
        }
        if (inputAt >= 0 && (fds[inputAt].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                inputOpen = false;
                if (!opt.seconds)
                    quit = true;
                continue;
            }
            input.append(buf, std::size_t(n));
            if (input.size() > 4096)
                input.clear(); // a line that never ends is no command
            std::size_t eol;
            while ((eol = input.find('\n')) != std::string::npos) {
                std::istringstream cmd(input.substr(0, eol));
                input.erase(0, eol + 1);
                std::string word;
                cmd >> word;
                if (word == "a0") {
                    int mv = -1;
                    if (cmd >> mv && mv >= 0 && mv <= 5000)
                        chip.setA0(mv);
                    else
                        std::fprintf(stderr, "emuboard: a0 takes millivolts from 0 to 5000\n");
                } else if (word == "inject") {
                    std::vector<std::uint8_t> bytes;
                    unsigned v;
                    while (cmd >> std::hex >> v)
                        bytes.push_back(std::uint8_t(v));
                    line.injectBetweenFrames(std::move(bytes));
                } else if (word == "state") {
                    const FirmwareCounters c = chip.counters().value_or(FirmwareCounters{});
                    outputsLine("state", chip.cycle());
                    std::fprintf(out, " good=%u malformed=%u lost=%u frames=%llu overruns=%llu resets=%d baud=%.1f ratio=%.4f\n",
                                 c.good, c.malformed, c.lost, (unsigned long long)line.terminators(),
                                 (unsigned long long)line.overruns(), chip.resets(),
                                 chip.baud(), emuS / std::max(1e-9, wallS));
                    std::fflush(out);
                } else if (word == "quit") {
                    quit = true;
                } else if (!word.empty()) {
                    std::fprintf(stderr, "emuboard: unknown command: %s\n", word.c_str());
                }
            }
        }
    }

    if (opt.seconds > 0) {
        const double emuS = double(chip.cycle() - startCycle) / Chip::Hz;
        const double wallS = double(wallNs() - startWall) / 1e9;
        const FirmwareCounters c = chip.counters().value_or(FirmwareCounters{});
        std::sort(latencies.begin(), latencies.end());
        const double median = latencies.empty() ? std::nan("") : latencies[latencies.size() / 2];
        const double max = latencies.empty() ? std::nan("") : latencies.back();
        std::fprintf(out,
                     "summary emu_s=%.3f wall_s=%.3f ratio=%.4f cpu_s=%.3f fps=%.2f good=%u malformed=%u lost=%u "
                     "overruns=%llu latency_us_median=%.1f latency_us_max=%.1f changes=%llu\n",
                     emuS, wallS, emuS / wallS, cpuSeconds() - startCpu, c.good / emuS, c.good, c.malformed, c.lost,
                     (unsigned long long)line.overruns(), median, max, (unsigned long long)changes);
        std::fflush(out);
    }
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
    return 0;
}
