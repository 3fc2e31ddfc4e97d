// The serial control against a pseudo-terminal board: line set-up, the byte path both ways,
// receive notifications, bounded buffers, refusals, exclusive access and a device that goes away.
#include "MSComm.h"
#include "PanelProcess.h"
#include "PortLock.h"
#include "PortSettings.h"
#include "PtyBoard.h"
#include "Refusal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>

#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Runs a call that must be refused; returns the refusal's message.
template <typename Call>
QString refusalOf(Call &&call)
{
    try {
        call();
    } catch (const Refusal &r) {
        return QString::fromLocal8Bit(r.what());
    }
    return QString();
}

} // namespace

class TestMSComm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lineSettingsAfterOpen();
    void settingsWhileOpen();
    void allByteValuesBothWays();
    void oneBytePerNotification();
    void receiveOverflowStaysBounded();
    void pacedReading();
    void putReadsAStreamingLine();
    void nothingIsReadWhileAHandlerRuns();
    void refusalsOnClosedPort();
    void transmitBufferIsBounded();
    void restOfAPutIsItsOwn();
    void closeFreesThePortAtOnce();
    void lockFile_data();
    void lockFile();
    void staleLockTakeoverKeepsAFreshLock();
    void failedLockWriteRefusesThePort();
    void heldByAFlock();
    void exclusiveModeWhileOpen();
    void openRefusals_data();
    void openRefusals();
    void deviceGoneEndsWithoutBusyLoop();

private:
    void openPanelSettings();
    std::unique_ptr<PtyBoard> board;
    std::unique_ptr<MSComm> comm;
};

void TestMSComm::init()
{
    board = std::make_unique<PtyBoard>();
    comm = std::make_unique<MSComm>();
    board->becomePort1Of(*comm);
}

void TestMSComm::cleanup()
{
    comm.reset();
    board.reset();
}

void TestMSComm::openPanelSettings()
{
    putPanelSettings(*comm);
    comm->setPortOpen(true);
    QVERIFY(comm->portOpen());
}

void TestMSComm::lineSettingsAfterOpen()
{
    openPanelSettings();
    const termios t = board->lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(cfgetispeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
}

void TestMSComm::settingsWhileOpen()
{
    openPanelSettings();
    comm->setSettings(QStringLiteral("19200,N,8,2"));
    termios t = board->lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));

    // A text the control refuses changes nothing, on the control or on the line.
    QString why = refusalOf([&] { comm->setSettings(QStringLiteral("9600,Q,8,1")); });
    QVERIFY2(why.startsWith(QLatin1String("invalid Settings \"9600,Q,8,1\"")), qPrintable(why));
    QCOMPARE(comm->settings(), QStringLiteral("19200,N,8,2"));

    // A pseudo-terminal cannot take other data bits or parity: the open port refuses them and
    // keeps the settings it had.
    why = refusalOf([&] { comm->setSettings(QStringLiteral("4800,E,7,1")); });
    QVERIFY2(why.startsWith(QLatin1String("cannot apply Settings \"4800,E,7,1\" to serial port 1")), qPrintable(why));
    QCOMPARE(comm->settings(), QStringLiteral("19200,N,8,2"));
    t = board->lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));

    // CommPort cannot move while the port is open.
    QVERIFY(refusalOf([&] { comm->setCommPort(2); }).contains(QLatin1String("the port is open")));
    QCOMPARE(comm->commPort(), qint16(1));
}

void TestMSComm::allByteValuesBothWays()
{
    openPanelSettings();
    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(char(v));

    comm->setOutput(all);
    QCOMPARE(board->collectAtLeast(256, 2000), all);

    comm->setRThreshold(0); // no notifications: read the buffer directly
    comm->setInputLen(0);
    board->write(all);
    QByteArray got;
    QDeadlineTimer deadline(2000);
    while (got.size() < 256 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        got += comm->input();
    }
    QCOMPARE(got, all);
}

void TestMSComm::oneBytePerNotification()
{
    openPanelSettings();
    QList<qint16> codes;
    QByteArray taken;
    connect(comm.get(), &MSComm::OnComm, this, [&] {
        codes << comm->commEvent();
        taken += comm->input();
    });
    const QByteArray sent = QByteArray::fromHex("00 0D 11 13 7F 80 FF 5A");
    board->write(sent);
    QTRY_COMPARE(taken, sent);
    QTest::qWait(50);
    QCOMPARE(taken, sent); // no further byte, no empty read
    QCOMPARE(codes, QList<qint16>(sent.size(), MSComm::ReceiveEvent));

    // With nothing waiting a read is empty and raises nothing.
    QCOMPARE(comm->input(), QByteArray());
}

void TestMSComm::receiveOverflowStaysBounded()
{
    openPanelSettings();
    comm->setRThreshold(0);
    comm->setInputLen(0);
    QList<qint16> codes;
    connect(comm.get(), &MSComm::OnComm, this, [&] { codes << comm->commEvent(); });

    QByteArray flood;
    for (int i = 0; i < 6000; ++i)
        flood.append(char(i % 251));
    board->write(flood);
    QTRY_VERIFY(codes.contains(MSComm::ReceiveOverflowEvent));
    QTest::qWait(100);
    QCOMPARE(codes.count(MSComm::ReceiveOverflowEvent), 1); // reported once per overflow
    QVERIFY(!codes.contains(MSComm::ReceiveEvent));         // RThreshold 0 raises none
    const QByteArray kept = comm->input();
    QCOMPARE(kept, flood.left(MSComm::ReceiveBufferSize)); // the oldest bytes stay, in order
}

// Waits, without running the event loop, until n bytes wait on the line.
static bool landed(const PtyBoard &board, int n)
{
    QDeadlineTimer deadline(2000);
    while (board.waitingOnTheLine() < n && !deadline.hasExpired())
        QTest::qSleep(1);
    return board.waitingOnTheLine() == n;
}

// Runs one pass of the event loop that does not wait for anything.
static void onePass()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// On a quiet line a burst is taken at once, in one read; while bytes stream in the control reads
// once per read window, so bytes that come inside the window wait on the line; every byte gets
// its own notification, in order.
void TestMSComm::pacedReading()
{
    openPanelSettings();
    QByteArray taken;
    connect(comm.get(), &MSComm::OnComm, this, [&] { taken += comm->input(); });
    QTest::qWait(MSComm::QuietMs + 2 * MSComm::ReadWindowMs); // a quiet line

    const QByteArray burst = QByteArray::fromHex("01 02 03 04 05 06 07 08 09 0a");
    board->write(burst);
    QVERIFY(landed(*board, int(burst.size())));
    QElapsedTimer sinceRead;
    onePass();
    sinceRead.start();
    QCOMPARE(board->waitingOnTheLine(), 0); // the whole burst in the first wake-up
    QCOMPARE(taken, burst);                // each byte notified in turn, in that same pass

    const QByteArray more = QByteArray::fromHex("0b 0c 0d");
    board->write(more);
    QVERIFY(landed(*board, int(more.size())));
    onePass();
    if (sinceRead.elapsed() < MSComm::ReadWindowMs)
        QCOMPARE(board->waitingOnTheLine(), int(more.size())); // inside the window: not read yet
    else
        qWarning("the machine took longer than a read window for one pass; not checked");

    QTRY_COMPARE(taken, burst + more); // in order, one byte per notification
    QCOMPARE(board->waitingOnTheLine(), 0);
}

// While bytes stream in, a put is a wake-up the program makes anyway: what waits on the line is
// read in the pass after it, inside the read window; on a quiet line a put reads nothing.
void TestMSComm::putReadsAStreamingLine()
{
    openPanelSettings();
    QByteArray taken;
    connect(comm.get(), &MSComm::OnComm, this, [&] { taken += comm->input(); });
    QTest::qWait(MSComm::QuietMs + 2 * MSComm::ReadWindowMs);

    board->write("\x01");
    QVERIFY(landed(*board, 1));
    QElapsedTimer sinceRead;
    onePass(); // read at once: the window starts
    sinceRead.start();
    QCOMPARE(taken, QByteArray("\x01"));

    board->write("\x02\x03");
    QVERIFY(landed(*board, 2));
    comm->setOutput("frame");
    QCOMPARE(board->waitingOnTheLine(), 2); // not inside the put
    onePass();
    if (sinceRead.elapsed() >= MSComm::ReadWindowMs)
        QSKIP("the machine took longer than a read window; the window's own read cannot be told apart");
    QCOMPARE(board->waitingOnTheLine(), 0);
    QCOMPARE(taken, QByteArray("\x01\x02\x03"));
    QCOMPARE(board->collectAtLeast(5, 2000), QByteArray("frame"));
}

// A handler runs to its end without the control reading the line under it: bytes that arrive
// meanwhile stay on the line and come in later notifications.
void TestMSComm::nothingIsReadWhileAHandlerRuns()
{
    openPanelSettings();
    QByteArray taken;
    int waitingAtHandlerEnd = -1;
    bool first = true;
    connect(comm.get(), &MSComm::OnComm, this, [&] {
        taken += comm->input();
        if (!first)
            return;
        first = false;
        board->write("BCD");
        landed(*board, 3);
        comm->setOutput("x");   // a put reads the line only after the handler
        taken += comm->input(); // nothing more was read: empty
        waitingAtHandlerEnd = board->waitingOnTheLine();
    });
    board->write("A");
    QTRY_COMPARE(taken, QByteArray("ABCD"));
    QCOMPARE(waitingAtHandlerEnd, 3);
}

void TestMSComm::refusalsOnClosedPort()
{
    QVERIFY(refusalOf([&] { comm->setOutput("x"); }).contains(QLatin1String("not open")));
    QVERIFY(refusalOf([&] { comm->input(); }).contains(QLatin1String("not open")));
    QVERIFY(!refusalOf([&] { comm->setRThreshold(-1); }).isEmpty());
    QVERIFY(!refusalOf([&] { comm->setInputLen(-1); }).isEmpty());
    QVERIFY(!refusalOf([&] { comm->setCommPort(0); }).isEmpty());
    openPanelSettings();
    QVERIFY(refusalOf([&] { comm->setPortOpen(true); }).contains(QLatin1String("already open")));
}

void TestMSComm::transmitBufferIsBounded()
{
    openPanelSettings();
    const QString why = refusalOf([&] { comm->setOutput(QByteArray(MSComm::TransmitBufferSize + 1, 'a')); });
    QVERIFY2(why.contains(QLatin1String("transmit buffer full")), qPrintable(why));
    QCOMPARE(board->collect(50), QByteArray()); // refused whole: not one byte went out
    comm->setOutput(QByteArray(MSComm::TransmitBufferSize, 'b'));
    QCOMPARE(board->collectAtLeast(MSComm::TransmitBufferSize, 2000), QByteArray(MSComm::TransmitBufferSize, 'b'));
}

// Puts from one buffer that the caller fills again after each put (as a tick's frame on the stack),
// until the device stops taking them: what a put leaves waiting goes out as it was put, not as the
// buffer reads later.
void TestMSComm::restOfAPutIsItsOwn()
{
    openPanelSettings();
    char buffer[MSComm::TransmitBufferSize];
    QByteArray expected;
    for (int put = 0; put < 100000; ++put) {
        std::memset(buffer, 'a' + put % 26, sizeof buffer);
        if (!refusalOf([&] { comm->setOutput(QByteArray::fromRawData(buffer, sizeof buffer)); }).isEmpty())
            break; // the device took part of the last put; its rest waits
        expected.append(buffer, sizeof buffer);
    }
    std::memset(buffer, 'X', sizeof buffer);
    QCOMPARE(board->collectAtLeast(int(expected.size()), 5000), expected);
}

void TestMSComm::closeFreesThePortAtOnce()
{
    openPanelSettings();
    const QString lockPath = lockPathOf(board->slavePath());
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), PortLock::content(QCoreApplication::applicationPid()));
    lock.close();

    comm->setPortOpen(false);
    QVERIFY(!comm->portOpen());
    QVERIFY(!QFile::exists(lockPath));
    QCOMPARE(::flock(board->slaveFd(), LOCK_EX | LOCK_NB), 0); // nobody holds it any more
    ::flock(board->slaveFd(), LOCK_UN);

    MSComm next;
    board->becomePort1Of(next);
    next.setPortOpen(true);
    QVERIFY(next.portOpen());
}

// The lock file that the port's open meets, and what comes of it: no lock file, or a stale one
// (its process is gone), and the port opens with the panel's own lock file in its place; a live
// holder's lock file, or one that is not a plain file, and the port is refused with a message that
// names the file and what is wrong with it, the file left as it was (not followed, removed, taken
// over, or written through). In a refusal, %1 is the device, %2 the lock file, %3 the holder.
void TestMSComm::lockFile_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("refusal"); // empty: the port opens
    const QString port1 = QStringLiteral("cannot open serial port 1 (%1): ");
    QTest::newRow("none") << "none" << QString();
    QTest::newRow("stale") << "stale" << QString();
    QTest::newRow("held by a live process") << "live" << port1 + "held by another program (process %3, lock file %2)";
    QTest::newRow("directory") << "directory" << port1 + "lock file %2 is a directory, not a lock file";
    QTest::newRow("dangling link") << "dangling link" << port1 + "lock file %2 is a symbolic link, not a lock file";
    QTest::newRow("link to a file") << "link" << port1 + "lock file %2 is a symbolic link, not a lock file";
    QTest::newRow("FIFO") << "fifo" << port1 + "lock file %2 is not a regular file";
}

void TestMSComm::lockFile()
{
    QFETCH(QString, state);
    QFETCH(QString, refusal);
    const QString path = lockPathOf(board->slavePath());
    const QByteArray p = QFile::encodeName(path);
    QTemporaryFile target;
    QVERIFY(target.open());
    QProcess holder; // a process whose number the lock file holds
    const auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    const auto put = [&](qint64 pid) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(PortLock::content(pid));
    };
    if (state == QLatin1String("stale")) {
        holder.start(QStringLiteral("true"));
        QVERIFY(holder.waitForFinished());
        put(holder.processId());
    } else if (state == QLatin1String("live")) {
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        put(holder.processId());
    } else if (state == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (state == QLatin1String("dangling link")) {
        QVERIFY(::symlink("/nonexistent/demopanel-lock", p.constData()) == 0);
    } else if (state == QLatin1String("link")) {
        QVERIFY(::symlink(QFile::encodeName(target.fileName()).constData(), p.constData()) == 0);
    } else if (state == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(p.constData(), 0644) == 0);
    }
    const QByteArray holderContent = PortLock::content(holder.processId());
    const auto removeIt = qScopeGuard([&] {
        if (!comm->portOpen()) // an open port's own lock file goes with its close
            ::rmdir(p.constData()) == 0 || ::unlink(p.constData());
    });

    const QString why = refusalOf([&] { openPanelSettings(); });
    if (refusal.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), PortLock::content(QCoreApplication::applicationPid()));
        return;
    }
    QString expected = refusal.arg(board->slavePath(), path);
    if (state == QLatin1String("live"))
        expected = expected.arg(holder.processId());
    QCOMPARE(why, expected);
    QVERIFY(!comm->portOpen());
    struct stat st {};
    QCOMPARE(::lstat(p.constData(), &st), 0); // left where it was
    QCOMPARE(target.size(), 0); // nothing written through the link
    if (state == QLatin1String("live")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), holderContent); // the holder's lock is left alone
    }
}

// A panel that judged a lock stale and is overtaken before it removes it (another panel removed the
// stale lock and put its own fresh one in its place) leaves the fresh lock alone and sees the
// device held.
void TestMSComm::staleLockTakeoverKeepsAFreshLock()
{
    QProcess gone, winner;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    winner.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(winner.waitForStarted());
    const auto stopWinner = qScopeGuard([&] {
        winner.kill();
        winner.waitForFinished();
    });
    const QString device = QFileInfo(board->slavePath()).canonicalFilePath();
    const QString path = lockPathOf(device);
    const auto put = [&](const QString &file, qint64 pid) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(PortLock::content(pid));
    };
    put(path, gone.processId());
    const auto removeIt = qScopeGuard([&] { QFile::remove(path); });

    const PortLock::Check c = PortLock::check(device, [&] {
        // The other panel's whole takeover, between this one's read and its removal.
        QVERIFY(QFile::remove(path));
        put(path + QStringLiteral(".new"), winner.processId());
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
    });
    QCOMPARE(c.holder, std::optional<qint64>(winner.processId()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), PortLock::content(winner.processId())); // the winner keeps its lock

    // The same file, rewritten in place by the winner (same inode, new content), is kept too.
    put(path, gone.processId());
    const PortLock::Check again = PortLock::check(device, [&] { put(path, winner.processId()); });
    QCOMPARE(again.holder, std::optional<qint64>(winner.processId()));
    QVERIFY(QFile::exists(path));
}

// However few descriptors the process may open, the port is either refused with the reason or
// open with the panel's lock file in place: a lock file that could not be written is a refusal,
// never silence.
void TestMSComm::failedLockWriteRefusesThePort()
{
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = ::dup(0);
    ::close(lowest);
    const QString lockPath = lockPathOf(board->slavePath());
    bool lockWriteRefused = false;
    for (int budget = 0; budget < 12; ++budget) {
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowest + budget);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        const QString why = refusalOf([&] { comm->setPortOpen(true); });
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        if (why.isEmpty()) {
            QVERIFY(comm->portOpen());
            QFile lock(lockPath);
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QCOMPARE(lock.readAll(), PortLock::content(QCoreApplication::applicationPid()));
            comm->setPortOpen(false);
            QVERIFY2(lockWriteRefused, "a budget that refuses the lock file's write comes before the first that opens");
            return;
        }
        QVERIFY(!comm->portOpen());
        QVERIFY2(!QFile::exists(lockPath), qPrintable(why)); // nothing left behind
        if (why.contains(QLatin1String("cannot write the lock file"))) {
            QCOMPARE(why, QStringLiteral("cannot open serial port 1 (%1): cannot write the lock file %2 (Too many open files)")
                              .arg(board->slavePath(), lockPath));
            lockWriteRefused = true;
        }
    }
    QFAIL("the port never opened");
}

void TestMSComm::heldByAFlock()
{
    QCOMPARE(::flock(board->slaveFd(), LOCK_EX | LOCK_NB), 0);
    const QString why = refusalOf([&] { openPanelSettings(); });
    QVERIFY2(why.contains(QLatin1String("held by another program")), qPrintable(why));
    QVERIFY(!QFile::exists(lockPathOf(board->slavePath())));
    ::flock(board->slaveFd(), LOCK_UN);

    // A second control in this process is another claimant too.
    openPanelSettings();
    MSComm second;
    board->becomePort1Of(second);
    QVERIFY(refusalOf([&] { second.setPortOpen(true); }).contains(QLatin1String("held by another program")));
    QVERIFY(comm->portOpen());
}

void TestMSComm::exclusiveModeWhileOpen()
{
    openPanelSettings();
    int exclusive = 0;
    QCOMPARE(::ioctl(board->slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(exclusive);
    comm->setPortOpen(false);
    QCOMPARE(::ioctl(board->slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(!exclusive);
}

// The control opens the device it was given for the port and nothing else: not what the
// environment names (here the board), and no device at all when it was given none.
void TestMSComm::openRefusals_data()
{
    QTest::addColumn<QString>("device"); // "<none>": no device given for port 1
    QTest::addColumn<QString>("reason");
    QTest::newRow("none given") << "<none>" << "no device was given for it";
    QTest::newRow("missing") << "/dev/demopanel-no-such-device" << "No such file or directory";
    QTest::newRow("regular file") << QFINDTESTDATA("tst_mscomm.cpp") << "not a serial device";
    QTest::newRow("directory") << "/dev" << "not a serial device";
    QTest::newRow("not a terminal") << "/dev/null" << "not a serial device";
}

void TestMSComm::openRefusals()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);
    board->becomePort1();
    if (device == QLatin1String("<none>"))
        comm = std::make_unique<MSComm>();
    else
        comm->setPortDevice(1, {device.toLocal8Bit(), QString(), PortSource::CommandLine});
    const QString why = refusalOf([&] { openPanelSettings(); });
    QCOMPARE(why, device == QLatin1String("<none>") ? QStringLiteral("cannot open serial port 1: %1").arg(reason)
                                                   : QStringLiteral("cannot open serial port 1 (%1): %2").arg(device, reason));
    QVERIFY(!comm->portOpen());
}

void TestMSComm::deviceGoneEndsWithoutBusyLoop()
{
    openPanelSettings();
    QList<qint16> codes;
    connect(comm.get(), &MSComm::OnComm, this, [&] { codes << comm->commEvent(); });
    board->write("z");
    QTRY_COMPARE(codes, QList<qint16>{MSComm::ReceiveEvent});

    board->unplug();
    QTRY_VERIFY(codes.contains(MSComm::DeviceGoneEvent));
    // Nothing spins on the dead descriptor: over half a second idle the process uses next to no CPU.
    const std::clock_t before = std::clock();
    QTest::qWait(500);
    const double cpuSeconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    QVERIFY2(cpuSeconds < 0.25, qPrintable(QString::number(cpuSeconds)));
    QVERIFY2(codes.size() <= 3, qPrintable(QString::number(codes.size())));
    QVERIFY(!comm->portOpen());
    const QString why = refusalOf([&] { comm->setOutput("abcd"); });
    QVERIFY2(why.startsWith(QLatin1String("cannot write to serial port 1")) && why.contains(QLatin1String("gone")),
             qPrintable(why));
}

QTEST_GUILESS_MAIN(TestMSComm)
#include "tst_mscomm.moc"
