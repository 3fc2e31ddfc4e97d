#pragma once

#include "PanelEvents.h"
#include "RecordFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

// Keeps what happened in a run in a CSV file (RFC 4180, UTF-8, "\n" line ends):
//
//   t_ms,kind,value
//   0.000,start,time=2026-12-16T09:30:00.125Z
//   0.000,start,device=/dev/ttyUSB0
//   0.000,start,version=1.0.0
//   0.041,level1,128
//   0.041,level2,128
//   0.041,leds,0000000
//   3.187,an0,90
//   ...
//   5012.330,end,closed
//
// t_ms is milliseconds since the port opened (monotonic clock, truncated to three decimals); kind
// is start, an0 (the byte received), level1 and level2 (the new level), leds (LED7 to LED1 from
// left to right, so the text read as a binary number is the frame's LED bits) or end (why the
// recording stopped); end is always the last row.
//
// Rows go through a buffer that is written out once its oldest row is FlushMs old at the latest,
// and at the end, which is also synced to the disk. A flush rides on the event that finds the
// buffer due (the panel is awake then anyway); a single-shot timer covers a buffer that no event
// comes to flush. A write that fails stops the recording with one line on stderr (and the
// signal stopped); the panel carries on without it.
//
// The file (platform/RecordFile) never makes the panel wait: what a stream (standard output on a
// pipe) does not take at once waits here, up to MostWaiting bytes, and goes out as the stream
// takes more. Past that its reader has stopped reading: the recording stops with one line, and
// its last row, "reader stopped", follows the rows that wait if the reader takes them before the
// process ends. At the end what a stream cannot take at once is given up, with one line. A run
// that ends before its first event (nothing sent, nothing received) leaves no file behind.
class Recording : public QObject
{
    Q_OBJECT

public:
    static constexpr int FlushMs = 250;
    // Rows that a stream has not taken yet are kept up to this much (about a minute of the
    // readings at the line's full rate).
    static constexpr qsizetype MostWaiting = 1024 * 1024;

    // Makes FILE for a new recording and returns its descriptor; "-" is standard output. A file
    // that exists is never replaced. On a refusal returns -1 and sets why to one line that names
    // the file and the reason.
    static int createFile(const QByteArray &file, QString &why);

    // Takes fd (from createFile, or any handle open for writing) for the recording named name; the
    // header goes in at once.
    Recording(int fd, const QByteArray &name, QObject *parent = nullptr);
    ~Recording() override;

    // Records what events tell, up to their end.
    void follow(PanelEvents *events);

    // The start rows, once the port is open: the wall-clock time it opened, its device and the
    // program's version.
    void start(const QByteArray &device, const QString &version);

    // No more rows go in: the run ended, or the recording stopped.
    bool isStopped() const { return state_ != State::Taking; }

    // The rows, as they go into the file.
    static QByteArray header();
    static QByteArray row(const PanelEvent &event);
    static QByteArray endRow(qint64 tNs, const QString &reason);
    static QByteArray startRow(const QString &key, const QString &value);

signals:
    // A write failed, or the reader of a stream stopped reading, and the recording stopped; line
    // is what went to stderr.
    void stopped(const QString &line);

private:
    enum class State { Taking, Stalled, Ended };

    void take(const PanelEvent &event);
    void finish(const QString &reason);
    void append(const char *data, qsizetype size, qint64 tNs);
    void flush();
    void writeWaiting();
    bool writeFrom(const QByteArray &data, qsizetype &from);
    qsizetype nextPiece(const QByteArray &data, qsizetype from) const;
    void stall();
    void fail(int err, bool endRowFollows);
    void say(const QString &line);
    QString shownName() const;
    void closeFile();

    RecordFile *file_;              // null once closed
    QByteArray name_;
    State state_ = State::Taking;
    bool kept_ = false;             // the run had an event: its file stays
    qint64 written_ = 0;            // bytes in the file
    QByteArray buffer_;             // rows not yet due
    qint64 oldestNs_ = -1;          // time of the oldest row in the buffer; -1 when it is empty
    QByteArray waiting_;            // rows due that the file has not taken, from waitingFrom_ on
    qsizetype waitingFrom_ = 0;
    PanelEvents *events_ = nullptr;
    QTimer *flushTimer_;
};
