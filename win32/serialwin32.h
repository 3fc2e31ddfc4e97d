#pragma once

// One serial port on Windows (COM1 to COM256), opened for this process alone, and the one owner
// of its handle: the bytes, the line settings and the modem lines all go through it. Every refusal
// is one line that says why (the caller names the port); nothing is held after one. No call
// waits for the device: reads give what has come, writes hand their bytes to the driver and
// return.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace win32 {

// The line's format, as the settings text "9600,N,8,1" gives it: speed, parity, data bits (5 to 8)
// and stop bits.
struct LineSettings
{
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    std::int32_t baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineSettings &) const = default;
};

// What a read or a write did: bytes moved (0 when nothing waits, or while the driver still sends
// the bytes of an earlier write), or the device is gone for good (unplugged), or the line failed
// with a reason.
struct Transfer
{
    enum class Outcome { Done, Gone, Failed };
    Outcome outcome = Outcome::Done;
    std::ptrdiff_t bytes = 0;
    std::string why; // for Failed
};

class Serial
{
public:
    Serial();
    ~Serial(); // closes the port
    Serial(const Serial &) = delete;
    Serial &operator=(const Serial &) = delete;

    // Opens the port (a name parsePortName takes) for this process alone, keeps its line settings
    // to give back at close, and puts these on it. Returns why it could not, or nothing.
    std::string open(std::string_view port, const LineSettings &settings);
    bool isOpen() const;

    // "COM3" while open; empty while closed.
    std::string device() const;

    // Puts other settings on the open line. Returns why the device refused them, or nothing; after
    // a refusal the line has the settings it had before.
    std::string applySettings(const LineSettings &settings);

    // Reads what has come, at most size bytes; never waits.
    Transfer read(char *into, std::ptrdiff_t size);

    // How many received bytes wait to be read, found out without reading them or waiting: bytes
    // (Done), or the device gone, or the line failed. Cheap enough to ask every few milliseconds.
    Transfer waiting();

    // Hands up to size bytes to the driver (at most WriteChunk at a time) and returns at once:
    // bytes taken, or 0 while the bytes of the last write are still on their way. writeEvent() is
    // signalled when they have gone, so that the caller can write the rest then.
    Transfer write(const char *from, std::ptrdiff_t size);
    static constexpr std::ptrdiff_t WriteChunk = 4096;

    // Whether bytes of an earlier write are still on their way (checked without waiting).
    bool writing();

    // Gives the bytes of the write in flight the time they take at the line's speed, and a little
    // more (at most a second in all), to go out, so that what was handed to the driver whole is
    // not cut short by a close or the end of the process. Returns whether none is in flight now.
    bool finishWriting();

    // The event (a HANDLE) set when a write's bytes have gone, for an event notifier to wait on.
    void *writeEvent() const;

    // Whether DTR and RTS are up, and if not, why: "the device has no modem lines" where the
    // device or driver has none (a pseudo-terminal under Wine), which is no failure.
    const std::string &modemLines() const;

    // Gives the line its settings back and closes the handle, after the bytes on their way had
    // their time to go (finishWriting); what is left then is dropped. A port that is gone gets
    // what can still be given.
    void close();

private:
    struct Held; // the handle, the settings it had, the buffers of the I/O in flight
    std::unique_ptr<Held> held_;
};

// Whether a failed read or write, by its error code, says that the device is gone for good.
bool deviceIsGone(unsigned long error);

} // namespace win32
