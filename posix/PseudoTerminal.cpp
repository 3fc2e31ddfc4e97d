#include "PseudoTerminal.h"

#include "Platform.h"
#include "RawPty.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

struct PseudoTerminal::Held
{
    int master = -1;
    int slave = -1;
    QByteArray slavePath;
    QSocketNotifier *readable = nullptr;
};

PseudoTerminal::PseudoTerminal(QObject *parent) : QObject(parent) {}

PseudoTerminal::~PseudoTerminal()
{
    if (!held_)
        return;
    delete held_->readable; // before its descriptor goes
    ::close(held_->master);
    ::close(held_->slave);
}

QString PseudoTerminal::open()
{
    if (held_)
        return QString();
    auto held = std::make_unique<Held>();
    char name[128] = {};
    if (openRawPty(&held->master, &held->slave, name, sizeof name, B9600) != 0)
        return Platform::errorText(errno);
    held->slavePath = QByteArray(name);
    held->readable = new QSocketNotifier(held->master, QSocketNotifier::Read, this);
    connect(held->readable, &QSocketNotifier::activated, this, &PseudoTerminal::readAvailable);
    held_ = std::move(held);
    return QString();
}

bool PseudoTerminal::isOpen() const
{
    return held_ != nullptr;
}

QByteArray PseudoTerminal::slavePath() const
{
    return held_ ? held_->slavePath : QByteArray();
}

void PseudoTerminal::readAvailable()
{
    char buf[4096];
    const ssize_t n = ::read(held_->master, buf, sizeof buf);
    if (n > 0) {
        emit received(QByteArray(buf, n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The slave has no side open (EIO), which the master keeps reporting as readable: look again
    // in a moment instead of spinning on the notifier.
    QSocketNotifier *readable = held_->readable;
    readable->setEnabled(false);
    QTimer::singleShot(50, readable, [readable] { readable->setEnabled(true); });
}

PseudoTerminal::Sent PseudoTerminal::send(char byte)
{
    if (!held_)
        return {false, QStringLiteral("the pseudo-terminal pair is not open")};
    if (::write(held_->master, &byte, 1) == 1)
        return {true, QString()};
    // EAGAIN: the line's buffer is full, as the panel reads nothing; EIO: no side of the slave is
    // open. Neither is a fault of the line.
    if (errno == EAGAIN || errno == EIO)
        return {false, QString()};
    return {false, Platform::errorText(errno)};
}
