#include "Recording.h"

#include "Milliseconds.h"
#include "Platform.h"
#include "PortName.h"

#include <QDateTime>
#include <QTimer>

#include <cstdio>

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

// The row of one event into out (room for RowChars characters); returns its length.
constexpr int RowChars = MostMillisecondsChars + 16;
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
    const RecordFile::Made made = file == "-" ? RecordFile::standardOutput() : RecordFile::create(file);
    const QString shown = displayDeviceName(file);
    const QString folder = displayDeviceName(made.folder);
    switch (made.refusal) {
    case RecordFile::Refusal::None:
        return made.handle;
    case RecordFile::Refusal::Exists:
        why = QStringLiteral("cannot record to %1: it exists already, and a recording never replaces a file").arg(shown);
        break;
    case RecordFile::Refusal::FolderMissing:
        why = QStringLiteral("cannot record to %1: its folder %2 does not exist").arg(shown, folder);
        break;
    case RecordFile::Refusal::FolderNotWritable:
        why = QStringLiteral("cannot record to %1: the folder %2 is not writable (%3)").arg(shown, folder, made.reason);
        break;
    case RecordFile::Refusal::FolderTakesNoFiles:
        why = QStringLiteral("cannot record to %1: the folder %2 takes no new files (%3)").arg(shown, folder, made.reason);
        break;
    case RecordFile::Refusal::StandardOutputClosed:
        why = QStringLiteral("cannot record to %1: standard output is closed").arg(shown);
        break;
    case RecordFile::Refusal::Other:
        why = QStringLiteral("cannot record to %1: %2").arg(shown, made.reason);
        break;
    }
    return -1;
}

Recording::Recording(int fd, const QByteArray &name, QObject *parent)
    : QObject(parent), file_(new RecordFile(fd, this)), name_(name), flushTimer_(new QTimer(this))
{
    connect(file_, &RecordFile::writable, this, &Recording::writeWaiting);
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
    char out[RowChars];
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
    if (!kept_ && file_) {
        kept_ = true;
        file_->keep();
    }
    char out[RowChars];
    append(out, putRow(out, event), event.tNs);
}

void Recording::append(const char *data, qsizetype size, qint64 tNs)
{
    if (state_ != State::Taking)
        return;
    if (oldestNs_ < 0) {
        oldestNs_ = tNs;
        flushTimer_->start();
    }
    buffer_.append(data, size);
    if (tNs - oldestNs_ >= RideNs || buffer_.size() >= MostBuffered)
        flush();
}

// The buffer goes to the file; behind rows that a stream has not taken yet, it waits with them.
void Recording::flush()
{
    flushTimer_->stop();
    oldestNs_ = -1;
    if (buffer_.isEmpty() || !file_)
        return;
    const qsizetype waiting = waiting_.size() - waitingFrom_;
    if (waiting > 0) {
        if (state_ == State::Taking && waiting + buffer_.size() > MostWaiting) {
            buffer_.truncate(0);
            stall();
            return;
        }
        if (waitingFrom_ > waiting_.size() / 2) {
            waiting_.remove(0, waitingFrom_);
            waitingFrom_ = 0;
        }
        waiting_.append(buffer_);
        buffer_.truncate(0); // keeps its room for the next rows
        writeWaiting();
        return;
    }
    qsizetype from = 0;
    if (writeFrom(buffer_, from) && from < buffer_.size()) {
        waiting_ = buffer_.mid(from);
        waitingFrom_ = 0;
        file_->watchWritable(true);
    }
    buffer_.truncate(0);
}

// Writes what waits as far as the file takes it now; a stream that takes no more gets the rest
// when it says it is writable again. A stalled recording closes once its last row is out.
void Recording::writeWaiting()
{
    if (!file_ || !writeFrom(waiting_, waitingFrom_))
        return;
    if (waitingFrom_ < waiting_.size()) {
        file_->watchWritable(true);
        return;
    }
    waiting_.clear();
    waitingFrom_ = 0;
    file_->watchWritable(false);
    if (state_ == State::Stalled)
        closeFile();
}

// Writes rows from data[from] on, as far as the file takes them now, and moves from past what it
// took. Returns false when a write failed: the recording has stopped then, and said why.
bool Recording::writeFrom(const QByteArray &data, qsizetype &from)
{
    while (from < data.size()) {
        const qsizetype piece = nextPiece(data, from);
        const RecordFile::Written w = file_->write(data.constData() + from, piece);
        from += w.bytes;
        written_ += w.bytes;
        if (w.error) {
            // A row cut short is taken back, so every line of a file stays a whole row.
            const qsizetype rowStart = from > 0 ? data.lastIndexOf('\n', from - 1) + 1 : 0;
            if (rowStart < from && file_->cutTo(written_ - (from - rowStart)))
                written_ -= from - rowStart;
            fail(w.error, true);
            return false;
        }
        if (w.bytes < piece)
            return true;
    }
    return true;
}

// The most of data from `from` on that one write takes: up to the file's piece limit, cut after
// the last whole row within it, so that a stream that takes no more holds whole rows only.
qsizetype Recording::nextPiece(const QByteArray &data, qsizetype from) const
{
    const qsizetype left = data.size() - from;
    const qsizetype limit = file_->pieceLimit();
    if (left <= limit)
        return left;
    const qsizetype rowEnd = data.lastIndexOf('\n', from + limit - 1);
    return rowEnd >= from ? rowEnd + 1 - from : limit;
}

// The reader of a stream has left MostWaiting bytes untaken: the recording takes no more rows,
// and its end row goes behind those that wait, to follow them if the reader comes back.
void Recording::stall()
{
    state_ = State::Stalled;
    flushTimer_->stop();
    const QString line = QStringLiteral("cannot write the recording %1: its reader has stopped reading; the recording stops, the "
                                        "panel carries on").arg(shownName());
    say(line);
    waiting_.append(endRow(events_ ? events_->elapsedNs() : 0, QStringLiteral("reader stopped")));
    writeWaiting();
    emit stopped(line);
}

// A write failed: the file keeps whole rows only, the end row "error" last where it still fits.
// After a stall the line has been said: a reader that then goes away ends it quietly.
void Recording::fail(int err, bool endRowFollows)
{
    const bool saidAlready = state_ == State::Stalled;
    waiting_.clear();
    waitingFrom_ = 0;
    const QString line = QStringLiteral("cannot write the recording %1: %2; the recording stops, the panel carries on")
                             .arg(shownName(), Platform::errorText(err));
    if (!saidAlready)
        say(line);
    if (endRowFollows && !saidAlready) {
        const QByteArray last = endRow(events_ ? events_->elapsedNs() : 0, QStringLiteral("error"));
        const RecordFile::Written w = file_->write(last.constData(), last.size());
        if (w.bytes == last.size())
            written_ += w.bytes;
        else if (w.bytes > 0) // an end row cut short is taken back
            file_->cutTo(written_);
    }
    state_ = State::Ended;
    closeFile();
    if (!saidAlready)
        emit stopped(line);
}

void Recording::finish(const QString &reason)
{
    if (!file_)
        return;
    if (state_ == State::Taking) {
        state_ = State::Ended;
        // A run that ended before anything happened in it leaves no file behind.
        if (!kept_ && file_->removeMade()) {
            buffer_.clear();
            closeFile();
            return;
        }
        buffer_.append(endRow(events_ ? events_->elapsedNs() : 0, reason));
        flush();
        if (!file_)
            return; // the write failed, and said so
    }
    if (waitingFrom_ < waiting_.size()) {
        closeFile(); // a stream that takes no more: what waits is given up
        return;
    }
    if (const int err = file_->sync()) {
        fail(err, false); // the end row is in already
        return;
    }
    closeFile();
}

void Recording::say(const QString &line)
{
    std::fprintf(stderr, "demopanel: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString Recording::shownName() const
{
    return name_ == "-" ? QStringLiteral("to standard output") : displayDeviceName(name_);
}

// Rows that a stream has not taken by now are lost; one line says so, unless the recording
// stopped for that reason already.
void Recording::closeFile()
{
    flushTimer_->stop();
    if (!file_)
        return;
    if (waitingFrom_ < waiting_.size() && state_ != State::Stalled)
        say(QStringLiteral("cannot write the recording %1: its reader has stopped reading; the recording ends without its "
                           "last rows").arg(shownName()));
    waiting_.clear();
    waitingFrom_ = 0;
    file_->close();
    file_->deleteLater();
    file_ = nullptr;
}

#include "moc_Recording.cpp"
