#include "serialwin32.h"

#include "errors_windows.h"
#include "portnames_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace win32 {

// Which failures mean the device went away for good:
// - what Windows documents: ERROR_DEVICE_REMOVED ("The device has been removed") and
//   ERROR_DEVICE_NOT_CONNECTED;
// - what drivers of USB serial adapters give for the I/O of an unplugged device, which Windows
//   does not document but their users see (usbser.sys and the vendors' drivers):
//   ERROR_ACCESS_DENIED on a handle that was open (another program's claim is refused at
//   CreateFile, never later), ERROR_BAD_COMMAND and ERROR_GEN_FAILURE;
// - what Wine shows on a pseudo-terminal whose other side closed: writes, ClearCommError and
//   GetCommState fail with ERROR_NOT_READY, a pending read completes with ERROR_BROKEN_PIPE (and a
//   read that returns at once gives 0 bytes without an error, which is why read asks
//   ClearCommError first).
// ERROR_OPERATION_ABORTED is not on the list: the port's own line errors abort I/O with it when
// fAbortOnError is set (it is not, here) and a cancel gives it. A failure with it or with any
// other code is asked again of the port (transferFailure), and counts as gone when the port then
// fails with one of these.
bool deviceIsGone(unsigned long error)
{
    switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
        return true;
    default:
        return false;
    }
}

struct Serial::Held
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    int number = 0;
    DCB saved{};            // the line's settings before the open, given back at close
    LineSettings settings;  // the line's settings now
    std::string modemLines; // empty while DTR and RTS are up

    // Reads: at most one in flight, into buffer; what a completed read gave beyond what the caller
    // took waits in buffer[taken, got).
    OVERLAPPED readIo{};
    bool reading = false;
    std::vector<char> readBuffer = std::vector<char>(4096);
    size_t got = 0;
    size_t taken = 0;

    // Writes: at most one in flight, from buffer, which stays as it is until it completes.
    OVERLAPPED writeIo{};
    bool writing = false;
    std::vector<char> writeBuffer;

    // How long the bytes of a write take on the line, in milliseconds: a start bit, the data bits,
    // the parity bit and the stop bits for each.
    double writeMs(size_t bytes) const
    {
        const int bits = 1 + settings.dataBits + (settings.parity == LineSettings::Parity::None ? 0 : 1)
                         + (settings.stopBits == LineSettings::StopBits::One ? 1 : 2);
        return double(bytes) * bits * 1000.0 / double(settings.baud > 0 ? settings.baud : 1);
    }

    ~Held()
    {
        if (readIo.hEvent)
            ::CloseHandle(readIo.hEvent);
        if (writeIo.hEvent)
            ::CloseHandle(writeIo.hEvent);
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

namespace {

BYTE parityOf(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Even: return EVENPARITY;
    case LineSettings::Parity::Odd: return ODDPARITY;
    case LineSettings::Parity::Mark: return MARKPARITY;
    case LineSettings::Parity::Space: return SPACEPARITY;
    case LineSettings::Parity::None: break;
    }
    return NOPARITY;
}

// The DCB that carries settings: raw bytes both ways (binary, no flow control, no character
// replaced or dropped, no abort on a line error), DTR and RTS up.
DCB withSettings(const DCB &from, const LineSettings &s)
{
    DCB d = from;
    d.DCBlength = sizeof d;
    d.BaudRate = DWORD(s.baud);
    d.ByteSize = BYTE(std::clamp(s.dataBits, 5, 8));
    d.Parity = parityOf(s.parity);
    // With 5 data bits a UART asked for two stop bits sends one and a half; with 6 to 8, one and a
    // half is sent as two (Windows' drivers refuse the other pairings).
    if (s.stopBits == LineSettings::StopBits::One)
        d.StopBits = ONESTOPBIT;
    else
        d.StopBits = d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    d.fBinary = TRUE;
    d.fParity = s.parity != LineSettings::Parity::None;
    d.fOutxCtsFlow = FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fAbortOnError = FALSE;
    return d;
}

// Puts the settings on the line and reads them back: a driver that takes the call but keeps other
// values does not support them. On refusal the line gets back what it had.
std::string putSettings(HANDLE handle, const LineSettings &settings)
{
    DCB before{};
    before.DCBlength = sizeof before;
    if (!::GetCommState(handle, &before))
        return systemErrorText(::GetLastError());
    DCB wanted = withSettings(before, settings);
    if (!::SetCommState(handle, &wanted)) {
        const DWORD err = ::GetLastError();
        ::SetCommState(handle, &before);
        return "the device does not support them (" + systemErrorText(err) + ")";
    }
    DCB now{};
    now.DCBlength = sizeof now;
    if (!::GetCommState(handle, &now) || now.BaudRate != wanted.BaudRate || now.ByteSize != wanted.ByteSize
        || now.Parity != wanted.Parity || now.StopBits != wanted.StopBits) {
        ::SetCommState(handle, &before);
        return "the device does not support them";
    }
    return std::string();
}

// A failure of a read or a write told as the device gone or the line failed: a code that does not
// say "gone" by itself is checked by asking the port for its state, which fails too when the
// device went away.
Transfer transferFailure(HANDLE handle, DWORD error)
{
    if (deviceIsGone(error))
        return {Transfer::Outcome::Gone, 0, std::string()};
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle, &errors, &status) && deviceIsGone(::GetLastError()))
        return {Transfer::Outcome::Gone, 0, std::string()};
    return {Transfer::Outcome::Failed, 0, systemErrorText(error)};
}

// Ends an I/O in flight, for close: cancelled, then waited for (a cancelled I/O completes at once),
// as its buffer and OVERLAPPED must outlive it.
void cancel(HANDLE handle, OVERLAPPED &io)
{
    DWORD moved = 0;
    ::CancelIoEx(handle, &io);
    ::GetOverlappedResult(handle, &io, &moved, TRUE);
}

} // namespace

Serial::Serial() = default;

Serial::~Serial()
{
    close();
}

std::string Serial::open(std::string_view port, const LineSettings &settings)
{
    close();
    const PortName name = parsePortName(port);
    if (!name.problem.empty())
        return name.problem;

    auto held = std::make_unique<Held>();
    held->number = name.number;
    // Share mode 0: a COM port opens for one handle at a time, so the open is the claim, and the
    // handle's close frees it however the process ends. Overlapped, so that no write waits: under
    // Wine a plain WriteFile to a line whose far side does not read waits until it does (for good,
    // with no write time-out), where an overlapped one returns at once, and stays pending once
    // about 21 KB are queued; on Windows a plain write returns only when the driver has passed its
    // bytes on to the hardware.
    held->handle = ::CreateFileW(devicePath(name.number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (held->handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            return "held by another program; Windows does not tell which (" + systemErrorText(err) + ")";
        return systemErrorText(err);
    }
    // A name that opens may still be something else: it must be a character device that has the
    // state of a communications device.
    held->saved.DCBlength = sizeof held->saved;
    if (::GetFileType(held->handle) != FILE_TYPE_CHAR || !::GetCommState(held->handle, &held->saved))
        return "not a serial device";
    if (std::string why = putSettings(held->handle, settings); !why.empty())
        return why;
    held->settings = settings;
    // Reads give what has come and return at once (MAXDWORD, 0, 0); writes have no time limit, as
    // they are overlapped and nobody waits for them.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!::SetCommTimeouts(held->handle, &timeouts)) {
        const std::string why = systemErrorText(::GetLastError());
        ::SetCommState(held->handle, &held->saved);
        return why;
    }
    // DTR and RTS are up from the settings (the driver raises them on open, so there is no edge
    // that would reset a board); asked again here only to learn whether the device has them.
    // A device without modem lines refuses (Wine on a pseudo-terminal: ERROR_NOT_SUPPORTED, or a
    // failure without a code), which is no failure of the port.
    if (!::EscapeCommFunction(held->handle, SETDTR) || !::EscapeCommFunction(held->handle, SETRTS)) {
        const DWORD err = ::GetLastError();
        held->modemLines = "the device has no modem lines" + (err ? " (" + systemErrorText(err) + ")" : std::string());
    }
    held->readIo.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    held->writeIo.hEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!held->readIo.hEvent || !held->writeIo.hEvent) {
        const std::string why = systemErrorText(::GetLastError());
        ::SetCommState(held->handle, &held->saved);
        return why;
    }
    held_ = std::move(held);
    return std::string();
}

bool Serial::isOpen() const
{
    return held_ != nullptr;
}

std::string Serial::device() const
{
    return held_ ? portName(held_->number) : std::string();
}

std::string Serial::applySettings(const LineSettings &settings)
{
    if (!held_)
        return std::string();
    std::string why = putSettings(held_->handle, settings);
    if (why.empty())
        held_->settings = settings;
    return why;
}

const std::string &Serial::modemLines() const
{
    static const std::string closed = "the port is not open";
    return held_ ? held_->modemLines : closed;
}

void *Serial::writeEvent() const
{
    return held_ ? held_->writeIo.hEvent : nullptr;
}

Transfer Serial::read(char *into, std::ptrdiff_t size)
{
    if (!held_)
        return {Transfer::Outcome::Failed, 0, "the port is not open"};
    Held &h = *held_;
    if (h.reading) {
        DWORD got = 0;
        if (!::GetOverlappedResult(h.handle, &h.readIo, &got, FALSE)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_IO_INCOMPLETE)
                return {};
            h.reading = false;
            return transferFailure(h.handle, err);
        }
        h.reading = false;
        h.got = got;
        h.taken = 0;
    }
    if (h.taken == h.got) {
        // What waits in the driver's queue; nothing is read when nothing waits. Under Wine an
        // overlapped read of an empty line stays pending until bytes come, where Windows' driver
        // completes it at once with none: asking first keeps both the same.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(h.handle, &errors, &status))
            return transferFailure(h.handle, ::GetLastError());
        if (status.cbInQue == 0 || size <= 0)
            return {};
        const DWORD want = DWORD(std::min<size_t>(status.cbInQue, h.readBuffer.size()));
        DWORD got = 0;
        if (!::ReadFile(h.handle, h.readBuffer.data(), want, &got, &h.readIo)) {
            const DWORD err = ::GetLastError();
            if (err != ERROR_IO_PENDING)
                return transferFailure(h.handle, err);
            // The bytes are there, so it completes at once; should it not, it is collected by the
            // next read.
            if (!::GetOverlappedResult(h.handle, &h.readIo, &got, FALSE)) {
                const DWORD late = ::GetLastError();
                if (late != ERROR_IO_INCOMPLETE)
                    return transferFailure(h.handle, late);
                h.reading = true;
                return {};
            }
        }
        h.got = got;
        h.taken = 0;
    }
    const size_t n = std::min<size_t>(size_t(size), h.got - h.taken);
    std::memcpy(into, h.readBuffer.data() + h.taken, n);
    h.taken += n;
    return {Transfer::Outcome::Done, std::ptrdiff_t(n), std::string()};
}

Transfer Serial::waiting()
{
    if (!held_)
        return {Transfer::Outcome::Failed, 0, "the port is not open"};
    Held &h = *held_;
    if (h.taken < h.got)
        return {Transfer::Outcome::Done, std::ptrdiff_t(h.got - h.taken), std::string()};
    if (h.reading)
        return {Transfer::Outcome::Done, HasOverlappedIoCompleted(&h.readIo) ? 1 : 0, std::string()}; // read() collects it
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h.handle, &errors, &status))
        return transferFailure(h.handle, ::GetLastError());
    return {Transfer::Outcome::Done, std::ptrdiff_t(status.cbInQue), std::string()};
}

bool Serial::finishWriting()
{
    if (!held_ || !held_->writing)
        return true;
    const double ms = std::min(held_->writeMs(held_->writeBuffer.size()) + 50.0, 1000.0);
    if (::WaitForSingleObject(held_->writeIo.hEvent, DWORD(ms)) != WAIT_OBJECT_0)
        return false;
    DWORD sent = 0;
    ::GetOverlappedResult(held_->handle, &held_->writeIo, &sent, FALSE);
    held_->writing = false;
    return true;
}

bool Serial::writing()
{
    if (!held_ || !held_->writing)
        return false;
    DWORD sent = 0;
    if (::GetOverlappedResult(held_->handle, &held_->writeIo, &sent, FALSE))
        return false; // done; write() collects it
    return ::GetLastError() == ERROR_IO_INCOMPLETE;
}

Transfer Serial::write(const char *from, std::ptrdiff_t size)
{
    if (!held_)
        return {Transfer::Outcome::Failed, 0, "the port is not open"};
    Held &h = *held_;
    if (h.writing) {
        DWORD sent = 0;
        if (!::GetOverlappedResult(h.handle, &h.writeIo, &sent, FALSE)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_IO_INCOMPLETE)
                return {};
            h.writing = false;
            return transferFailure(h.handle, err);
        }
        h.writing = false;
    }
    if (size <= 0)
        return {};
    const size_t n = std::min<size_t>(size_t(size), size_t(WriteChunk));
    h.writeBuffer.assign(from, from + n);
    DWORD sent = 0;
    // The bytes are the driver's from here: an overlapped write returns at once, done or pending
    // (the driver sends them as the line allows; writeEvent() tells when they have gone).
    if (!::WriteFile(h.handle, h.writeBuffer.data(), DWORD(n), &sent, &h.writeIo)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_IO_PENDING)
            return transferFailure(h.handle, err);
        h.writing = true;
    }
    return {Transfer::Outcome::Done, std::ptrdiff_t(n), std::string()};
}

void Serial::close()
{
    if (!held_)
        return;
    finishWriting();
    const std::unique_ptr<Held> held = std::move(held_);
    if (held->reading)
        cancel(held->handle, held->readIo);
    if (held->writing)
        cancel(held->handle, held->writeIo);
    ::SetCommState(held->handle, &held->saved);
    // ~Held closes the handle and the events.
}

} // namespace win32
