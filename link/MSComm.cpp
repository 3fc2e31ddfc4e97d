#include "MSComm.h"

#include "ExactTimer.h"
#include "PortLock.h"
#include "PortName.h"
#include "LockHolder.h"
#include "Refusal.h"
#include "TerminalRules.h"

#include <QFile>
#include <QSerialPort>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QSerialPort::Parity qtParity(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None: return QSerialPort::NoParity;
    case LineSettings::Parity::Even: return QSerialPort::EvenParity;
    case LineSettings::Parity::Odd: return QSerialPort::OddParity;
    case LineSettings::Parity::Mark: return QSerialPort::MarkParity;
    case LineSettings::Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(LineSettings::StopBits s)
{
    switch (s) {
    case LineSettings::StopBits::One: return QSerialPort::OneStop;
    // With 5 data bits a UART asked for two stop bits sends one and a half.
    case LineSettings::StopBits::OneAndHalf: return QSerialPort::TwoStop;
    case LineSettings::StopBits::Two: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

// The descriptors this process holds in exclusive mode: the flag belongs to the device, not to
// the descriptor, so it must be cleared before the process goes or the device stays refused.
QSet<int> &exclusiveDescriptors()
{
    static QSet<int> held;
    return held;
}

// The controls of this process whose port is open, for closeAllOpen().
QSet<MSComm *> &openControls()
{
    static QSet<MSComm *> open;
    return open;
}

} // namespace

MSComm::MSComm(QObject *parent)
    : QObject(parent), port_(new QSerialPort(this)), readable_(new QSocketNotifier(QSocketNotifier::Read, this)),
      writable_(new QSocketNotifier(QSocketNotifier::Write, this)), readWindow_(new ExactTimer(this))
{
    received_.reserve(ReceiveBufferSize);
    pendingOutput_.reserve(TransmitBufferSize);
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    readWindow_->setSingleShot(true);
    connect(readable_, &QSocketNotifier::activated, this, &MSComm::readData);
    connect(readWindow_, &ExactTimer::timeout, this, &MSComm::readStream);
    connect(writable_, &QSocketNotifier::activated, this, &MSComm::writePending);
}

MSComm::~MSComm()
{
    closePort();
}

QString MSComm::portLabel() const
{
    // Once open, the name the user gave comes first, and the device it led to follows when that
    // is another name (a link, a by-id name): a later report names what the user knows.
    const QByteArray given = device_.isEmpty() ? portDevice(commPort_).device : givenName_;
    if (given.isEmpty())
        return QStringLiteral("serial port %1").arg(commPort_);
    if (device_.isEmpty() || device_ == given)
        return QStringLiteral("serial port %1 (%2)").arg(commPort_).arg(displayDeviceName(given));
    return QStringLiteral("serial port %1 (%2 (%3))").arg(commPort_).arg(displayDeviceName(given), displayDeviceName(device_));
}

void MSComm::releaseAllHeld()
{
    for (const int fd : std::as_const(exclusiveDescriptors()))
        ::ioctl(fd, TIOCNXCL);
    exclusiveDescriptors().clear();
    PortLock::releaseAllHeld();
}

void MSComm::closeAllOpen()
{
    const QSet<MSComm *> open = openControls();
    for (MSComm *control : open)
        control->closePort();
}

void MSComm::refuse(const QString &what, const QString &why) const
{
    throw Refusal(QStringLiteral("%1 %2: %3").arg(what, portLabel(), why));
}

void MSComm::setCommPort(qint16 port)
{
    if (port < 1)
        throw Refusal(QStringLiteral("cannot set CommPort to %1: port numbers start at 1").arg(port));
    if (portOpen())
        refuse(QStringLiteral("cannot set CommPort to %1 on").arg(port), QStringLiteral("the port is open"));
    commPort_ = port;
}

void MSComm::setSettings(const QString &settings)
{
    QString why;
    const std::optional<LineSettings> parsed = parseLineSettings(settings, &why);
    if (!parsed)
        throw Refusal(QStringLiteral("invalid Settings \"%1\": %2").arg(displayDeviceName(settings.toUtf8()), why));
    if (portOpen()) {
        why = applySettings(*parsed);
        if (!why.isEmpty()) {
            applySettings(settings_); // back to what the port had; it took those before
            refuse(QStringLiteral("cannot apply Settings \"%1\" to").arg(displayDeviceName(settings.toUtf8())), why);
        }
    }
    settings_ = *parsed;
    settingsText_ = settings;
}

// Puts line settings on the port (stored for the next open while it is closed). Returns why the
// open port refused them, or nothing.
QString MSComm::applySettings(const LineSettings &s)
{
    port_->clearError();
    const bool ok = port_->setBaudRate(s.baud) && port_->setDataBits(QSerialPort::DataBits(s.dataBits))
                    && port_->setParity(qtParity(s.parity)) && port_->setStopBits(qtStopBits(s.stopBits))
                    && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (ok || !port_->isOpen())
        return QString();
    const QString why = port_->error() == QSerialPort::UnsupportedOperationError
                            ? QStringLiteral("the device does not support them")
                            : port_->errorString();
    port_->clearError();
    return why;
}

void MSComm::setRThreshold(qint16 bytes)
{
    if (bytes < 0)
        throw Refusal(QStringLiteral("cannot set RThreshold to %1: it cannot be negative").arg(bytes));
    rThreshold_ = bytes;
    if (receiveDue())
        post(ReceiveEvent);
}

void MSComm::setInputLen(qint16 bytes)
{
    if (bytes < 0)
        throw Refusal(QStringLiteral("cannot set InputLen to %1: it cannot be negative").arg(bytes));
    inputLen_ = bytes;
}

bool MSComm::portOpen() const
{
    return port_->isOpen() && goneReason_.isEmpty();
}

void MSComm::setPortOpen(bool open)
{
    if (open == portOpen()) {
        if (open)
            refuse(QStringLiteral("cannot open"), QStringLiteral("the port is already open"));
        return;
    }
    if (open)
        openPort();
    else
        closePort();
}

// Opens the device in the order that keeps other programs' claims intact: the device must exist,
// be a terminal and not one of a person or of the kernel, no live process may hold its lock file,
// no other program may hold a flock on it; only then are the line settings put and the lock file
// and exclusive mode taken.
void MSComm::openPort()
{
    closePort(); // what is left of a device that went away
    device_.clear();
    const PortDevice chosen = portDevice(commPort_);
    const QString what = QStringLiteral("cannot open");
    if (!chosen.problem.isEmpty())
        refuse(what, chosen.problem);

    struct stat st {};
    if (::stat(chosen.device.constData(), &st) != 0)
        refuse(what, systemError(errno));
    if (!S_ISCHR(st.st_mode))
        refuse(what, QStringLiteral("not a serial device"));
    if (const std::optional<QString> why = TerminalRules::refusalFor(st.st_rdev))
        refuse(what, *why);

    // Resolve links, so that every name of one device shares its lock file. The name stays bytes
    // up to here; the serial library takes names as text, so a resolved name must survive that.
    char resolved[PATH_MAX];
    if (!::realpath(chosen.device.constData(), resolved))
        refuse(what, systemError(errno));
    const QByteArray path(resolved);
    const QString device = QFile::decodeName(path);
    if (QFile::encodeName(device) != path)
        refuse(what, QStringLiteral("the device's own name %1 is not valid UTF-8; reach it through a link with a plain name")
                         .arg(displayDeviceName(path)));

    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES)
            refuse(what, systemError(err) + QStringLiteral(
                                                 "; the user needs read and write access to the device "
                                                 "(on Debian: sudo adduser $USER dialout, then log in again)"));
        if (err == EBUSY) {
            // Exclusive mode says only "busy"; a lock file may name who holds it.
            if (const std::optional<qint64> holder = liveLockHolder(device))
                refuse(what, QStringLiteral("held by another program in exclusive mode (%1, lock file %2)")
                                 .arg(describeProcess(*holder), PortLock::path(device)));
            refuse(what, QStringLiteral("held by another program in exclusive mode, or left so by one that was "
                                        "killed (%1)").arg(systemError(err)));
        }
        refuse(what, systemError(err));
    }
    auto fail = [&](const QString &why) {
        ::close(fd);
        refuse(what, why);
    };
    if (!::isatty(fd))
        fail(QStringLiteral("not a serial device"));
    // The lock file is named from the device's number, so every path to it meets the same one.
    const QString lockDevice = PortLock::lockDevice(st.st_rdev, device);
    if (const QString why = claimLock(fd, lockDevice); !why.isEmpty())
        fail(why);

    // The library opens the device for the line settings alone (and gives them back at close);
    // reading and writing go through this control's own descriptor.
    port_->setPortName(device);
    applySettings(settings_);
    if (!port_->open(QIODevice::WriteOnly)) {
        const QString why = port_->errorString();
        port_->clearError();
        fail(why);
    }
    if (const QString why = PortLock::stamp(lockDevice); !why.isEmpty()) {
        port_->close(); // the line gets its settings back
        port_->clearError();
        fail(why);
    }
    ::ioctl(fd, TIOCEXCL);
    exclusiveDescriptors().insert(fd);
    // DTR and RTS stay asserted, as the driver sets them on open: no edge that would reset the board.
    // A pseudo-terminal has no modem lines and refuses the call, which is no failure of the port.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);

    lockDevice_ = lockDevice;
    deviceFd_ = fd;
    device_ = path;
    openControls().insert(this);
    givenName_ = chosen.device;
    goneReason_.clear();
    received_.clear();
    pendingOutput_.clear();
    overflowing_ = false;
    readable_->setSocket(fd);
    writable_->setSocket(fd);
    readable_->setEnabled(true);
}

// Honours the lock file of the device and then the flock of another program on it. Returns why
// the device is held, or nothing when it is free.
QString MSComm::claimLock(int fd, const QString &lockDevice)
{
    const PortLock::Check lock = PortLock::check(lockDevice);
    if (lock.holder)
        return QStringLiteral("held by another program (process %1, lock file %2)").arg(*lock.holder).arg(PortLock::displayPath(lockDevice));
    if (!lock.problem.isEmpty())
        return lock.problem;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? QStringLiteral("held by another program (it has locked the device)") : systemError(errno);
    return QString();
}

void MSComm::closePort()
{
    openControls().remove(this);
    if (!port_->isOpen() && deviceFd_ < 0)
        return;
    if (deviceFd_ >= 0 && goneReason_.isEmpty())
        writePending(); // the last frame, whole, where the device takes it
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    readWindow_->stop();
    if (port_->isOpen()) {
        port_->close();
        port_->clearError();
    }
    PortLock::release(lockDevice_);
    if (deviceFd_ >= 0) {
        ::ioctl(deviceFd_, TIOCNXCL);
        exclusiveDescriptors().remove(deviceFd_);
        ::close(deviceFd_);
        deviceFd_ = -1;
    }
    received_.clear();
    pendingOutput_.clear();
    overflowing_ = false;
}

QByteArray MSComm::input()
{
    if (!portOpen())
        refuse(QStringLiteral("cannot read Input of"), goneReason_.isEmpty() ? QStringLiteral("the port is not open")
                                                                            : goneReason_);
    const qsizetype n = inputLen_ > 0 ? qMin<qsizetype>(inputLen_, received_.size()) : received_.size();
    QByteArray taken = received_.first(n);
    received_.remove(0, n);
    if (received_.size() < ReceiveBufferSize)
        overflowing_ = false;
    // Bytes still waiting get the next notification: after this handler, from whoever raised it,
    // or, when the read came from outside any handler, in turn through the event loop.
    if (receiveDue() && !delivering_)
        post(ReceiveEvent);
    return taken;
}

void MSComm::setOutput(const QByteArray &bytes)
{
    const QString what = QStringLiteral("cannot write to");
    if (!portOpen())
        refuse(what, goneReason_.isEmpty() ? QStringLiteral("the port is not open") : goneReason_);
    if (pendingOutput_.size() + bytes.size() > TransmitBufferSize)
        refuse(what, QStringLiteral("transmit buffer full (%1 of %2 bytes queued, %3 more put)")
                         .arg(pendingOutput_.size())
                         .arg(TransmitBufferSize)
                         .arg(bytes.size()));
    pendingOutput_ += bytes;
    // Straight to the device, in the handler that put it: no second pass through the event loop.
    const QString why = writePending();
    if (!why.isEmpty())
        refuse(what, why);
    // While bytes stream in, the program is awake anyway: the device is read right after its
    // handler, never inside it.
    if (readWindow_->isActive() && !readAfterPutQueued_) {
        readAfterPutQueued_ = true;
        QMetaObject::invokeMethod(this, &MSComm::readAfterPut, Qt::QueuedConnection);
    }
}

void MSComm::readAfterPut()
{
    readAfterPutQueued_ = false;
    if (readWindow_->isActive()) // still streaming: not gone, closed or quiet meanwhile
        readStream();
}

// Hands the device what waits to be sent, as much as it takes now; the rest goes when it has room.
// Returns why the device refused it, or nothing.
QString MSComm::writePending()
{
    while (!pendingOutput_.isEmpty()) {
        const ssize_t n = ::write(deviceFd_, pendingOutput_.constData(), size_t(pendingOutput_.size()));
        if (n > 0) {
            pendingOutput_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        const int err = errno;
        pendingOutput_.clear();
        writable_->setEnabled(false);
        if (deviceIsGone(err)) {
            markGone();
            return goneReason_;
        }
        return systemError(err);
    }
    writable_->setEnabled(!pendingOutput_.isEmpty());
    return QString();
}

// Whether a failed read or write says that the line hung up: the device is gone for good.
bool MSComm::deviceIsGone(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE;
}

// Moves what the device holds into the bounded receive buffer, in one read where it can. Bytes that
// do not fit are lost and reported once per overflow with ReceiveOverflowEvent. Returns how many
// bytes came, the lost ones too; -1 when the device is gone.
qsizetype MSComm::readDevice()
{
    qsizetype came = 0;
    char scratch[256];
    for (;;) {
        const qsizetype start = received_.size();
        const qsizetype room = ReceiveBufferSize - start;
        if (room > 0)
            received_.resize(start + room);
        char *into = room > 0 ? received_.data() + start : scratch;
        const qsizetype want = room > 0 ? room : qsizetype(sizeof scratch);
        const ssize_t n = ::read(deviceFd_, into, size_t(want));
        const int err = errno;
        if (room > 0)
            received_.resize(start + qMax<ssize_t>(n, 0));
        if (n > 0) {
            came += n;
            if (room <= 0 && !overflowing_) {
                overflowing_ = true;
                post(ReceiveOverflowEvent);
            }
            if (n < want)
                return came; // all there was: no second read to find that out
            continue;
        }
        if (n < 0 && err == EINTR)
            continue;
        // With the line's settings (no minimum count, no time-out) a read with nothing waiting
        // gives 0, as a terminal that hung up does; poll tells the two apart.
        if ((n == 0 && !hungUp()) || (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)))
            return came;
        if (n == 0 || deviceIsGone(err)) {
            markGone();
            return -1;
        }
        post(LineErrorEvent);
        return qMax<qsizetype>(came, 1); // a failing line is paced like a busy one
    }
}

// The device has bytes after a quiet spell: they are read at once, and from then on the device is
// read once per read window (readStream) until the line is quiet again. Reading on the window's
// timer keeps the panel waking on its own core: a chunk from a UART's FIFO or a USB adapter every
// few milliseconds would otherwise wake it from the writer's core each time, and a wake-up that
// moves the panel to a cold core costs several times one that does not.
void MSComm::readData()
{
    readable_->setEnabled(false);
    sinceBytes_.start();
    readWindow_->start(ReadWindowMs);
    if (readDevice() > 0)
        raiseReceived();
}

// Reads what came since the last read, at the end of a read window or after a put, and starts the
// next window from now. After QuietMs without a byte the line is quiet, and the next byte is read
// as it comes.
void MSComm::readStream()
{
    const qsizetype came = readDevice();
    if (came < 0)
        return;
    if (came > 0) {
        sinceBytes_.start();
    } else if (sinceBytes_.elapsed() >= QuietMs) {
        readWindow_->stop();
        readable_->setEnabled(true);
        return;
    }
    readWindow_->start(ReadWindowMs);
    raiseReceived();
}

bool MSComm::receiveDue() const
{
    return rThreshold_ > 0 && received_.size() >= rThreshold_;
}

// Raises one receive notification after another while bytes wait, each handler to its end
// before the next is raised, up to NotificationsInLine in this pass; the rest, and everything
// while other events wait to be raised, go in turn through the event loop. A handler that takes
// no byte gets no second notification here: the next read of Input raises it.
void MSComm::raiseReceived()
{
    for (int raised = 0; receiveDue(); ++raised) {
        if (raised == NotificationsInLine || !pending_.isEmpty() || delivering_) {
            post(ReceiveEvent);
            return;
        }
        const qsizetype waiting = received_.size();
        deliver(ReceiveEvent);
        if (received_.size() >= waiting)
            return;
    }
}

// Whether the other end of the line is gone for good.
bool MSComm::hungUp() const
{
    pollfd p{deviceFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The device went away (an adapter unplugged, the far end of a pseudo-terminal closed): reading
// stops, the next put is refused, and the port is closed from the event loop.
void MSComm::markGone()
{
    if (!goneReason_.isEmpty())
        return;
    goneReason_ = QStringLiteral("the device is gone (the line hung up)");
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    readWindow_->stop();
    QMetaObject::invokeMethod(this, &MSComm::closePort, Qt::QueuedConnection);
    post(DeviceGoneEvent);
}

// Events are raised one at a time through the event loop, never from inside a call of the
// control, so a handler of OnComm is never re-entered.
void MSComm::post(qint16 code)
{
    if (!pending_.contains(code))
        pending_.append(code);
    if (!deliveryQueued_) {
        deliveryQueued_ = true;
        QMetaObject::invokeMethod(this, &MSComm::deliverNext, Qt::QueuedConnection);
    }
}

void MSComm::deliverNext()
{
    deliveryQueued_ = false;
    while (!pending_.isEmpty()) {
        const qint16 code = pending_.takeFirst();
        if (code == ReceiveEvent) {
            raiseReceived(); // a receive notice lapses when the bytes were taken before it came round
            return;
        }
        if (!pending_.isEmpty()) {
            deliveryQueued_ = true;
            QMetaObject::invokeMethod(this, &MSComm::deliverNext, Qt::QueuedConnection);
        }
        deliver(code);
        if (receiveDue()) // bytes its handler left waiting
            post(ReceiveEvent);
        return;
    }
}

void MSComm::deliver(qint16 code)
{
    commEvent_ = code;
    delivering_ = true;
    emit OnComm();
    delivering_ = false;
}
