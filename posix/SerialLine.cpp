#include "SerialLine.h"

#include "DeviceSteps.h"
#include "Platform.h"
#include "PortLock.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// The lines this process has open: the one registry of them, for the ways out of the process.
// What an open line took on its device outside the process (the exclusive mode, which belongs to
// the device, not to the descriptor; the lock file) must be given back before the process goes,
// or the device stays refused.
QSet<SerialLine *> &openLines()
{
    static QSet<SerialLine *> open;
    return open;
}

// Whether a failed read or write says that the line hung up: the device is gone for good.
bool deviceIsGone(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE;
}

} // namespace

// The open line: its one descriptor, which carries the bytes, the settings, the flock and the
// exclusive mode, and what the open took on the device outside the process.
struct SerialLine::Held
{
    int fd = -1;
    QByteArray device;   // after links are resolved
    QString lockDevice;  // the device's name under /dev, which names its lock file
    termios saved {};    // the line's settings before the open, given back at close
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
};

SerialLine::SerialLine(QObject *parent) : QObject(parent) {}

SerialLine::~SerialLine()
{
    close();
}

// The device is claimed in the order that keeps other programs' claims intact: it must exist, be
// a terminal and not one of a person or of the kernel, no live process may hold its lock file, no
// other program may hold a flock on it; only then are the line settings put and the lock file and
// exclusive mode taken.
QString SerialLine::open(const QByteArray &device, const LineSettings &settings)
{
    close();
    const DeviceSteps::Node node = DeviceSteps::checkNode(device);
    if (!node.problem.isEmpty())
        return node.problem;
    const DeviceSteps::Resolved resolved = DeviceSteps::resolve(device);
    if (!resolved.problem.isEmpty())
        return resolved.problem;
    const DeviceSteps::Opened opened = DeviceSteps::openDevice(resolved.path);
    if (!opened.problem.isEmpty())
        return opened.problem;

    auto held = std::make_unique<Held>();
    held->fd = opened.fd;
    held->device = resolved.path;
    const auto fail = [&](const QString &why) {
        ::close(held->fd);
        return why;
    };
    // The lock file is named from the device's number, so every path to it meets the same one.
    held->lockDevice = PortLock::lockDevice(node.number, QFile::decodeName(resolved.path));
    if (const QString why = DeviceSteps::claim(held->fd, held->lockDevice); !why.isEmpty())
        return fail(why);
    if (::tcgetattr(held->fd, &held->saved) != 0)
        return fail(Platform::errorText(errno));
    if (const QString why = DeviceSteps::putSettings(held->fd, settings); !why.isEmpty())
        return fail(why);
    if (const QString why = PortLock::stamp(held->lockDevice); !why.isEmpty()) {
        ::tcsetattr(held->fd, TCSANOW, &held->saved);
        return fail(why);
    }
    DeviceSteps::takeExclusive(held->fd);
    DeviceSteps::keepModemLinesUp(held->fd);

    held->readable = new QSocketNotifier(held->fd, QSocketNotifier::Read, this);
    held->writable = new QSocketNotifier(held->fd, QSocketNotifier::Write, this);
    held->readable->setEnabled(false);
    held->writable->setEnabled(false);
    connect(held->readable, &QSocketNotifier::activated, this, &SerialLine::readable);
    connect(held->writable, &QSocketNotifier::activated, this, &SerialLine::writable);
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
    return held_ ? DeviceSteps::putSettings(held_->fd, settings) : QString();
}

namespace {

// One read or write, tried again when a signal cut it short, and told as bytes moved, nothing to
// move now, the device gone, or a failure with its reason. A call that moves nothing without an
// error is asked whether the line hung up (for a read, that is how a terminal tells it).
template <typename Call, typename HungUp>
SerialLine::Transfer transfer(Call call, HungUp hungUp)
{
    using Outcome = SerialLine::Transfer::Outcome;
    for (;;) {
        const ssize_t n = call();
        if (n > 0)
            return {Outcome::Done, n, QString()};
        if (n == 0)
            return hungUp() ? SerialLine::Transfer{Outcome::Gone, 0, QString()} : SerialLine::Transfer{};
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN || err == EWOULDBLOCK)
            return {};
        if (deviceIsGone(err))
            return {Outcome::Gone, 0, QString()};
        return {Outcome::Failed, 0, Platform::errorText(err)};
    }
}

} // namespace

SerialLine::Transfer SerialLine::read(char *into, qsizetype size)
{
    const int fd = held_->fd;
    // With the line's settings (no minimum count, no time-out) a read with nothing waiting gives
    // 0, as a terminal that hung up does; poll tells the two apart.
    return transfer([&] { return ::read(fd, into, size_t(size)); },
                    [fd] {
                        pollfd p{fd, POLLIN, 0};
                        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
                    });
}

SerialLine::Transfer SerialLine::write(const char *from, qsizetype size)
{
    return transfer([&] { return ::write(held_->fd, from, size_t(size)); }, [] { return false; });
}

void SerialLine::watchReadable(bool on)
{
    if (held_)
        held_->readable->setEnabled(on);
}

void SerialLine::watchWritable(bool on)
{
    if (held_)
        held_->writable->setEnabled(on);
}

void SerialLine::close()
{
    if (!held_)
        return;
    emit aboutToClose();
    openLines().remove(this);
    const std::unique_ptr<Held> held = std::move(held_);
    // Off before their descriptor goes; deleted later, as close may run inside their own signal.
    held->readable->setEnabled(false);
    held->writable->setEnabled(false);
    held->readable->deleteLater();
    held->writable->deleteLater();
    ::tcsetattr(held->fd, TCSANOW, &held->saved);
    PortLock::release(held->lockDevice);
    DeviceSteps::giveBackExclusive(held->fd);
    ::close(held->fd);
}

void SerialLine::releaseAllHeld()
{
    for (SerialLine *line : std::as_const(openLines())) {
        DeviceSteps::giveBackExclusive(line->held_->fd);
        PortLock::release(line->held_->lockDevice);
    }
}

void SerialLine::closeAllOpen()
{
    const QSet<SerialLine *> open = openLines();
    for (SerialLine *line : open)
        line->close();
}
