// The Windows side of the seam (win32/) against a real COM port: run by run-wine-test under Wine
// with COM1 on a Linux pseudo-terminal whose far side ("the peer") answers requests on standard
// input (the line settings as Linux sees them, the frames that arrived, bytes sent back, the plug
// pulled); on Windows it runs against a real port, and the rows that need the far side are
// skipped.
//
//   tst_win32_line [--peer] [--port COM1] [--not-serial COM2] [--plain-file COM3] [--absent COM250] [--seconds 3]
//   tst_win32_line --peer --wakeups SECONDS
//
// --wakeups compares, and does nothing else, the two ways the panel could learn that bytes wait on
// a quiet line: an overlapped WaitCommEvent on EV_RXCHAR, and a look at the driver's queue every
// 5 ms on the exact timer. Each runs for SECONDS with the far side sending ten bytes a second, as
// the board's readings come; the CPU this process and the wine server took is printed.
//
// Each row prints PASS, FAIL (with what was seen) or SKIP (with the reason); figures are printed,
// never asserted tightly. The last line counts them; the exit status is 1 when a row failed.

#include "errors_windows.h"
#include "folders_windows.h"
#include "list_ports_windows.h"
#include "newfile_windows.h"
#include "portnames_windows.h"
#include "serialwin32.h"
#include "timer_windows.h"
#include "unicode_windows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

using namespace win32;

namespace {

// --- the harness --------------------------------------------------------------------------------

struct Checks
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;

    void check(bool ok, std::string_view group, std::string_view what, std::string_view seen = {})
    {
        if (ok) {
            ++passed;
            std::printf("PASS %.*s: %.*s\n", int(group.size()), group.data(), int(what.size()), what.data());
        } else {
            ++failed;
            std::printf("FAIL %.*s: %.*s; seen: %.*s\n", int(group.size()), group.data(), int(what.size()), what.data(),
                        int(seen.size()), seen.data());
        }
        std::fflush(stdout);
    }

    void skip(std::string_view group, std::string_view what, std::string_view reason)
    {
        ++skipped;
        std::printf("SKIP %.*s: %.*s: %.*s\n", int(group.size()), group.data(), int(what.size()), what.data(),
                    int(reason.size()), reason.data());
        std::fflush(stdout);
    }
};

void figure(const char *format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    std::printf("FIGURE ");
    std::printf(format, a, b, c, d);
    std::printf("\n");
    std::fflush(stdout);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool oneLineText(std::string_view text)
{
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

double nowMs()
{
    static const double perMs = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return double(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return double(c.QuadPart) / perMs;
}

double cpuMs()
{
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME &t) { return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// --- the far side -------------------------------------------------------------------------------

struct Options
{
    bool peer = false;
    std::string port = "COM1";
    std::string notSerial;
    std::string plainFile;
    std::string absent = "COM250";
    double seconds = 3;
    double wakeups = 0; // --wakeups: the comparison alone, this long each way
};

Options options;

// One request to the far side and its answer; empty without one.
std::string peer(const std::string &request)
{
    if (!options.peer)
        return std::string();
    std::printf("@peer %s\n", request.c_str());
    std::fflush(stdout);
    char line[512];
    if (!std::fgets(line, sizeof line, stdin))
        return "error the far side is gone";
    std::string answer(line);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

const char *const NoPeer = "no far side to check it (run-wine-test gives one)";

// The settings words of the far side's answer, without the last ("raw"/"-raw").
std::string format(const std::string &stty)
{
    const size_t last = stty.rfind(' ');
    return last == std::string::npos ? stty : stty.substr(0, last);
}

// --- frames -------------------------------------------------------------------------------------

// A 4-byte frame that carries a sequence number, so the far side can check each arrives in order:
// 0x80 + its low 7 bits, its high 8 bits, their inverse, 0. (The panel's frame has the same shape:
// a byte with bit 7, two levels, 0.)
void frameOf(unsigned seq, char out[4])
{
    out[0] = char(0x80 | (seq & 0x7f));
    out[1] = char((seq >> 7) & 0xff);
    out[2] = char(~out[1] & 0xff);
    out[3] = 0;
}

// What the panel does with a write that the device cannot take yet: the rest waits and goes when
// it can, bytes in order.
struct Sender
{
    Serial &line;
    std::deque<char> queue;
    Transfer last;

    void put(const char *bytes, size_t n) { queue.insert(queue.end(), bytes, bytes + n); }
    void push()
    {
        while (!queue.empty()) {
            const std::vector<char> chunk(queue.begin(), queue.end());
            last = line.write(chunk.data(), std::ptrdiff_t(chunk.size()));
            if (last.outcome != Transfer::Outcome::Done || last.bytes == 0)
                return;
            queue.erase(queue.begin(), queue.begin() + last.bytes);
        }
    }
};

// --- the rows -----------------------------------------------------------------------------------

void names(Checks &c)
{
    struct Case { const char *name; int number; };
    const Case taken[] = {
        {"COM1", 1}, {"com7", 7}, {"Com12", 12}, {"COM256", 256}, {"\\\\.\\COM10", 10}, {"\\\\.\\com3", 3},
    };
    for (const Case &t : taken) {
        const PortName p = parsePortName(t.name);
        c.check(p.number == t.number && p.problem.empty(), "names", std::string(t.name) + " is port " + std::to_string(t.number),
                std::to_string(p.number) + " " + p.problem);
    }
    const char *const refused[] = {"COM0", "COM257", "COM1000", "COM01", "COM", "COM-1", "COM+1", "COM1:", "COM 1", "COM1x",
                                   "LPT1", "CON", "NUL", "C:\\x", "\\\\.\\LPT1", "\\\\?\\COM1", "/dev/ttyS0", ""};
    for (const char *name : refused) {
        const PortName p = parsePortName(name);
        c.check(p.number == 0 && contains(p.problem, "not a serial device") && oneLineText(p.problem), "names",
                "\"" + oneLine(name) + "\" is refused as no serial device", p.problem);
    }
    c.check(devicePath(10) == L"\\\\.\\COM10" && devicePath(1) == L"\\\\.\\COM1", "names", "the device path is \\\\.\\COMn",
            narrow(devicePath(10)));
    c.check(defaultSerialDevice(1) == "COM1" && defaultSerialDevice(2) == "COM2", "names", "the default device of port n is COMn",
            defaultSerialDevice(1));
}

void errorWords(Checks &c)
{
    const std::string notFound = systemErrorText(ERROR_FILE_NOT_FOUND);
    // Windows: "The system cannot find the file specified."; Wine: "File not found."
    c.check(oneLineText(notFound) && notFound.back() != ' ' && (contains(notFound, "not find") || contains(notFound, "not found")), "errors",
            "ERROR_FILE_NOT_FOUND in the system's English words, on one line", notFound);
    const std::string denied = systemErrorText(ERROR_ACCESS_DENIED);
    c.check(oneLineText(denied) && contains(denied, "denied"), "errors", "ERROR_ACCESS_DENIED", denied);
    const std::string unknown = systemErrorText(0x2fffffff);
    c.check(unknown == "error 805306367", "errors", "a code without words is its number", unknown);
    const std::string noEntry = errnoText(ENOENT);
    c.check(noEntry == "No such file or directory", "errors", "errno ENOENT in the C runtime's words", noEntry);
    const struct { unsigned long code; bool gone; } kinds[] = {
        {ERROR_NOT_READY, true}, {ERROR_BROKEN_PIPE, true}, {ERROR_DEVICE_REMOVED, true}, {ERROR_BAD_COMMAND, true},
        {ERROR_ACCESS_DENIED, true}, {ERROR_GEN_FAILURE, true}, {ERROR_OPERATION_ABORTED, false},
        {ERROR_INVALID_PARAMETER, false}, {ERROR_IO_PENDING, false},
    };
    for (const auto &k : kinds)
        c.check(deviceIsGone(k.code) == k.gone, "errors",
                "error " + std::to_string(k.code) + (k.gone ? " says the device is gone" : " is no sign of a gone device"));
}

void portsPresent(Checks &c)
{
    const ComPorts list = comports();
    c.check(list.problem.empty(), "ports", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM is read", list.problem);
    std::string seen;
    int previous = 0;
    bool ordered = true;
    bool found = false;
    for (const ComPort &p : list.ports) {
        seen += p.name + "=" + p.device + " ";
        const int n = parsePortName(p.name).number;
        ordered = ordered && (n == 0 || n > previous);
        previous = n ? n : previous;
        found = found || p.name == options.port;
    }
    std::printf("INFO ports present: %s\n", seen.c_str());
    c.check(found, "ports", options.port + " is listed", seen);
    c.check(ordered, "ports", "the list is in the order of the COM numbers", seen);
}

void openAndSettings(Checks &c)
{
    Serial line;
    const std::string why = line.open(options.port, LineSettings{});
    c.check(why.empty() && line.isOpen() && line.device() == portName(parsePortName(options.port).number), "open", options.port + " opens with 9600,N,8,1", why);
    if (!line.isOpen())
        return;
    if (!options.peer) {
        c.skip("open", "the line settings as the far side sees them", NoPeer);
        return;
    }
    const std::string stty = peer("stty");
    c.check(stty == "9600 cs8 -parenb -parodd -cstopb raw", "open", "the far side sees 9600 baud, 8 data bits, no parity, 1 stop bit, raw", stty);

    // Other settings, each read back from the far side; a pseudo-terminal has no parity, and the
    // refusal must leave the line as it was.
    struct Case { LineSettings settings; const char *expected; const char *what; };
    const Case cases[] = {
        {{19200, LineSettings::Parity::None, 8, LineSettings::StopBits::One}, "19200 cs8 -parenb -parodd -cstopb", "19200 baud"},
        {{9600, LineSettings::Parity::None, 8, LineSettings::StopBits::Two}, "9600 cs8 -parenb -parodd cstopb", "two stop bits"},
        {{9600, LineSettings::Parity::None, 8, LineSettings::StopBits::OneAndHalf}, "9600 cs8 -parenb -parodd cstopb",
         "one and a half stop bits with 8 data bits go as two"},
        {{9600, LineSettings::Parity::None, 8, LineSettings::StopBits::One}, "9600 cs8 -parenb -parodd -cstopb", "back to 9600,N,8,1"},
    };
    for (const Case &t : cases) {
        const std::string refused = line.applySettings(t.settings);
        const std::string now = format(peer("stty"));
        c.check(refused.empty() && now == t.expected, "settings", t.what, refused + " / " + now);
    }
    const std::string parity = line.applySettings({9600, LineSettings::Parity::Even, 8, LineSettings::StopBits::One});
    const std::string after = format(peer("stty"));
    c.check(contains(parity, "does not support them") && oneLineText(parity) && after == "9600 cs8 -parenb -parodd -cstopb", "settings",
            "even parity, which a pseudo-terminal lacks, is refused and the line keeps its settings", parity + " / " + after);

    line.close();
    const std::string back = format(peer("stty"));
    c.check(back == "19200 cs8 -parenb -parodd cstopb", "close", "the line gets its settings from before the open back (19200 baud, 2 stop bits)", back);
    Serial again;
    const std::string reopened = again.open(options.port, LineSettings{});
    c.check(reopened.empty(), "close", "the port opens again after close", reopened);
}

void frames(Checks &c)
{
    Serial line;
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "frames", "open", why);
        return;
    }
    ExactTimer timer;
    c.check(timer.problem().empty(), "frames", "the exact timer is made", timer.problem());
    if (!timer.problem().empty())
        return;
    std::printf("INFO the timer is %s\n", timer.highResolution() ? "a high-resolution waitable timer" : "a plain waitable timer at 1 ms ticks");
    peer("frames-start");

    Sender sender{line, {}, {}};
    const int wanted = int(options.seconds * 100);
    unsigned seq = 0;
    int ticks = 0;
    double worstCall = 0;
    std::vector<double> wakes;
    wakes.reserve(size_t(wanted) + 1);
    const double cpuBefore = cpuMs();
    timer.start(10);
    while (ticks < wanted) {
        const DWORD waited = ::WaitForSingleObject(timer.handle(), 1000);
        if (waited != WAIT_OBJECT_0)
            break;
        const double now = nowMs();
        wakes.push_back(now);
        ++ticks;
        char frame[4];
        frameOf(seq++, frame);
        sender.put(frame, 4);
        const double before = nowMs();
        sender.push();
        char drop[64];
        line.read(drop, sizeof drop); // nothing is sent back here; a read must not disturb anything
        worstCall = std::max(worstCall, nowMs() - before);
        if (sender.last.outcome != Transfer::Outcome::Done)
            break;
    }
    timer.stop();
    // The rest of the queue, as the device takes it.
    for (int i = 0; i < 100 && !sender.queue.empty() && sender.last.outcome == Transfer::Outcome::Done; ++i) {
        ::WaitForSingleObject(line.writeEvent(), 20);
        sender.push();
    }
    for (int i = 0; i < 100 && line.writing(); ++i)
        ::Sleep(5);
    const double cpu = cpuMs() - cpuBefore;
    const double span = wakes.size() > 1 ? wakes.back() - wakes.front() : 0;
    const double mean = wakes.size() > 1 ? span / double(wakes.size() - 1) : 0;
    std::vector<double> gaps;
    for (size_t i = 1; i < wakes.size(); ++i)
        gaps.push_back(wakes[i] - wakes[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    const double worstGap = gaps.empty() ? 0 : gaps.back();
    const double rate = span > 0 ? double(wakes.size() - 1) * 1000.0 / span : 0;
    figure("frames sent %.0f in %.0f ms: %.1f a second, mean interval %.3f ms", double(ticks), span, rate, mean);
    figure("frames: median interval %.3f ms, longest %.2f ms", median, worstGap);
    figure("frames: longest write and read %.3f ms, CPU %.0f ms", worstCall, cpu);
    c.check(sender.last.outcome == Transfer::Outcome::Done && ticks == wanted && sender.queue.empty(), "frames",
            "every tick's frame is handed to the device", sender.last.why);
    // The median interval, not the rate, is checked: a machine busy with other work holds the
    // program back now and then (late ticks merge into one, as a late QTimer's do), which lowers
    // the rate but not the median, while a timer of the wrong period, of the system's 15.6 ms
    // tick, or one that fires twice a tick moves the median by several milliseconds. Generous
    // bounds, 8 to 12 ms: on a machine busy with other builds Wine's ticks came 10.9 ms apart at
    // the median.
    c.check(median >= 8 && median <= 12, "frames", "the exact timer ticks every 10 ms (median interval between 8 and 12 ms)",
            std::to_string(median));
    if (!options.peer) {
        c.skip("frames", "every frame arrives, in order", NoPeer);
        return;
    }
    const std::string arrived = peer("frames-stop");
    std::printf("INFO the far side: %s\n", arrived.c_str());
    c.check(contains(arrived, "frames=" + std::to_string(ticks) + " ") && contains(arrived, "bad=0 "), "frames",
            "every frame arrives on the far side, in order and whole", arrived);
    const auto value = [&](const char *name) {
        const size_t at = arrived.find(name);
        return at == std::string::npos ? 0.0 : std::atof(arrived.c_str() + at + std::strlen(name));
    };
    figure("frames on the far side: mean interval %.3f ms, median %.3f ms", value("mean_ms="), value("median_ms="));
    // Stamped by a reader on the far side that a busy machine delays too: bounds wider still, which
    // a write path that held frames back and sent them in bunches would still break.
    c.check(value("median_ms=") >= 7 && value("median_ms=") <= 13, "frames", "they arrive every 10 ms (median interval between 7 and 13 ms)",
            arrived);
}

void readBack(Checks &c)
{
    if (!options.peer) {
        c.skip("read", "bytes from the far side arrive in order", NoPeer);
        return;
    }
    Serial line;
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "read", "open", why);
        return;
    }
    // Read in small pieces, as the panel's reads of a full buffer come: what one read of the
    // device gave beyond the piece waits for the next.
    const int count = 1000;
    const std::string sent = peer("send " + std::to_string(count));
    std::vector<unsigned char> got;
    ExactTimer timer;
    timer.start(5);
    Transfer last;
    for (int i = 0; i < 1000 && int(got.size()) < count; ++i) {
        ::WaitForSingleObject(timer.handle(), 100);
        for (;;) {
            char piece[7];
            last = line.read(piece, sizeof piece);
            if (last.outcome != Transfer::Outcome::Done || last.bytes == 0)
                break;
            got.insert(got.end(), piece, piece + last.bytes);
        }
        if (last.outcome != Transfer::Outcome::Done)
            break;
    }
    bool inOrder = int(got.size()) == count;
    for (size_t i = 0; inOrder && i < got.size(); ++i)
        inOrder = got[i] == (i & 0xff);
    c.check(sent == "ok" && inOrder, "read", "1000 bytes from the far side arrive in order, all 256 values",
            sent + ", " + std::to_string(got.size()) + " bytes, " + last.why);
    char more[16];
    const Transfer none = line.read(more, sizeof more);
    c.check(none.outcome == Transfer::Outcome::Done && none.bytes == 0, "read", "a read with nothing waiting gives 0 bytes at once", none.why);

    // What the paced reading asks every few milliseconds: whether bytes wait, without taking them.
    const Transfer quiet = line.waiting();
    peer("send 10");
    Transfer waiting;
    for (int i = 0; i < 100 && waiting.outcome == Transfer::Outcome::Done && waiting.bytes < 10; ++i) {
        ::Sleep(5);
        waiting = line.waiting();
    }
    const Transfer taken = line.read(more, 4);
    const Transfer rest = line.waiting();
    c.check(quiet.outcome == Transfer::Outcome::Done && quiet.bytes == 0 && waiting.bytes == 10 && taken.bytes == 4 && rest.bytes == 6,
            "read", "waiting() tells the bytes that wait, and read() takes them",
            std::to_string(quiet.bytes) + " " + std::to_string(waiting.bytes) + " " + std::to_string(taken.bytes) + " " + std::to_string(rest.bytes));
}

void writeNeverWaits(Checks &c)
{
    if (!options.peer) {
        c.skip("write", "a write never waits for a far side that does not read", NoPeer);
        return;
    }
    Serial line;
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "write", "open", why);
        return;
    }
    peer("hold");
    std::vector<char> block(512, 0x55);
    double worst = 0;
    long taken = 0;
    Transfer t;
    for (int i = 0; i < 2000; ++i) {
        const double before = nowMs();
        t = line.write(block.data(), std::ptrdiff_t(block.size()));
        worst = std::max(worst, nowMs() - before);
        if (t.outcome != Transfer::Outcome::Done || t.bytes == 0)
            break;
        taken += long(t.bytes);
    }
    figure("write: the device took %.0f bytes before a write was still on its way; the longest write call %.3f ms", double(taken), worst);
    c.check(t.outcome == Transfer::Outcome::Done && t.bytes == 0 && line.writing(), "write",
            "with the far side not reading, a write takes nothing and returns: the last one is still on its way", t.why);
    c.check(::WaitForSingleObject(line.writeEvent(), 0) == WAIT_TIMEOUT, "write", "the write event is not set while bytes are on their way");
    peer("release");
    const DWORD gone = ::WaitForSingleObject(line.writeEvent(), 5000);
    c.check(gone == WAIT_OBJECT_0, "write", "the write event is set once the far side reads again");
    const Transfer next = line.write(block.data(), 4);
    c.check(next.outcome == Transfer::Outcome::Done && next.bytes == 4, "write", "then the next write is taken", next.why);

    // A close gives the write in flight the time its bytes take on the line, and no more: a far
    // side that reads gets it whole, one that reads nothing does not hold the close.
    line.write(block.data(), 48); // 50 ms at 9600 baud
    const double finishing = nowMs();
    const bool finished = line.finishWriting();
    const double finishMs = nowMs() - finishing;
    peer("hold");
    for (Transfer t = line.write(block.data(), 512); t.outcome == Transfer::Outcome::Done && t.bytes > 0;)
        t = line.write(block.data(), 512);
    const double closing = nowMs();
    line.close();
    const double closeMs = nowMs() - closing;
    peer("release");
    figure("write: the last write finished in %.1f ms; a close with one that cannot go took %.1f ms", finishMs, closeMs);
    c.check(finished && !line.writing(), "write", "finishWriting() waits for the bytes in flight to go");
    c.check(closeMs >= 500 && closeMs < 1500, "write",
            "a close waits for a write in flight about as long as its 512 bytes take at 9600 baud, then drops it",
            std::to_string(closeMs) + " ms");
}

void refusals(Checks &c)
{
    struct Case { std::string name; std::string expected; const char *what; };
    std::vector<Case> cases = {
        {options.absent, systemErrorText(ERROR_FILE_NOT_FOUND), "a COM port that is not there"},
        {"COM0", "not a serial device", "COM0"},
        {"COM257", "not a serial device", "COM257"},
        {"LPT1", "not a serial device", "a printer port"},
        {"C:\\x", "not a serial device", "a file name"},
    };
    if (!options.notSerial.empty())
        cases.push_back({options.notSerial, "not a serial device", "a COM name for a character device that is no serial line"});
    if (!options.plainFile.empty())
        cases.push_back({options.plainFile, "not a serial device", "a COM name for a plain file"});
    for (const Case &t : cases) {
        Serial line;
        const std::string why = line.open(t.name, LineSettings{});
        c.check(contains(why, t.expected) && oneLineText(why) && !line.isOpen(), "refusals",
                std::string(t.what) + " (" + oneLine(t.name) + "): \"" + why + "\"", why);
    }
}

void exclusive(Checks &c)
{
    if (underWine()) {
        c.skip("exclusive", "a second open of a port is refused",
               "Wine does not make a COM port exclusive (a second CreateFile with share mode 0 succeeds); kept for Windows");
        return;
    }
    Serial first;
    Serial second;
    const std::string opened = first.open(options.port, LineSettings{});
    const std::string why = second.open(options.port, LineSettings{});
    c.check(opened.empty() && contains(why, "held by another program") && oneLineText(why), "exclusive",
            "a second open of a port is refused: \"" + why + "\"", opened + why);
    first.close();
    const std::string after = second.open(options.port, LineSettings{});
    c.check(after.empty(), "exclusive", "the port is free again once the first handle is closed", after);
}

void modemLines(Checks &c)
{
    Serial line;
    const std::string why = line.open(options.port, LineSettings{});
    if (underWine()) {
        // What Wine can show: a device without modem lines still opens, and says so.
        c.check(why.empty() && contains(line.modemLines(), "no modem lines"), "modem",
                "a device without modem lines opens, and says it has none", why + line.modemLines());
        c.skip("modem", "DTR and RTS are up after the open",
               "Wine has no DTR/RTS or modem status on a pseudo-terminal (error 50); kept for Windows");
        return;
    }
    c.check(why.empty() && line.modemLines().empty(), "modem", "DTR and RTS are up after the open", why + line.modemLines());
}

void unplug(Checks &c)
{
    if (!options.peer) {
        c.skip("unplug", "a pulled plug is told as the device gone", NoPeer);
        return;
    }
    Serial line;
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "unplug", "open", why);
        return;
    }
    char frame[4];
    frameOf(0, frame);
    const Transfer before = line.write(frame, 4);
    c.check(before.outcome == Transfer::Outcome::Done && before.bytes == 4, "unplug", "frames go out before", before.why);
    peer("unplug");
    // The panel writes every 10 ms: the first write after the plug is pulled must say so.
    Transfer t;
    int writes = 0;
    for (; writes < 100; ++writes) {
        ::Sleep(10);
        t = line.write(frame, 4);
        if (t.outcome != Transfer::Outcome::Done)
            break;
    }
    c.check(t.outcome == Transfer::Outcome::Gone, "unplug",
            "a write after the plug is pulled says the device is gone (after " + std::to_string(writes + 1) + " writes)",
            t.outcome == Transfer::Outcome::Failed ? "failed: " + t.why : "still taken");
    char buffer[16];
    const Transfer r = line.read(buffer, sizeof buffer);
    c.check(r.outcome == Transfer::Outcome::Gone, "unplug", "and so does a read",
            r.outcome == Transfer::Outcome::Failed ? "failed: " + r.why : "done, " + std::to_string(r.bytes) + " bytes");
    const double before2 = nowMs();
    line.close();
    c.check(!line.isOpen() && nowMs() - before2 < 2000, "unplug", "a gone port closes without waiting");
}

void timerRows(Checks &c)
{
    ExactTimer timer;
    timer.start(30, true);
    const DWORD fired = ::WaitForSingleObject(timer.handle(), 1000);
    const DWORD again = ::WaitForSingleObject(timer.handle(), 100);
    c.check(fired == WAIT_OBJECT_0 && again == WAIT_TIMEOUT, "timer", "a single-shot timer fires once");
    timer.start(20);
    timer.stop();
    c.check(::WaitForSingleObject(timer.handle(), 100) == WAIT_TIMEOUT && !timer.isActive(), "timer", "a stopped timer does not fire");
    timer.start(0, true);
    c.check(::WaitForSingleObject(timer.handle(), 100) == WAIT_OBJECT_0, "timer", "a single-shot timer of 0 ms is due at once");
}

std::string tempFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
    return narrow(std::wstring(path, n));
}

std::string fileText(const std::string &path)
{
    HANDLE f = ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "(cannot read)";
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(f, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(f);
    return std::string(buffer, got);
}

void recordingFile(Checks &c)
{
    const std::string folder = tempFolder() + "demopanel-test-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryW(widen(folder).c_str(), nullptr);
    const std::string file = folder + "\\run.csv";

    NewFile made = createNewFile(file);
    c.check(made.handle && made.problem.empty(), "recording", "a new file is made", made.problem);
    if (made.handle) {
        DWORD wrote = 0;
        ::WriteFile(made.handle, "kept", 4, &wrote, nullptr);
        ::CloseHandle(made.handle);
    }
    struct Case { std::string path; std::string expected; NewFile::Refusal refusal; std::string folder; const char *what; };
    const Case cases[] = {
        {file, "cannot record to " + file + ": it exists already, and a recording never replaces a file", NewFile::Refusal::Exists,
         folder, "a file that exists"},
        {folder, "cannot record to " + folder + ": it exists already, and a recording never replaces a file", NewFile::Refusal::Exists,
         tempFolder().substr(0, tempFolder().size() - 1), "a folder of that name"},
        {folder + "\\missing\\run.csv", "cannot record to " + folder + "\\missing\\run.csv: its folder " + folder + "\\missing does not exist",
         NewFile::Refusal::FolderMissing, folder + "\\missing", "a folder that is not there"},
    };
    for (const Case &t : cases) {
        const NewFile refused = createNewFile(t.path);
        c.check(!refused.handle && refused.problem == t.expected && refused.refusal == t.refusal && refused.folder == t.folder
                    && !refused.reason.empty(),
                "recording", t.what, refused.problem + " (" + refused.folder + ")");
    }
    // A file made and not kept is taken back by its handle: the very file, whatever its name is now.
    const std::string unkept = folder + "\\unkept.csv";
    const NewFile made2 = createNewFile(unkept);
    FILE_DISPOSITION_INFO gone{TRUE};
    const bool marked = made2.handle && ::SetFileInformationByHandle(made2.handle, FileDispositionInfo, &gone, sizeof gone);
    if (made2.handle)
        ::CloseHandle(made2.handle);
    c.check(marked && ::GetFileAttributesW(widen(unkept).c_str()) == INVALID_FILE_ATTRIBUTES, "recording",
            "a file made is removed by its handle", made2.problem);
    c.check(fileText(file) == "kept", "recording", "the file that exists is left as it was", fileText(file));
    const NewFile out = createNewFile("-");
    c.check(out.handle == ::GetStdHandle(STD_OUTPUT_HANDLE) && out.problem.empty(), "recording", "\"-\" is standard output", out.problem);
    ::DeleteFileW(widen(file).c_str());
    ::RemoveDirectoryW(widen(folder).c_str());
}

void settingsFolderRows(Checks &c)
{
    const Folder folder = settingsFolder();
    const bool named = folder.problem.empty() && folder.path.size() > 11 && folder.path.ends_with("\\demopanel\\");
    c.check(named, "settings", "the settings folder is %APPDATA%\\demopanel\\: " + folder.path, folder.problem);
    const Folder made = makeSettingsFolder();
    const DWORD attributes = ::GetFileAttributesW(widen(made.path).c_str());
    c.check(made.problem.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY), "settings",
            "it is made when missing, and making it again is no error", made.problem);
    c.check(makeSettingsFolder().problem.empty(), "settings", "making it again is no error");
    const Folder data = applicationData();
    c.check(data.problem.empty() && !data.path.empty() && data.path.back() != '\\' && folder.path.starts_with(data.path + "\\"),
            "settings", "the application data folder, without a separator at its end, holds it: " + data.path, data.problem);
}

// The CPU this process and the wine server take while a quiet line is watched for bytes one way or
// the other, and what came.
struct Watch
{
    double cpuMs = 0;
    double serverMs = 0;
    long bytes = 0;
    long wakeups = 0;
    long aborted = 0; // waits that ended with ERROR_OPERATION_ABORTED
};

double serverCpuMs()
{
    return std::atof(peer("server-cpu").c_str()) * 1000.0;
}

template <typename Run>
Watch watched(Run run)
{
    peer("trickle 10");
    Watch w;
    const double cpu = cpuMs();
    const double server = serverCpuMs();
    run(w);
    w.cpuMs = cpuMs() - cpu;
    w.serverMs = serverCpuMs() - server;
    peer("trickle 0");
    return w;
}

void wakeups(Checks &c)
{
    if (!options.peer) {
        c.skip("wakeups", "the ways to learn that bytes wait, compared", NoPeer);
        return;
    }
    Serial line;
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "wakeups", "open", why);
        return;
    }
    const double ms = options.wakeups * 1000;
    char buffer[256];

    // An overlapped WaitCommEvent on EV_RXCHAR, armed again after each end: what a
    // QWinEventNotifier on its event would see. The core's handle is the port's; a second handle
    // would be refused on Windows, so the event is asked of a port of its own here.
    const Watch event = watched([&](Watch &w) {
        line.close();
        HANDLE port = ::CreateFileW(devicePath(parsePortName(options.port).number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port == INVALID_HANDLE_VALUE)
            return;
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
        ::SetCommTimeouts(port, &timeouts);
        ::SetCommMask(port, EV_RXCHAR);
        OVERLAPPED io{};
        io.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const double start = nowMs();
        while (nowMs() - start < ms) {
            DWORD mask = 0;
            DWORD moved = 0;
            ::ResetEvent(io.hEvent);
            if (!::WaitCommEvent(port, &mask, &io) && ::GetLastError() == ERROR_IO_PENDING) {
                if (::WaitForSingleObject(io.hEvent, DWORD(ms - (nowMs() - start)) + 1) != WAIT_OBJECT_0) {
                    ::CancelIoEx(port, &io);
                    ::GetOverlappedResult(port, &io, &moved, TRUE);
                    break;
                }
                if (!::GetOverlappedResult(port, &io, &moved, FALSE) && ::GetLastError() == ERROR_OPERATION_ABORTED)
                    ++w.aborted;
            }
            ++w.wakeups;
            DWORD errors = 0;
            COMSTAT status{};
            ::ClearCommError(port, &errors, &status);
            if (status.cbInQue > 0) {
                OVERLAPPED readIo{};
                readIo.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
                DWORD got = 0;
                if (::ReadFile(port, buffer, std::min<DWORD>(status.cbInQue, sizeof buffer), &got, &readIo)
                    || ::GetOverlappedResult(port, &readIo, &got, TRUE))
                    w.bytes += long(got);
                ::CloseHandle(readIo.hEvent);
            }
        }
        ::CloseHandle(io.hEvent);
        ::CloseHandle(port);
    });

    // A look at the driver's queue every 5 ms on the exact timer, as the panel does.
    if (const std::string why = line.open(options.port, LineSettings{}); !why.empty()) {
        c.check(false, "wakeups", "open again", why);
        return;
    }
    const Watch look = watched([&](Watch &w) {
        ExactTimer timer;
        timer.start(5);
        const double start = nowMs();
        while (nowMs() - start < ms) {
            ::WaitForSingleObject(timer.handle(), 100);
            ++w.wakeups;
            if (line.waiting().bytes > 0)
                w.bytes += long(line.read(buffer, sizeof buffer).bytes);
        }
    });

    figure("wakeups: WaitCommEvent: %.0f ms of CPU, the wine server %.0f ms, for %.0f bytes", event.cpuMs, event.serverMs, double(event.bytes));
    figure("wakeups: WaitCommEvent: %.0f wake-ups, %.0f of them ended by ERROR_OPERATION_ABORTED", double(event.wakeups), double(event.aborted));
    figure("wakeups: a look every 5 ms: %.0f ms of CPU, the wine server %.0f ms, for %.0f bytes", look.cpuMs, look.serverMs, double(look.bytes));
    figure("wakeups: a look every 5 ms: %.0f wake-ups", double(look.wakeups));
    const double eventCost = event.cpuMs + event.serverMs;
    const double lookCost = look.cpuMs + look.serverMs;
    figure("wakeups: WaitCommEvent costs %.2f times the look (process and wine server together)", lookCost > 0 ? eventCost / lookCost : 0);
    c.check(event.bytes > 0 && look.bytes > 0, "wakeups", "both ways see the bytes come",
            std::to_string(event.bytes) + " " + std::to_string(look.bytes));
}

bool parse(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--peer")
            options.peer = true;
        else if (a == "--port" && hasValue)
            options.port = argv[++i];
        else if (a == "--not-serial" && hasValue)
            options.notSerial = argv[++i];
        else if (a == "--plain-file" && hasValue)
            options.plainFile = argv[++i];
        else if (a == "--absent" && hasValue)
            options.absent = argv[++i];
        else if (a == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (a == "--wakeups" && hasValue)
            options.wakeups = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "tst_win32_line: unknown argument \"%s\"\n", argv[i]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!parse(argc, argv))
        return 2;
    std::printf("INFO %s, port %s\n", underWine() ? "under Wine" : "on Windows", options.port.c_str());
    Checks c;
    if (options.wakeups > 0) {
        wakeups(c);
        std::printf("%d passed, %d failed, %d skipped\n", c.passed, c.failed, c.skipped);
        return c.failed ? 1 : 0;
    }
    names(c);
    errorWords(c);
    timerRows(c);
    recordingFile(c);
    settingsFolderRows(c);
    portsPresent(c);
    refusals(c);
    openAndSettings(c);
    frames(c);
    readBack(c);
    writeNeverWaits(c);
    exclusive(c);
    modemLines(c);
    unplug(c); // last: the far side is gone after it
    std::printf("%d passed, %d failed, %d skipped\n", c.passed, c.failed, c.skipped);
    return c.failed ? 1 : 0;
}
