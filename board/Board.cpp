#include "Board.h"
#include "RawPty.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

Board::Board(QObject *parent) : QObject(parent)
{
    sendTimer_.setTimerType(Qt::PreciseTimer);
    connect(&sendTimer_, &QTimer::timeout, this, &Board::sendReading);
    statsTimer_.setInterval(1000);
    connect(&statsTimer_, &QTimer::timeout, this, &Board::updateStats);
    failSafe_.setSingleShot(true);
    failSafe_.setInterval(FailSafeMs);
    connect(&failSafe_, &QTimer::timeout, this, &Board::goDark);
}

Board::~Board()
{
    if (!linkPath_.isEmpty())
        QFile::remove(linkPath_);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

QString Board::start(const QString &linkPath)
{
    char name[128] = {};
    if (openRawPty(&master_, &slave_, name, sizeof name, B9600) != 0)
        return QStringLiteral("cannot create a pseudo-terminal pair: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    slavePath_ = QString::fromLocal8Bit(name);

    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        // A link left by a board that was killed is replaced; anything else there is the user's
        // and stays ("File exists").
        struct stat st {};
        if (::lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(link.constData());
        if (::symlink(QFile::encodeName(slavePath_).constData(), link.constData()) != 0)
            return QStringLiteral("cannot make the link %1 to %2: %3")
                .arg(linkPath, slavePath_, QString::fromLocal8Bit(strerror(errno)));
        linkPath_ = linkPath;
    }

    readable_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &Board::readFrames);
    sinceStats_.start();
    statsTimer_.start();
    setRate(rate_);
    return QString();
}

void Board::readFrames()
{
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
        // No panel has the slave open (EIO): wait a moment instead of spinning on the notifier.
        readable_->setEnabled(false);
        QTimer::singleShot(50, readable_, [this] { readable_->setEnabled(true); });
        return;
    }
    if (const std::optional<FrameReader::Frame> f = reader_.feed(QByteArray(buf, n))) {
        last_ = *f;
        failSafe_.start();
        const bool resumed = !receiving_;
        receiving_ = true;
        emit frameReceived();
        if (resumed)
            emit statsChanged();
    }
}

void Board::goDark()
{
    last_ = FrameReader::Frame{};
    receiving_ = false;
    emit frameReceived();
    emit statsChanged();
}

void Board::setReading(std::optional<int> value)
{
    reading_ = value ? std::optional<int>(std::clamp(*value, 0, 255)) : std::nullopt;
}

// One reading per period; the period is never shorter than a byte's 1.04 ms at 9600 baud.
void Board::setRate(int perSecond)
{
    rate_ = std::clamp(perSecond, 1, 960);
    sendTimer_.setInterval(std::max(1, 1000 / rate_));
    if (master_ >= 0)
        sendTimer_.start();
}

void Board::sendReading()
{
    if (!reading_)
        return;
    const char byte = char(*reading_);
    if (::write(master_, &byte, 1) == 1) {
        emit readingSent(*reading_);
        return;
    }
    if (errno != EAGAIN && errno != EIO)
        qWarning("demoboard: write failed: %s", strerror(errno));
}

void Board::updateStats()
{
    const quint64 good = reader_.goodFrames();
    fps_ = double(good - framesAtLastStats_) * 1000.0 / double(std::max<qint64>(1, sinceStats_.restart()));
    framesAtLastStats_ = good;
    emit statsChanged();
}
