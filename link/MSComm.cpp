#include "MSComm.h"

#include "Refusal.h"
#include "SerialLine.h"
#include "ExactTimer.h"


MSComm::MSComm(QObject *parent)
    : QObject(parent), line_(new SerialLine(this)), readWindow_(new ExactTimer(this))
{
    received_.reserve(ReceiveBufferSize);
    pendingOutput_.reserve(TransmitBufferSize);
    readWindow_->setSingleShot(true);
    connect(line_, &SerialLine::readable, this, &MSComm::readData);
    connect(readWindow_, &ExactTimer::timeout, this, &MSComm::readStream);
    connect(line_, &SerialLine::writable, this, &MSComm::writePending);
    // However the line closes (this control's close, or every line's on the way out after an
    // error), the frame that waits goes out whole where the device takes it.
    connect(line_, &SerialLine::aboutToClose, this, [this] {
        if (goneReason_.isEmpty())
            writePending();
    });
}

MSComm::~MSComm()
{
    closePort();
}

QString MSComm::portLabel() const
{
    // Once open, the name the user gave comes first, and the device it led to follows when that
    // is another name (a link, a by-id name): a later report names what the user knows.
    const QByteArray given = device_.isEmpty() ? portDevices_.value(commPort_).device : givenName_;
    if (given.isEmpty())
        return QStringLiteral("serial port %1").arg(commPort_);
    if (device_.isEmpty() || device_ == given)
        return QStringLiteral("serial port %1 (%2)").arg(commPort_).arg(displayDeviceName(given));
    return QStringLiteral("serial port %1 (%2 (%3))").arg(commPort_).arg(displayDeviceName(given), displayDeviceName(device_));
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

void MSComm::setPortDevice(qint16 n, const PortDevice &device)
{
    portDevices_.insert(n, device);
}

void MSComm::setSettings(const QString &settings)
{
    QString why;
    const std::optional<LineSettings> parsed = parseLineSettings(settings, &why);
    if (!parsed)
        throw Refusal(QStringLiteral("invalid Settings \"%1\": %2").arg(displayDeviceName(settings.toUtf8()), why));
    if (portOpen()) {
        why = line_->applySettings(*parsed); // refused, the line keeps what it had
        if (!why.isEmpty())
            refuse(QStringLiteral("cannot apply Settings \"%1\" to").arg(displayDeviceName(settings.toUtf8())), why);
    }
    settings_ = *parsed;
    settingsText_ = settings;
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
    return line_->isOpen() && goneReason_.isEmpty();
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

// Claims the device of the port (see SerialLine::open) with the port's settings.
void MSComm::openPort()
{
    closePort(); // what is left of a device that went away
    device_.clear();
    const QString what = QStringLiteral("cannot open");
    const auto given = portDevices_.constFind(commPort_);
    if (given == portDevices_.cend())
        refuse(what, QStringLiteral("no device was given for it"));
    const PortDevice chosen = *given;
    if (!chosen.problem.isEmpty())
        refuse(what, chosen.problem);
    if (const QString why = line_->open(chosen.device, settings_); !why.isEmpty())
        refuse(what, why);

    device_ = line_->device();
    givenName_ = chosen.device;
    goneReason_.clear();
    received_.clear();
    pendingOutput_.clear();
    overflowing_ = false;
    line_->watchReadable(true);
}

void MSComm::closePort()
{
    if (!line_->isOpen())
        return;
    readWindow_->stop();
    line_->close(); // the line gets its settings back, and the device its claim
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
    // Straight to the device, in the handler that put it: no second pass through the event loop.
    // Only what the device does not take at once waits, behind what waits already.
    QString why;
    if (pendingOutput_.isEmpty()) {
        qsizetype taken = 0;
        why = writeOut(bytes.constData(), bytes.size(), taken);
        if (why.isEmpty() && taken < bytes.size()) {
            pendingOutput_.append(bytes.constData() + taken, bytes.size() - taken);
            line_->watchWritable(true);
        }
    } else {
        pendingOutput_ += bytes;
        why = writePending();
    }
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
    qsizetype taken = 0;
    const QString why = writeOut(pendingOutput_.constData(), pendingOutput_.size(), taken);
    if (why.isEmpty()) {
        pendingOutput_.remove(0, taken);
        line_->watchWritable(!pendingOutput_.isEmpty());
    }
    return why;
}

// Hands the device as much of the size bytes at data as it takes now, and says in taken how many
// it took. When the device refuses them, nothing waits to be sent any more (the line is not
// watched for room) and the reason is returned; else nothing.
QString MSComm::writeOut(const char *data, qsizetype size, qsizetype &taken)
{
    taken = 0;
    while (taken < size) {
        const SerialLine::Transfer put = line_->write(data + taken, size - taken);
        if (put.outcome == SerialLine::Transfer::Outcome::Done) {
            if (put.bytes == 0)
                break; // the rest when the device has room
            taken += put.bytes;
            continue;
        }
        pendingOutput_.clear();
        line_->watchWritable(false);
        if (put.outcome == SerialLine::Transfer::Outcome::Gone) {
            markGone();
            return goneReason_;
        }
        return put.why;
    }
    return QString();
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
        const SerialLine::Transfer got = line_->read(into, want);
        if (room > 0)
            received_.resize(start + got.bytes);
        if (got.outcome == SerialLine::Transfer::Outcome::Gone) {
            markGone();
            return -1;
        }
        if (got.outcome == SerialLine::Transfer::Outcome::Failed) {
            post(LineErrorEvent);
            return qMax<qsizetype>(came, 1); // a failing line is paced like a busy one
        }
        if (got.bytes == 0)
            return came;
        came += got.bytes;
        if (room <= 0 && !overflowing_) {
            overflowing_ = true;
            post(ReceiveOverflowEvent);
        }
        if (got.bytes < want)
            return came; // all there was: no second read to find that out
    }
}

// The device has bytes after a quiet spell: they are read at once, and from then on the device is
// read once per read window (readStream) until the line is quiet again. Reading on the window's
// timer keeps the panel waking on its own core: a chunk from a UART's FIFO or a USB adapter every
// few milliseconds would otherwise wake it from the writer's core each time, and a wake-up that
// moves the panel to a cold core costs several times one that does not.
void MSComm::readData()
{
    line_->watchReadable(false);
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
        line_->watchReadable(true);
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

// The device went away (an adapter unplugged, the far end of a pseudo-terminal closed): reading
// stops, the next put is refused, and the port is closed from the event loop.
void MSComm::markGone()
{
    if (!goneReason_.isEmpty())
        return;
    goneReason_ = QStringLiteral("the device is gone (the line hung up)");
    line_->watchReadable(false);
    line_->watchWritable(false);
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
    if (pending_.isEmpty())
        return;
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
}

void MSComm::deliver(qint16 code)
{
    commEvent_ = code;
    delivering_ = true;
    emit OnComm();
    delivering_ = false;
}

#include "moc_MSComm.cpp"
