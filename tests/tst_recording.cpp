// The recording: its rows, its buffer and its file, then the real program recording a pty board
// that streams a known sequence, ended each way, refusing files it must not make, on a full disk,
// into a pipe nobody reads, and ended before anything happened.
#include "Milliseconds.h"
#include "PanelEvents.h"
#include "PanelProcess.h"
#include "PtyBoard.h"
#include "Recording.h"
#include "RecordingCheck.h"
#include "TrendCsv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(PanelEvent)

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void millisecondsAsBothWriteThem_data();
    void millisecondsAsBothWriteThem();
    void eventsOfFramesAndBytes();
    void listenersComeAndGo();
    void bufferedThenFlushedAndEnded();
    void endings_data();
    void endings();
    void runWithoutEventsLeavesNoFile_data();
    void runWithoutEventsLeavesNoFile();
    void refusals_data();
    void refusals();
    void diskFull_data();
    void diskFull();
    void waitingRowsAreBounded_data();
    void waitingRowsAreBounded();
    void readerThatStops();
    void earlyEnds_data();
    void earlyEnds();
};

namespace {

PanelEvent panelEvent(qint64 tNs, PanelEvent::Kind kind, quint8 value)
{
    PanelEvent e;
    e.tNs = tNs;
    e.kind = kind;
    e.value = value;
    return e;
}

// The board's known sequence: every byte value, twice over.
QByteArray knownSequence()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A recording of a new file in a folder of its own, following events, started on a port just
// opened; recording is null when the file could not be made (why says why).
struct FileRecording
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.csv"));
    PanelEvents events;
    std::unique_ptr<Recording> recording;
    QString why;

    FileRecording()
    {
        const int fd = Recording::createFile(QFile::encodeName(path), why);
        if (fd < 0)
            return;
        recording = std::make_unique<Recording>(fd, QFile::encodeName(path));
        recording->follow(&events);
        events.portOpened();
        recording->start("/dev/ttyUSB0", QStringLiteral(DEMOPANEL_VERSION));
    }
};

// Everything a pipe's read end holds now.
QByteArray readPipe(int fd)
{
    QByteArray out;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        out.append(chunk, n);
    return out;
}

// Every line of csv after the header and the start rows is a row of a known kind, whole.
void verifyWholeRows(const QByteArray &csv)
{
    QVERIFY2(csv.startsWith("t_ms,kind,value\n"), csv.left(100).constData());
    QVERIFY2(csv.endsWith('\n'), csv.right(100).constData());
    const QRegularExpression rowPattern(QStringLiteral("^\\d+\\.\\d{3},((an0|level1|level2|leds|end),[0-9a-z ]+|start,.+)$"));
    QByteArrayList lines = csv.split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines.mid(1))
        QVERIFY2(rowPattern.match(QString::fromUtf8(line)).hasMatch(), line.constData());
}

} // namespace

void TestRecording::rows_data()
{
    using K = PanelEvent::Kind;
    QTest::addColumn<QByteArray>("made");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("first byte") << Recording::row(panelEvent(3187000, K::An0, 90)) << QByteArray("3.187,an0,90\n");
    QTest::newRow("byte 0 at the opening") << Recording::row(panelEvent(0, K::An0, 0)) << QByteArray("0.000,an0,0\n");
    QTest::newRow("byte 255, time truncated") << Recording::row(panelEvent(1999999, K::An0, 255)) << QByteArray("1.999,an0,255\n");
    QTest::newRow("after 15 minutes") << Recording::row(panelEvent(900000000001, K::An0, 7)) << QByteArray("900000.000,an0,7\n");
    QTest::newRow("level 1 change") << Recording::row(panelEvent(12000000, K::Level1, 1)) << QByteArray("12.000,level1,1\n");
    QTest::newRow("level 2 change") << Recording::row(panelEvent(12000000, K::Level2, 255)) << QByteArray("12.000,level2,255\n");
    QTest::newRow("LED1 alone") << Recording::row(panelEvent(20000000, K::Leds, 0x01)) << QByteArray("20.000,leds,0000001\n");
    QTest::newRow("LED7 alone") << Recording::row(panelEvent(20000000, K::Leds, 0x40)) << QByteArray("20.000,leds,1000000\n");
    QTest::newRow("LED2, LED4, LED6") << Recording::row(panelEvent(20000000, K::Leds, 0x2a)) << QByteArray("20.000,leds,0101010\n");
    for (const char *reason : {"closed", "exit", "signal TERM", "signal INT", "signal HUP", "device gone", "error"})
        QTest::newRow(reason) << Recording::endRow(5012330999, QString::fromLatin1(reason))
                              << QByteArray("5012.330,end,") + reason + '\n';
    QTest::newRow("header") << Recording::header() << QByteArray("t_ms,kind,value\n");
    QTest::newRow("start row") << Recording::startRow(QStringLiteral("version"), QStringLiteral("1.0.0"))
                               << QByteArray("0.000,start,version=1.0.0\n");
    QTest::newRow("start row quoted") << Recording::startRow(QStringLiteral("device"), QStringLiteral("/dev/a,\"b\""))
                                      << QByteArray("0.000,start,\"device=/dev/a,\"\"b\"\"\"\n");
}

void TestRecording::rows()
{
    QFETCH(QByteArray, made);
    QFETCH(QByteArray, expected);
    QCOMPARE(made, expected);
}

// The recording's rows and the trend's CSV give a time in one text, truncated to the microsecond.
void TestRecording::millisecondsAsBothWriteThem_data()
{
    QTest::addColumn<qint64>("ns");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("the opening") << qint64(0) << QByteArray("0.000");
    QTest::newRow("under a microsecond") << qint64(999) << QByteArray("0.000");
    QTest::newRow("one microsecond") << qint64(1000) << QByteArray("0.001");
    QTest::newRow("a nanosecond short of 1 ms") << qint64(999'999) << QByteArray("0.999");
    QTest::newRow("the line's spacing") << qint64(1'041'667) << QByteArray("1.041");
    QTest::newRow("a hundredth and a tenth") << qint64(10'100'000) << QByteArray("10.100");
    QTest::newRow("ten minutes") << qint64(600'000'000'000) << QByteArray("600000.000");
    QTest::newRow("the most a time holds") << std::numeric_limits<qint64>::max() << QByteArray("9223372036854.775");
}

void TestRecording::millisecondsAsBothWriteThem()
{
    QFETCH(qint64, ns);
    QFETCH(QByteArray, text);
    char out[MostMillisecondsChars];
    QCOMPARE(QByteArray(out, putMilliseconds(out, ns)), text);
    QCOMPARE(Recording::row(panelEvent(ns, PanelEvent::Kind::An0, 7)), text + ",an0,7\n");
    TrendHistory history(4, 4);
    PanelEvent reading = panelEvent(ns, PanelEvent::Kind::An0, 7);
    history.add(reading);
    QCOMPARE(trendCsv(history, 0, ns).text, "time_ms,an0\n" + text + ",7\n");
}

// The first frame gives all three of its values, later frames only what changed; a byte is one
// event; the end comes once, and nothing after it. The keeper takes the same events as those
// connected, in the same order.
void TestRecording::eventsOfFramesAndBytes()
{
    using K = PanelEvent::Kind;
    PanelEvents events;
    struct Keeper : PanelEventKeeper
    {
        QList<PanelEvent> kept;
        void keep(const PanelEvent &event) override { kept.append(event); }
    } keeper;
    events.setKeeper(&keeper);
    QList<PanelEvent> seen, all;
    connect(&events, &PanelEvents::happened, this, [&seen, &all](const PanelEvent &e) {
        seen.append(e);
        all.append(e);
    });
    QSignalSpy ended(&events, &PanelEvents::ended);
    const auto kinds = [&seen] {
        QList<QPair<int, int>> out;
        for (const PanelEvent &e : std::as_const(seen))
            out.append({int(e.kind), int(e.value)});
        seen.clear();
        return out;
    };
    using Row = QList<QPair<int, int>>;

    events.portOpened();
    OutputFrame frame;
    events.frameSent(frame);
    QCOMPARE(kinds(), (Row{{int(K::Level1), 128}, {int(K::Level2), 128}, {int(K::Leds), 0}}));
    events.frameSent(frame);
    QCOMPARE(kinds(), Row{});
    frame.Level2 = 1;
    events.frameSent(frame);
    QCOMPARE(kinds(), (Row{{int(K::Level2), 1}}));
    frame.LedByte = 0x80 | 0x41;
    events.frameSent(frame);
    QCOMPARE(kinds(), (Row{{int(K::Leds), 0x41}}));
    events.byteReceived(0);
    events.byteReceived(200);
    QCOMPARE(kinds(), (Row{{int(K::An0), 0}, {int(K::An0), 200}}));

    events.end(QStringLiteral("exit"));
    events.end(QStringLiteral("closed"));
    events.byteReceived(1);
    frame.Level1 = 3;
    events.frameSent(frame);
    QCOMPARE(kinds(), Row{});
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toString(), QStringLiteral("exit"));
    QCOMPARE(keeper.kept.size(), 7);
    QCOMPARE(all.size(), keeper.kept.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        QVERIFY(all[i].tNs == keeper.kept[i].tNs && all[i].kind == keeper.kept[i].kind && all[i].value == keeper.kept[i].value);
}

// Rows wait in the buffer, reach the file within the flush time with no event to carry them, and
// the end writes what waits, the end row last.
// Receivers destroyed while the stream lives (a recording that ends, a trend window closed): Qt
// tells the stream with one of its connection mutexes held, and the receivers' addresses spread
// over all of them, so one shares the stream's; the stream must not ask Qt anything there (it
// deadlocked). Afterwards nobody gets the events, and a new receiver gets them all.
void TestRecording::listenersComeAndGo()
{
    PanelEvents events;
    events.portOpened();
    int heard = 0;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QObject>> receivers;
        for (int i = 0; i < 400; ++i) {
            receivers.push_back(std::make_unique<QObject>());
            connect(&events, &PanelEvents::happened, receivers.back().get(), [&heard] { ++heard; });
        }
        events.byteReceived(1);
        QCOMPARE(heard, 400);
        heard = 0;
        receivers.clear();
        events.byteReceived(2);
        QCOMPARE(heard, 0);
    }
    QList<quint8> seen;
    QObject late;
    connect(&events, &PanelEvents::happened, &late, [&seen](const PanelEvent &e) { seen.append(e.value); });
    events.byteReceived(3);
    events.byteReceived(4);
    QCOMPARE(seen, (QList<quint8>{3, 4}));
}

void TestRecording::bufferedThenFlushedAndEnded()
{
    FileRecording r;
    QVERIFY2(r.recording, qPrintable(r.why));
    r.events.byteReceived(17);
    QCOMPARE(readFile(r.path), QByteArray()); // buffered
    QTRY_VERIFY_WITH_TIMEOUT(readFile(r.path).contains(",an0,17\n"), 2000);
    r.events.frameSent(OutputFrame{});
    r.events.byteReceived(18);
    r.events.end(QStringLiteral("closed"));
    QVERIFY(r.recording->isStopped());
    verifyRecording(readFile(r.path), "closed", QByteArray("\x11\x12"));
}

// The board streams the known sequence; once the first part is in the file (so the buffer was
// flushed while the run went on), the rest follows and the run ends at once: every byte is in the
// file, in order, and the end row with the reason is the last.
void TestRecording::endings_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the board's end of the line is closed
    QTest::addColumn<bool>("toStdout");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGTERM") << SIGTERM << false << QByteArray("signal TERM") << 128 + SIGTERM;
    QTest::newRow("SIGINT") << SIGINT << false << QByteArray("signal INT") << 128 + SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP << false << QByteArray("signal HUP") << 128 + SIGHUP;
    QTest::newRow("master closed") << 0 << false << QByteArray("device gone") << 1;
    QTest::newRow("SIGTERM, to standard output") << SIGTERM << true << QByteArray("signal TERM") << 128 + SIGTERM;
}

void TestRecording::endings()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, toStdout);
    QFETCH(QByteArray, reason);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    PtyBoard board;
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, {QStringLiteral("--record"), toStdout ? QStringLiteral("-") : path});
    QByteArray out;
    const auto recorded = [&] { return toStdout ? (out += panel.readAllStandardOutput()) : readFile(path); };
    QVERIFY(board.collectAtLeast(8, 5000).size() >= 8);

    const QByteArray sequence = knownSequence();
    const QByteArray first = sequence.left(400);
    board.write(first);
    QElapsedTimer waited;
    waited.start();
    while (an0In(recorded()) != first && waited.elapsed() < 5000)
        board.collect(20); // the frames keep being taken
    QCOMPARE(an0In(recorded()), first);
    board.write(sequence.mid(400));
    // Long enough for the panel to read them, too short for most flushes, so that the end finds
    // rows not yet written; and then until none waits on the line, as a busy machine may hold the
    // panel back longer. (Right after a write the bytes may not have reached the line yet.)
    board.collect(150);
    for (QDeadlineTimer read(5000); board.waitingOnTheLine() > 0 && !read.hasExpired();)
        board.collect(5);
    QCOMPARE(board.waitingOnTheLine(), 0);

    if (signalNumber)
        ::kill(pid_t(panel.processId()), signalNumber);
    else
        board.unplug();
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitCode(), status);
    verifyRecording(recorded(), reason, sequence);
}

// A run that ends before anything happened in it (no frame sent, no byte received) takes back the
// file it made, unless that file's name names another file by then; one event, and the file stays.
void TestRecording::runWithoutEventsLeavesNoFile_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QString();
    QTest::newRow("another file put in its place") << QStringLiteral("replaced");
    QTest::newRow("a frame sent") << QStringLiteral("frame");
}

void TestRecording::runWithoutEventsLeavesNoFile()
{
    QFETCH(QString, meanwhile);
    FileRecording r;
    QVERIFY2(r.recording, qPrintable(r.why));
    const QByteArray theirs("t_ms,kind,value\n0.000,end,closed\n");
    if (meanwhile == QLatin1String("replaced")) {
        QFile other(r.dir.filePath(QStringLiteral("other.csv")));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write(theirs) == theirs.size());
        other.close();
        QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(r.path).constData()) == 0);
    } else if (meanwhile == QLatin1String("frame")) {
        r.events.frameSent(OutputFrame{});
    }
    r.events.end(QStringLiteral("signal TERM"));
    QVERIFY(r.recording->isStopped());
    if (meanwhile.isEmpty())
        QVERIFY(!QFileInfo::exists(r.path));
    else if (meanwhile == QLatin1String("replaced"))
        QCOMPARE(readFile(r.path), theirs);
    else
        verifyRecording(readFile(r.path), "signal TERM", QByteArray());
}

// A file the panel must not make ends it with one line and status 2, before any port is touched:
// nothing goes out on the line, and a file that was there is as it was.
void TestRecording::refusals_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder unless absolute; "-" with standard output closed
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<QString>("message"); // %1: the file, %2: its folder
    QTest::newRow("existing file") << QStringLiteral("yesterday.csv") << false
                                   << QStringLiteral("cannot record to %1: it exists already, and a recording never replaces a file");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/run.csv") << false
                                    << QStringLiteral("cannot record to %1: its folder %2 does not exist");
    QTest::newRow("unwritable folder") << QStringLiteral("locked/run.csv") << true
                                       << QStringLiteral("cannot record to %1: the folder %2 is not writable (Permission denied)");
    QTest::newRow("a folder that makes no files") << QStringLiteral("/proc/run.csv") << false
                                                  << QStringLiteral("cannot record to %1: the folder %2 takes no new files (No such file or directory)");
    QTest::newRow("standard output closed") << QStringLiteral("-") << false << QStringLiteral("cannot record to -: standard output is closed");
}

void TestRecording::refusals()
{
    QFETCH(QString, file);
    QFETCH(bool, asOtherUser);
    QFETCH(QString, message);
    QStringList wrapper; // root writes into any folder: the panel runs as nobody to meet one it cannot
    if (asOtherUser && ::geteuid() == 0) {
        if (!canRunAsNobody())
            QSKIP("root writes into any folder; needs setpriv to run the panel as another user");
        wrapper = asNobody;
    }
    QTemporaryDir dir;
    QVERIFY(::chmod(dir.path().toLocal8Bit().constData(), 0755) == 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    QVERIFY(::chmod(dir.filePath(QStringLiteral("locked")).toLocal8Bit().constData(), 0555) == 0);
    const QByteArray yesterday("t_ms,kind,value\n0.000,end,closed\n");
    QFile old(dir.filePath(QStringLiteral("yesterday.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(yesterday) == yesterday.size());
    old.close();

    PtyBoard board;
    QVERIFY(::chmod(board.slavePath().toLocal8Bit().constData(), 0666) == 0);
    QProcess panel;
    if (file == QLatin1String("-"))
        panel.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    const QString path = file.startsWith(QLatin1Char('/')) || file == QLatin1String("-") ? file : dir.filePath(file);
    startPanel(panel, board.slavePath().toLocal8Bit(), wrapper, {QStringLiteral("--record"), path});
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(panel.readAllStandardError()),
             QStringLiteral("demopanel: ") + QString(message).replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), QFileInfo(path).path()) + QLatin1Char('\n'));
    QCOMPARE(board.collect(100), QByteArray());
    QCOMPARE(readFile(old.fileName()), yesterday);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("locked/run.csv"))));
}

// A disk that fills up stops the recording with one line, its file ends in whole rows with the end
// row "error", and the frames go on. The disk is a 4 KiB tmpfs the panel gets in a mount namespace
// of its own; the test reads the file through /proc/PID/root, which shows the panel's mounts.
// Standard output appended to a file that holds lines already is cut back only in what the
// recording wrote.
void TestRecording::diskFull_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: a file of its own; else --record - >> a file that holds this
    QTest::newRow("a file of its own") << QByteArray();
    QTest::newRow("standard output appended to a file") << QByteArray("kept\n");
}

void TestRecording::diskFull()
{
    QFETCH(QByteArray, before);
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("needs unshare (util-linux) for a small disk of its own");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("no mount namespace for a small disk here (unshare -m needs root or user namespaces)");

    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disk")));
    const QString path = disk + QStringLiteral("/run.csv");
    PtyBoard board;
    QProcess panel;
    board.becomePort1();
    const QString run = before.isEmpty() ? QStringLiteral("exec \"$2\" --record \"$3\"")
                                         : QStringLiteral("printf %s \"$4\" > \"$3\" && exec \"$2\" --record - >> \"$3\"");
    panel.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=4k tmpfs \"$1\" && ") + run, QStringLiteral("sh"),
                 disk, qEnvironmentVariable("DEMOPANEL_BIN"), path, QString::fromLatin1(before)});
    QVERIFY(panel.waitForStarted());
    QVERIFY2(board.collectAtLeast(8, 5000).size() >= 8, panel.readAllStandardError().constData());

    // About 15 bytes a row: 1000 readings are more than 4 KiB.
    QByteArray err;
    for (int i = 0; i < 10 && !err.contains("No space left on device"); ++i) {
        board.write(knownSequence().left(100));
        board.collect(100);
        err += panel.readAllStandardError();
    }
    QTRY_VERIFY_WITH_TIMEOUT((err += panel.readAllStandardError()).contains('\n'), 2000);
    QCOMPARE(QString::fromLocal8Bit(err),
             QStringLiteral("demopanel: cannot write the recording %1: No space left on device; the recording stops, "
                            "the panel carries on\n").arg(before.isEmpty() ? path : QStringLiteral("to standard output")));

    // The frames go on, whole and in their rhythm.
    const QList<QByteArray> frames = framesIn(board.collect(300));
    QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
    for (const QByteArray &frame : frames)
        QCOMPARE(frame, QByteArray::fromHex("80808000"));
    QCOMPARE(panel.state(), QProcess::Running);

    const QByteArray file = readFile(QStringLiteral("/proc/%1/root%2").arg(panel.processId()).arg(path));
    QCOMPARE(file.left(before.size()), before);
    const QByteArray csv = file.mid(before.size());
    QVERIFY(csv.size() > 1000 && file.size() <= 4096);
    QVERIFY2(csv.endsWith(",end,error\n") || !csv.contains(",end,"), csv.right(100).constData());
    const QByteArrayList lines = csv.split('\n');
    QCOMPARE(lines.last(), QByteArray()); // every row whole
    for (const QByteArray &line : lines.mid(4, lines.size() - 5))
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3},(an0|level1|level2|leds|end),[0-9a-z ]+$"))
                     .match(QString::fromUtf8(line)).hasMatch(), line.constData());

    ::kill(pid_t(panel.processId()), SIGTERM);
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitCode(), 128 + SIGTERM);
    QCOMPARE(panel.readAllStandardError(), QByteArray()); // said once
}

// A stream that takes nothing keeps MostWaiting bytes of rows waiting, then the recording stops
// with one line and takes no more; when the reader comes back it gets every row that waited,
// whole and in order, and the end row "reader stopped" last; a reader that goes away instead
// adds no second line. Whether the descriptor blocks or not (another program may have made it
// non-blocking), the writer never waits on it.
void TestRecording::waitingRowsAreBounded_data()
{
    QTest::addColumn<bool>("nonBlocking");
    QTest::addColumn<bool>("readerComesBack");
    QTest::newRow("non-blocking pipe") << true << true;
    QTest::newRow("blocking pipe") << false << true;
    QTest::newRow("reader gone") << false << false;
}

void TestRecording::waitingRowsAreBounded()
{
    QFETCH(bool, nonBlocking);
    QFETCH(bool, readerComesBack);
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    const auto closeReadEnd = qScopeGuard([&] {
        if (ends[0] >= 0)
            ::close(ends[0]);
    });
    if (nonBlocking)
        QVERIFY(::fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0);
    const int pipeSize = ::fcntl(ends[1], F_GETPIPE_SZ);
    PanelEvents events;
    Recording recording(ends[1], "-"); // closes the write end once its last row is out
    QSignalSpy stopped(&recording, &Recording::stopped);
    recording.follow(&events);
    events.portOpened();
    recording.start("/dev/ttyUSB0", QStringLiteral(DEMOPANEL_VERSION));
    QByteArray sent;
    while (!recording.isStopped() && sent.size() < 4 * Recording::MostWaiting) {
        sent.append(char(sent.size() % 256));
        events.byteReceived(quint8(sent.back()));
    }
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().first().toString(),
             QStringLiteral("cannot write the recording to standard output: its reader has stopped reading; the recording stops, "
                            "the panel carries on"));
    if (!readerComesBack) {
        const auto sigpipe = std::signal(SIGPIPE, SIG_IGN); // as the panel ignores it
        const auto restoreSigpipe = qScopeGuard([sigpipe] { std::signal(SIGPIPE, sigpipe); });
        ::close(ends[0]);
        ends[0] = -1;
        QTest::qWait(100); // the pipe says it is broken
        QCOMPARE(stopped.size(), 1);
        return;
    }

    QVERIFY(::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0);
    QByteArray csv;
    QDeadlineTimer deadline(10000);
    for (;;) {
        csv += readPipe(ends[0]);
        char probe;
        if (::read(ends[0], &probe, 1) == 0 || deadline.hasExpired())
            break; // the write end is closed: everything is out
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QVERIFY2(csv.size() > Recording::MostWaiting && csv.size() <= pipeSize + Recording::MostWaiting + 64,
             qPrintable(QString::number(csv.size())));
    const QByteArray an0 = an0In(csv);
    QCOMPARE(an0, sent.left(an0.size()));
    verifyRecording(csv, "reader stopped", an0);
}

// The panel records to standard output, a pipe whose reader never reads: the frames go on once
// the pipe is full, and SIGTERM still ends the panel at once, giving up with one line the rows
// that wait. The pipe holds whole rows.
void TestRecording::readerThatStops()
{
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    const auto closeReadEnd = qScopeGuard([&] { ::close(ends[0]); });
    QVERIFY(::fcntl(ends[1], F_SETPIPE_SZ, 4096) > 0); // full after a few hundred rows
    PtyBoard board;
    QProcess panel;
    const int writeEnd = ends[1];
    panel.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, {QStringLiteral("--record"), QStringLiteral("-")});
    ::close(ends[1]);
    QVERIFY(board.collectAtLeast(8, 5000).size() >= 8);

    // Three seconds at the line's full rate, ten readings every 10 ms; the frames of the last two
    // are counted, long after the pipe filled.
    QByteArray stream;
    for (int i = 0; i < 300; ++i) {
        board.write(QByteArray(10, char(i)));
        const QByteArray got = board.collect(10);
        if (i >= 100)
            stream += got;
    }
    const QList<QByteArray> frames = framesIn(stream);
    QVERIFY2(frames.size() >= 100, qPrintable(QString::number(frames.size())));

    QElapsedTimer sinceStop;
    sinceStop.start();
    ::kill(pid_t(panel.processId()), SIGTERM);
    QVERIFY(panel.waitForFinished(5000));
    QVERIFY2(sinceStop.elapsed() < 2000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 128 + SIGTERM);
    QCOMPARE(panel.readAllStandardError(),
             QByteArray("demopanel: cannot write the recording to standard output: its reader has stopped reading; the recording "
                        "ends without its last rows\n"));
    QVERIFY(::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0);
    const QByteArray csv = readPipe(ends[0]);
    QVERIFY2(csv.size() > 1000 && csv.size() <= 4096, qPrintable(QString::number(csv.size())));
    verifyWholeRows(csv);
}

// A run that ends early leaves either no file (nothing happened in it) or a recording with its
// end row: stopped by a signal at moments through the start-up, before the panel listens for one
// and after; with no display; with a port that cannot be opened. A next run may take the name.
void TestRecording::earlyEnds_data()
{
    QTest::addColumn<int>("signalAfterMs"); // -1: no signal
    QTest::addColumn<QString>("end");       // what ends it otherwise
    for (int ms : {0, 30, 50, 70, 90, 110, 130, 150, 170, 200, 300})
        QTest::addRow("SIGTERM after %d ms", ms) << ms << QString();
    QTest::newRow("no display") << -1 << QStringLiteral("no display");
    QTest::newRow("port missing") << -1 << QStringLiteral("port missing");
}

void TestRecording::earlyEnds()
{
    QFETCH(int, signalAfterMs);
    QFETCH(QString, end);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    PtyBoard board;
    QByteArray device = board.slavePath().toLocal8Bit();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const auto restore = qScopeGuard([&] {
        qputenv("QT_QPA_PLATFORM", platform);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
    });
    if (end == QLatin1String("no display")) {
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    } else if (end == QLatin1String("port missing")) {
        device = "/dev/demopanel-no-such-device";
    }
    QProcess panel;
    startPanel(panel, device, {}, {QStringLiteral("--record"), path});
    if (signalAfterMs >= 0) {
        QTest::qSleep(signalAfterMs);
        ::kill(pid_t(panel.processId()), SIGTERM);
    }
    QVERIFY(panel.waitForFinished(10000));
    if (signalAfterMs >= 0) // a signal before the panel handles any ends it as the system does
        QVERIFY2(panel.exitStatus() == QProcess::CrashExit || panel.exitCode() == 128 + SIGTERM, qPrintable(QString::number(panel.exitCode())));
    else
        QCOMPARE(panel.exitCode(), 1);
    if (QFileInfo::exists(path))
        verifyRecording(readFile(path), "signal TERM", QByteArray());
}

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
