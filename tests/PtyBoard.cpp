/*
 * Carries bytes between a test and the panel over a pseudo-terminal pair. Sending and collecting
 * use the master descriptor and run the Qt event loop between attempts, so that a panel in the
 * same process gets its turn. The slave descriptor serves to look at the line's queue and
 * settings.
 */
#include "PtyBoard.h"
#include "MSComm.h"
#include "RawPty.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyBoard::PtyBoard()
{
    char name[128] = {};
    if (openRawPty(&master_, &slave_, name, sizeof name, 0) != 0)
        qFatal("openpty failed: %s", strerror(errno));
    slavePath_ = QString::fromLocal8Bit(name);
}

PtyBoard::~PtyBoard()
{
    unplug();
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyBoard::becomePort1() const
{
    qputenv("DEMOPANEL_PORT1", slavePath_.toLocal8Bit());
}

void PtyBoard::becomePort1Of(MSComm &comm) const
{
    comm.setPortDevice(1, {slavePath_.toLocal8Bit(), QString(), PortSource::CommandLine});
}

void PtyBoard::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (errno == EAGAIN)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        else
            qFatal("write to the pseudo-terminal failed: %s", strerror(errno));
    }
}

QByteArray PtyBoard::readAvailable()
{
    QByteArray out;
    char buf[4096];
    // Ends at the first read that gives nothing. It relies on a master that does not block; with a
    // blocking one it would hang once the queue is empty.
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

int PtyBoard::waitingOnTheLine() const
{
    int n = -1;
    ::ioctl(slave_, FIONREAD, &n);
    return n;
}

QByteArray PtyBoard::collect(int ms)
{
    QByteArray out;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        out += readAvailable();
        QTest::qSleep(1);
    }
    return out + readAvailable();
}

QByteArray PtyBoard::collectAtLeast(int n, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        out += readAvailable();
        if (out.size() < n)
            QTest::qSleep(1);
    }
    return out;
}

termios PtyBoard::lineSettings() const
{
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

void PtyBoard::unplug()
{
    if (master_ >= 0) {
        ::close(master_);
        // The destructor calls this too and must not close the same number twice, as it may belong
        // to another file by then.
        master_ = -1;
    }
}

QList<QByteArray> framesIn(const QByteArray &stream)
{
    QList<QByteArray> frames;
    qsizetype i = stream.indexOf('\0');
    if (i < 0)
        return frames;
    // From here on frames are cut by count: 80 00 84 80 80 00 81 gives the one frame 84 80 80 00,
    // and the unfinished 81 is dropped.
    for (++i; i + 4 <= stream.size(); i += 4)
        frames.append(stream.mid(i, 4));
    return frames;
}
