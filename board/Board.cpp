#include "Board.h"

#include "Platform.h"

#include <QFile>

#include <cerrno>

Board::Board(QObject *parent) : QObject(parent)
{
    connect(&line_, &PseudoTerminal::received, this, &Board::readFrames);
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
    const OwnLink::Removal removal = link_.remove();
    if (removal.outcome == OwnLink::Removal::Outcome::Replaced)
        qWarning("demoboard: left %s as it is: it is no longer the link the board made", qPrintable(linkPath_));
    else if (removal.outcome == OwnLink::Removal::Outcome::Failed)
        qWarning("demoboard: cannot remove the link %s: %s", qPrintable(linkPath_), qPrintable(Platform::errorText(removal.error)));
}

QString Board::start(const QString &linkPath)
{
    if (const QString why = line_.open(); !why.isEmpty())
        return QStringLiteral("cannot create a pseudo-terminal pair: %1").arg(why);
    slavePath_ = QFile::decodeName(line_.slavePath());

    if (!linkPath.isEmpty()) {
        // Whatever is there stays, a link too: it may be the user's. A board that was killed
        // (SIGKILL) leaves its link, which cannot be told from the user's and is left to them.
        if (const int err = link_.make(QFile::encodeName(linkPath).toStdString(), line_.slavePath().toStdString()); err != 0)
            return QStringLiteral("cannot make the link %1 to %2: %3%4")
                .arg(linkPath, slavePath_, Platform::errorText(err),
                     err == EEXIST ? QStringLiteral(" (the board replaces nothing; remove it if a board that was killed left it)") : QString());
        linkPath_ = linkPath;
    }

    sinceStats_.start();
    statsTimer_.start();
    setRate(rate_);
    return QString();
}

void Board::readFrames(const QByteArray &bytes)
{
    if (const std::optional<FrameReader::Frame> f = reader_.feed(bytes)) {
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
    if (line_.isOpen())
        sendTimer_.start();
}

// A reading the line does not take now (the panel reads nothing) is not sent; a failed write is
// said once, until a reading goes out again.
void Board::sendReading()
{
    if (!reading_)
        return;
    const PseudoTerminal::Sent sent = line_.send(char(*reading_));
    if (sent.done)
        emit readingSent(*reading_);
    if (!sent.failure.isEmpty() && !sendFailing_)
        qWarning("demoboard: cannot send a reading on %s: %s", qPrintable(slavePath_), qPrintable(sent.failure));
    sendFailing_ = !sent.failure.isEmpty();
}

void Board::updateStats()
{
    const quint64 good = reader_.goodFrames();
    fps_ = double(good - framesAtLastStats_) * 1000.0 / double(std::max<qint64>(1, sinceStats_.restart()));
    framesAtLastStats_ = good;
    emit statsChanged();
}

#include "moc_Board.cpp"
