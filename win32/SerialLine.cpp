#include "SerialLine.h"

#include "ExactTimer.h"
#include "SeamText.h"
#include "serialwin32.h"

#include <QSet>
#include <QWinEventNotifier>

namespace {

// The lines this process has open: the one registry of them, for the ways out of the process.
// Windows frees a COM port when its handle closes, however the process ends; what must not be
// lost on the way out is the write in flight, which the close would cut short.
QSet<SerialLine *> &openLines()
{
    static QSet<SerialLine *> open;
    return open;
}

win32::LineSettings coreSettings(const LineSettings &s)
{
    win32::LineSettings c;
    c.baud = s.baud;
    c.dataBits = s.dataBits;
    switch (s.parity) {
    case LineSettings::Parity::None: c.parity = win32::LineSettings::Parity::None; break;
    case LineSettings::Parity::Even: c.parity = win32::LineSettings::Parity::Even; break;
    case LineSettings::Parity::Odd: c.parity = win32::LineSettings::Parity::Odd; break;
    case LineSettings::Parity::Mark: c.parity = win32::LineSettings::Parity::Mark; break;
    case LineSettings::Parity::Space: c.parity = win32::LineSettings::Parity::Space; break;
    }
    switch (s.stopBits) {
    case LineSettings::StopBits::One: c.stopBits = win32::LineSettings::StopBits::One; break;
    case LineSettings::StopBits::OneAndHalf: c.stopBits = win32::LineSettings::StopBits::OneAndHalf; break;
    case LineSettings::StopBits::Two: c.stopBits = win32::LineSettings::StopBits::Two; break;
    }
    return c;
}

SerialLine::Transfer seamTransfer(const win32::Transfer &t)
{
    switch (t.outcome) {
    case win32::Transfer::Outcome::Done: return {SerialLine::Transfer::Outcome::Done, qsizetype(t.bytes), QString()};
    case win32::Transfer::Outcome::Gone: return {SerialLine::Transfer::Outcome::Gone, 0, QString()};
    case win32::Transfer::Outcome::Failed: break;
    }
    return {SerialLine::Transfer::Outcome::Failed, 0, SeamText::words(t.why)};
}

// While readable() is watched, the port is asked this often whether bytes wait (a look at the
// driver's queue, ClearCommError). A COM port can also tell by an event (an overlapped WaitCommEvent
// on EV_RXCHAR, whose event a QWinEventNotifier would watch), but under Wine nearly every such wait
// ends at once with ERROR_OPERATION_ABORTED and must be armed again, which costs the process and
// the wine server many times what the looks cost (`tst_win32_line --wakeups` measures both;
// docs/porting.md has the figures). A byte on a quiet line waits at most this long, as long as
// the serial control's own read window (MSComm::ReadWindowMs).
constexpr int ReadLookMs = 5;

} // namespace

// The open line: the core's port, which owns the one handle; the timer that looks for bytes; the
// notifier of the write in flight.
struct SerialLine::Held
{
    win32::Serial port;
    QByteArray device; // "COM3"
    ExactTimer *readLook = nullptr;
    QWinEventNotifier *written = nullptr;
};

SerialLine::SerialLine(QObject *parent) : QObject(parent) {}

SerialLine::~SerialLine()
{
    close();
}

// The name must be a COM port, COM1 to COM256; the port must open for this process alone (share
// mode 0: a port another program holds is refused) and be a communications device; its settings
// are kept to be given back, these put on it and read back.
QString SerialLine::open(const QByteArray &device, const LineSettings &settings)
{
    close();
    auto held = std::make_unique<Held>();
    if (const std::string why = held->port.open(SeamText::coreName(device), coreSettings(settings)); !why.empty())
        return SeamText::words(why);
    held->device = SeamText::seamName(held->port.device());

    held->readLook = new ExactTimer(this);
    held->readLook->setInterval(ReadLookMs);
    connect(held->readLook, &ExactTimer::timeout, this, [this] {
        // Bytes, or a port that cannot say: read() tells which.
        const win32::Transfer waiting = held_->port.waiting();
        if (waiting.outcome != win32::Transfer::Outcome::Done || waiting.bytes > 0)
            emit readable();
    });
    held->written = new QWinEventNotifier(held->port.writeEvent(), this);
    held->written->setEnabled(false);
    connect(held->written, &QWinEventNotifier::activated, this, &SerialLine::writable);
    held_ = std::move(held);
    openLines().insert(this);
    return QString();
}

bool SerialLine::isOpen() const
{
    return held_ != nullptr;
}

QByteArray SerialLine::device() const
{
    return held_ ? held_->device : QByteArray();
}

QString SerialLine::applySettings(const LineSettings &settings)
{
    return held_ ? SeamText::words(held_->port.applySettings(coreSettings(settings))) : QString();
}

SerialLine::Transfer SerialLine::read(char *into, qsizetype size)
{
    return seamTransfer(held_->port.read(into, size));
}

SerialLine::Transfer SerialLine::write(const char *from, qsizetype size)
{
    return seamTransfer(held_->port.write(from, size));
}

void SerialLine::watchReadable(bool on)
{
    if (!held_)
        return;
    if (on && !held_->readLook->isActive())
        held_->readLook->start();
    else if (!on)
        held_->readLook->stop();
}

void SerialLine::watchWritable(bool on)
{
    if (held_)
        held_->written->setEnabled(on);
}

void SerialLine::close()
{
    if (!held_)
        return;
    emit aboutToClose();
    openLines().remove(this);
    const std::unique_ptr<Held> held = std::move(held_);
    // Off before their handles go; deleted later, as close may run inside their own signal.
    held->readLook->stop();
    held->written->setEnabled(false);
    held->readLook->deleteLater();
    held->written->deleteLater();
    held->port.close(); // the write in flight has its time, the line gets its settings back
}

void SerialLine::releaseAllHeld()
{
    for (SerialLine *line : std::as_const(openLines()))
        line->held_->port.finishWriting();
}

void SerialLine::closeAllOpen()
{
    const QSet<SerialLine *> open = openLines();
    for (SerialLine *line : open)
        line->close();
}
