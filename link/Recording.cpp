#include "Recording.h"

#include "Milliseconds.h"
#include "Platform.h"
#include "PortName.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A flush rides on an event once the oldest row waiting is this old; the timer, armed when the
// buffer gets its first row, flushes at FlushMs when no event comes.
constexpr qint64 RideNs = qint64(Recording::FlushMs - 50) * 1000000;
constexpr int TimerMs = Recording::FlushMs - 10;

// More than this waiting is written out at once, whatever its age: the buffer stays small.
constexpr qsizetype MostBuffered = 64 * 1024;

int putByte(char *out, quint8 value)
{
    int k = 0;
    if (value >= 100)
        out[k++] = char('0' + value / 100);
    if (value >= 10)
        out[k++] = char('0' + value / 10 % 10);
    out[k++] = char('0' + value % 10);
    return k;
}

// The row of one event into out (room for 32 characters); returns its length.
int putRow(char *out, const PanelEvent &event)
{
    int k = putMilliseconds(out, event.tNs);
    const char *kind = ",an0,";
    switch (event.kind) {
    case PanelEvent::Kind::An0:
        break;
    case PanelEvent::Kind::Level1:
        kind = ",level1,";
        break;
    case PanelEvent::Kind::Level2:
        kind = ",level2,";
        break;
    case PanelEvent::Kind::Leds:
        kind = ",leds,";
        break;
    }
    for (const char *c = kind; *c; ++c)
        out[k++] = *c;
    if (event.kind == PanelEvent::Kind::Leds) {
        for (int bit = 6; bit >= 0; --bit) // LED7 first
            out[k++] = (event.value >> bit) & 1 ? '1' : '0';
    } else {
        k += putByte(out + k, event.value);
    }
    out[k++] = '\n';
    return k;
}

// One field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line end.
QByteArray csvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r'))
        field = '"' + field.replace("\"", "\"\"") + '"';
    return field;
}

} // namespace

int Recording::createFile(const QByteArray &file, QString &why)
{
    const QString shown = displayDeviceName(file);
    if (file == "-") {
        if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
            why = QStringLiteral("cannot record to standard output: it is closed");
            return -1;
        }
        return STDOUT_FILENO;
    }
    // O_EXCL makes the check and the making one step: nothing that exists, not even a link to a
    // file elsewhere, is ever written over.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0)
        return fd;
    const int err = errno;
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).path());
    if (err == EEXIST)
        why = QStringLiteral("cannot record to %1: it exists already, and a recording never replaces a file").arg(shown);
    else if (err == ENOENT)
        why = QStringLiteral("cannot record to %1: its folder %2 does not exist").arg(shown, displayDeviceName(folder));
    else if (err == EACCES)
        why = QStringLiteral("cannot record to %1: the folder %2 is not writable (%3)")
                  .arg(shown, displayDeviceName(folder), Platform::errorText(err));
    else
        why = QStringLiteral("cannot record to %1: %2").arg(shown, Platform::errorText(err));
    return -1;
}

Recording::Recording(int fd, const QByteArray &name, QObject *parent)
    : QObject(parent), fd_(fd), name_(name), flushTimer_(new QTimer(this))
{
    struct stat st {};
    regularFile_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    flushTimer_->setSingleShot(true);
    flushTimer_->setTimerType(Qt::PreciseTimer);
    flushTimer_->setInterval(TimerMs);
    connect(flushTimer_, &QTimer::timeout, this, &Recording::flush);
    buffer_.reserve(8 * 1024);
    const QByteArray head = header();
    append(head.constData(), head.size(), 0);
}

Recording::~Recording()
{
    flush();
    closeFile();
}

void Recording::follow(PanelEvents *events)
{
    events_ = events;
    connect(events, &PanelEvents::happened, this, &Recording::take);
    connect(events, &PanelEvents::ended, this, &Recording::finish);
}

QByteArray Recording::header()
{
    return QByteArrayLiteral("t_ms,kind,value\n");
}

QByteArray Recording::row(const PanelEvent &event)
{
    char out[32];
    return QByteArray(out, putRow(out, event));
}

QByteArray Recording::endRow(qint64 tNs, const QString &reason)
{
    char out[MostMillisecondsChars];
    return QByteArray(out, putMilliseconds(out, tNs)) + ",end," + csvField(reason) + '\n';
}

QByteArray Recording::startRow(const QString &key, const QString &value)
{
    return "0.000,start," + csvField(key + QLatin1Char('=') + value) + '\n';
}

void Recording::start(const QByteArray &device, const QString &version)
{
    const qint64 sinceOpenMs = events_ ? events_->elapsedNs() / 1000000 : 0;
    const QString opened = QDateTime::currentDateTimeUtc().addMSecs(-sinceOpenMs).toString(Qt::ISODateWithMs);
    const QByteArray rows = startRow(QStringLiteral("time"), opened)
                            + startRow(QStringLiteral("device"), displayDeviceName(device))
                            + startRow(QStringLiteral("version"), version);
    append(rows.constData(), rows.size(), events_ ? events_->elapsedNs() : 0);
}

void Recording::take(const PanelEvent &event)
{
    char out[32];
    append(out, putRow(out, event), event.tNs);
}

void Recording::append(const char *data, qsizetype size, qint64 tNs)
{
    if (fd_ < 0)
        return;
    if (oldestNs_ < 0) {
        oldestNs_ = tNs;
        flushTimer_->start();
    }
    buffer_.append(data, size);
    if (tNs - oldestNs_ >= RideNs || buffer_.size() >= MostBuffered)
        flush();
}

void Recording::flush()
{
    flushTimer_->stop();
    oldestNs_ = -1;
    if (buffer_.isEmpty() || fd_ < 0)
        return;
    writeOut(buffer_); // a failure stops the recording there
    buffer_.truncate(0); // keeps its room for the next rows
}

// Writes data whole, or reports why not and leaves the file with whole rows only, the end row
// "error" last where it still fits. Returns whether all was written.
bool Recording::writeOut(const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int err = n < 0 ? errno : ENOSPC;
        // A row cut short is taken back, so every line of the file stays a whole row.
        const qsizetype whole = done > 0 ? data.lastIndexOf('\n', done - 1) + 1 : 0;
        if (regularFile_ && whole < done && ::ftruncate(fd_, written_ + whole) == 0)
            done = whole;
        written_ += done;
        fail(err, true);
        return false;
    }
    written_ += done;
    return true;
}

void Recording::fail(int err, bool endRowFollows)
{
    const QString line = QStringLiteral("cannot write the recording %1: %2; the recording stops, the panel carries on")
                             .arg(name_ == "-" ? QStringLiteral("to standard output") : displayDeviceName(name_),
                                  Platform::errorText(err));
    std::fprintf(stderr, "demopanel: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (endRowFollows) {
        const QByteArray last = endRow(events_ ? events_->elapsedNs() : 0, QStringLiteral("error"));
        const ssize_t n = ::write(fd_, last.constData(), size_t(last.size()));
        if (n == last.size()) {
            written_ += n;
        } else if (n > 0 && regularFile_) { // an end row cut short is taken back
            const int undone = ::ftruncate(fd_, written_);
            Q_UNUSED(undone);
        }
    }
    closeFile();
    emit stopped(line);
}

void Recording::finish(const QString &reason)
{
    if (fd_ < 0)
        return;
    const QByteArray last = endRow(events_ ? events_->elapsedNs() : 0, reason);
    buffer_.append(last);
    flush();
    if (fd_ < 0)
        return; // the write failed, and said so
    if (regularFile_ && ::fsync(fd_) != 0) {
        fail(errno, false); // the end row is in already
        return;
    }
    closeFile();
}

void Recording::closeFile()
{
    flushTimer_->stop();
    if (fd_ < 0)
        return;
    if (fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
}
