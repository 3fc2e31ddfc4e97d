// The real program on the offscreen platform: what it does at start-up with a good port, with each
// kind of port it cannot use, and when the device goes away under it.
#include "PanelProcess.h"
#include "PortLock.h"
#include "PtyBoard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void framesFollowStartUp();
    void unusablePortEndsAtStart_data();
    void unusablePortEndsAtStart();
    void nameThatIsNotUtf8ReachesTheDevice();
    void heldPortNamesTheHolder();
    void staleLockOfAnotherUser();
    void deviceGoneEndsWithinASecond();
    void stopSignals_data();
    void stopSignals();
    void stopSignalAtStart_data();
    void stopSignalAtStart();
    void runtimeErrorGivesTheLineBack();
    void commandLineTouchesNoPort_data();
    void commandLineTouchesNoPort();
    void qtOptionsInEverySpelling_data();
    void qtOptionsInEverySpelling();
    void choosingThePort();
    void unreadableSettingsFile_data();
    void unreadableSettingsFile();
    void relativeConfigFolderIsIgnored();
    void settingsFileNeverStopsTheTrend_data();
    void settingsFileNeverStopsTheTrend();
    void reportSaysWhereTheNameCameFrom_data();
    void reportSaysWhereTheNameCameFrom();
    void exclusiveModeNamesTheLockHolder();
    void goneDeviceNamedAsTheUserGaveIt();
    void noDisplayEndsWithOneLine();
    void closedStandardStreams_data();
    void closedStandardStreams();
};

namespace {

bool defaultPortIsAConsole()
{
    QFile consoles(QStringLiteral("/proc/consoles"));
    return consoles.open(QIODevice::ReadOnly) && consoles.readAll().startsWith("ttyS0 ");
}

// The panel's own report from what it wrote to stderr: from its first line on, less whatever the
// toolkit said before it.
QByteArray reportIn(const QByteArray &err)
{
    const qsizetype at = err.startsWith("demopanel:") ? 0 : err.indexOf("\ndemopanel:");
    return at < 0 ? err : err.mid(at == 0 ? 0 : at + 1);
}

} // namespace

void TestProcess::framesFollowStartUp()
{
    PtyBoard board;
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit());
    const QByteArray stream = board.collectAtLeast(40, 3000);
    QVERIFY2(stream.size() >= 40, "frames arrive");
    QCOMPARE(stream.left(4), QByteArray::fromHex("80808000")); // the very first frame is whole
    for (const QByteArray &frame : framesIn(stream))
        QCOMPARE(frame, QByteArray::fromHex("80808000"));
    panel.kill();
    panel.waitForFinished();
}

// Every port the panel must not or cannot use ends it at start with one line on stderr, status 1,
// and not a byte written. "<terminal>" stands for a pseudo-terminal that the panel gets as its
// controlling terminal, "<parent's terminal>" for one that only the panel's parent has as its
// controlling terminal (setsid -w between them), "<terminal on stdin>" for one the panel's standard
// input is on while it has no controlling terminal (setsid from a shell), "<node MAJOR:MINOR>"
// for a device node of that number made in a temporary folder (as root), and the two "<board ...>"
// for a pseudo-terminal board that the panel, run as another user (as root, with setpriv), may
// not open, or whose lock file it may not read ("<lock file>" stands for that file's path).
void TestProcess::unusablePortEndsAtStart_data()
{
    QTest::addColumn<std::optional<QByteArray>>("device");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, std::optional<QByteArray> device, const QString &message) {
        QTest::newRow(name) << device << message;
    };
    const QString port1 = QStringLiteral("cannot open serial port 1 (%1): ");
    row("missing", "/dev/demopanel-no-such-device", port1.arg("/dev/demopanel-no-such-device") + "No such file or directory");
    row("regular file", QFINDTESTDATA("tst_process.cpp").toLocal8Bit(),
        port1.arg(QFINDTESTDATA("tst_process.cpp")) + "not a serial device");
    row("set but empty", QByteArray(""), "cannot open serial port 1: DEMOPANEL_PORT1 is set but empty; set it to the board's device, or unset it");
    row("newline in the name", "/dev/no\nsuch", port1.arg("/dev/no\\nsuch") + "No such file or directory");
    row("pseudo-terminal multiplexer", "/dev/ptmx", port1.arg("/dev/ptmx") + "it is the pseudo-terminal multiplexer");
    row("console", "/dev/console", port1.arg("/dev/console") + "it is the system console, not the board's line");
    row("controlling terminal as /dev/tty", "/dev/tty", port1.arg("/dev/tty") + "it is the terminal this program was started from");
    row("controlling terminal by its name", "<terminal>", port1.arg("<terminal>") + "it is the terminal this program was started from");
    row("the parent's controlling terminal", "<parent's terminal>",
        port1.arg("<parent's terminal>") + "it is the terminal this program was started from, not a serial line");
    row("the terminal of standard input", "<terminal on stdin>",
        port1.arg("<terminal on stdin>") + "it is the terminal this program was started from, not a serial line");
    // Virtual terminals by their number, refused before any open: nothing reaches the console.
    if (QFileInfo(QStringLiteral("/dev/tty1")).exists())
        row("virtual terminal /dev/tty1", "/dev/tty1", port1.arg("/dev/tty1") + "it is the virtual terminal tty1, a console a person looks at");
    row("virtual terminal in front by another name", "<node 4:0>",
        port1.arg("<node 4:0>") + "it is the virtual terminal in front (tty0), a console a person looks at");
    row("virtual terminal 63 by another name", "<node 4:63>", port1.arg("<node 4:63>") + "it is the virtual terminal tty63");
    if (defaultPortIsAConsole())
        row("default port on the system console", std::nullopt,
            port1.arg("/dev/ttyS0") + "it is the system console (ttyS0), where the kernel writes its messages");
    // The report goes on with what to do about it: join the group dialout.
    row("no permission", "<board only its owner may use>", port1.arg("<board only its owner may use>") + "Permission denied; ");
    // Refused by name, not taken for a free port.
    row("unreadable lock file", "<board with a lock file only its owner may read>",
        port1.arg("<board with a lock file only its owner may read>") + "lock file <lock file> cannot be read (");
}

void TestProcess::unusablePortEndsAtStart()
{
    QFETCH(std::optional<QByteArray>, device);
    QFETCH(QString, message);
    PtyBoard terminal;
    QProcess panel;
    QTemporaryDir nodes;
    QStringList wrapper;
    QString lock; // a lock file the row made
    const auto removeLock = qScopeGuard([&] {
        if (!lock.isEmpty())
            QFile::remove(lock);
    });
    const auto stands = [&](const QByteArray &marker, const QString &path) {
        message.replace(QString::fromLatin1(marker), path);
        device = QFile::encodeName(path);
    };
    const int fd = terminal.slaveFd();
    if (device == "/dev/tty" || device == "<terminal>" || device == "<parent's terminal>") {
        // The panel, or the setsid that starts it, starts in a session of its own whose controlling
        // terminal is the pseudo-terminal.
        panel.setChildProcessModifier([fd] {
            ::setsid();
            ::ioctl(fd, TIOCSCTTY, 0);
        });
        if (device == "<parent's terminal>")
            wrapper = QStringList{QStringLiteral("setsid"), QStringLiteral("-w")};
        if (device != "/dev/tty")
            stands(*device, terminal.slavePath());
    } else if (device == "<terminal on stdin>") {
        panel.setChildProcessModifier([fd] {
            ::setsid();
            ::dup2(fd, STDIN_FILENO);
        });
        stands(*device, terminal.slavePath());
    } else if (device && device->startsWith("<board ")) {
        if (!canRunAsNobody())
            QSKIP("needs root and setpriv to run the panel as another user");
        const bool noPermission = device == "<board only its owner may use>";
        QVERIFY(::chmod(terminal.slavePath().toLocal8Bit().constData(), noPermission ? 0600 : 0666) == 0);
        if (!noPermission) {
            lock = lockPathOf(terminal.slavePath());
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(PortLock::content(1));
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            message.replace(QStringLiteral("<lock file>"), lock);
        }
        wrapper = asNobody;
        stands(*device, terminal.slavePath());
    } else if (device && device->startsWith("<node ")) {
        if (::geteuid() != 0)
            QSKIP("needs root to make a device node");
        const QList<QByteArray> number = device->mid(6).chopped(1).split(':');
        const QString node = nodes.path() + QStringLiteral("/console-alias");
        QVERIFY(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(number[0].toUInt(), number[1].toUInt())) == 0);
        stands(*device, node);
    }
    startPanel(panel, device, wrapper);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    const QByteArray expected = "demopanel: error: " + message.toUtf8();
    QVERIFY2(err.startsWith(expected), err.constData());
    if (message.endsWith(QLatin1String("Permission denied; ")))
        QVERIFY2(err.contains("dialout"), err.constData());
    QCOMPARE(terminal.collect(50), QByteArray()); // not a byte went to the terminal
}

// A name is bytes until the device is resolved: a link whose name is not UTF-8 reaches the board.
void TestProcess::nameThatIsNotUtf8ReachesTheDevice()
{
    PtyBoard board;
    QTemporaryDir dir;
    const QByteArray link = QFile::encodeName(dir.path()) + "/board-\xff\xfe";
    QVERIFY(::symlink(board.slavePath().toLocal8Bit().constData(), link.constData()) == 0);
    QProcess panel;
    startPanel(panel, link);
    const QByteArray stream = board.collectAtLeast(8, 3000);
    QCOMPARE(stream.left(4), QByteArray::fromHex("80808000"));
    panel.kill();
    panel.waitForFinished();

    // In a message the same name is shown escaped, on one line.
    ::unlink(link.constData());
    QProcess missing;
    startPanel(missing, link);
    QVERIFY(missing.waitForFinished(10000));
    QVERIFY2(reportIn(missing.readAllStandardError()).startsWith("demopanel: error: cannot open serial port 1 (" + QFile::encodeName(dir.path())
                                                       + "/board-\\xff\\xfe): No such file or directory"),
             "name escaped");
}

void TestProcess::heldPortNamesTheHolder()
{
    PtyBoard board;
    QProcess first;
    startPanel(first, board.slavePath().toLocal8Bit());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8); // the first panel holds the port

    QProcess second;
    startPanel(second, board.slavePath().toLocal8Bit());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    const QByteArray err = second.readAllStandardError();
    QVERIFY2(err.contains(QStringLiteral("held by another program (process %1").arg(first.processId()).toLocal8Bit()),
             err.constData());
    QCOMPARE(first.state(), QProcess::Running); // the holder carries on
    first.kill();
    first.waitForFinished();
}

// A stale lock file that root's panel left (killed), which a normal user may not remove from the
// sticky lock folder: the message says so and what to do, and nothing is written.
void TestProcess::staleLockOfAnotherUser()
{
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run the panel as another user");
    PtyBoard board;
    QVERIFY(::chmod(board.slavePath().toLocal8Bit().constData(), 0666) == 0);
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    const QString lock = lockPathOf(board.slavePath());
    QFile f(lock);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(PortLock::content(gone.processId()));
    f.close();
    const auto removeIt = qScopeGuard([&] { QFile::remove(lock); });
    struct stat dir {};
    QCOMPARE(::stat(QFile::encodeName(PortLock::directory()).constData(), &dir), 0);
    if (!(dir.st_mode & S_ISVTX))
        QSKIP("the lock folder is not sticky here");
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit(), asNobody);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("demopanel: error: cannot open serial port 1 (%1): lock file %2 is stale (its process is "
                                           "gone), but it belongs to root and the lock folder %3 lets only its owner remove it: "
                                           "remove it with sudo rm %2, or restart the machine\n")
                                .arg(board.slavePath(), lock, PortLock::directory())
                                .toLocal8Bit()),
             err.constData());
    QVERIFY(QFile::exists(lock));
    QCOMPARE(board.collect(50), QByteArray());
}

void TestProcess::deviceGoneEndsWithinASecond()
{
    PtyBoard board;
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    QElapsedTimer sinceUnplug;
    board.unplug();
    sinceUnplug.start();
    QVERIFY(panel.waitForFinished(5000));
    QVERIFY2(sinceUnplug.elapsed() < 1000, qPrintable(QString::number(sinceUnplug.elapsed())));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    // What happened, not an errno left over from some other call.
    QVERIFY2(err.startsWith(QStringLiteral("demopanel: error: cannot write to serial port 1 (%1): the device is gone (the line hung up)\n")
                                .arg(board.slavePath())
                                .toLocal8Bit()),
             err.constData());
}

// A device in exclusive mode says only "busy"; where a lock file names a live holder, the refusal
// names it as the other refusals of a held port do, with its command name.
void TestProcess::exclusiveModeNamesTheLockHolder()
{
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv: exclusive mode does not stop root");
    PtyBoard board;
    QVERIFY(::chmod(board.slavePath().toLocal8Bit().constData(), 0666) == 0);
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    const QString lock = lockPathOf(board.slavePath());
    QFile f(lock);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(PortLock::content(holder.processId()));
    f.close();
    QCOMPARE(::ioctl(board.slaveFd(), TIOCEXCL), 0);
    const auto cleanUp = qScopeGuard([&] {
        ::ioctl(board.slaveFd(), TIOCNXCL);
        QFile::remove(lock);
        holder.kill();
        holder.waitForFinished();
    });
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit(), asNobody);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    const QString expected = QStringLiteral("demopanel: error: cannot open serial port 1 (%1): held by another program in exclusive "
                                            "mode (process %2, sleep, lock file %3)\n")
                                 .arg(board.slavePath()).arg(holder.processId()).arg(lock);
    QVERIFY2(err.startsWith(expected.toLocal8Bit()), err.constData());
}

// A device that goes away is named as the user named it, the device it led to beside it.
void TestProcess::goneDeviceNamedAsTheUserGaveIt()
{
    PtyBoard board;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    QVERIFY(QFile::link(board.slavePath(), link));
    QProcess panel;
    startPanel(panel, QFile::encodeName(link));
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    board.unplug();
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("demopanel: error: cannot write to serial port 1 (%1 (%2)): the device is gone (the line hung up)\n")
                                .arg(link, board.slavePath())
                                .toLocal8Bit()),
             err.constData());
}

// A stop signal ends the panel as closing its window does: the port is closed, its line settings
// are back, its lock file and exclusive mode are gone, and the status tells which signal it was.
// SIGPIPE is ignored.
void TestProcess::stopSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ends");
    QTest::newRow("SIGTERM") << SIGTERM << true;
    QTest::newRow("SIGINT") << SIGINT << true;
    QTest::newRow("SIGHUP") << SIGHUP << true;
    QTest::newRow("SIGPIPE") << SIGPIPE << false;
}

void TestProcess::stopSignals()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ends);
    PtyBoard board;
    const termios before = board.lineSettings();
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    QVERIFY(QFile::exists(lockPathOf(board.slavePath())));
    int exclusive = 0;
    QCOMPARE(::ioctl(board.slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(exclusive);

    ::kill(pid_t(panel.processId()), signalNumber);
    if (!ends) {
        QVERIFY(!panel.waitForFinished(300));
        QVERIFY(board.collectAtLeast(8, 1000).size() >= 8); // frames go on
        panel.kill();
        panel.waitForFinished();
        return;
    }
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 128 + signalNumber);
    QVERIFY(!panel.readAllStandardError().contains("demopanel:")); // no error report
    QVERIFY(!QFile::exists(lockPathOf(board.slavePath())));
    QCOMPARE(::ioctl(board.slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(!exclusive);
    const termios after = board.lineSettings();
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(::flock(board.slaveFd(), LOCK_EX | LOCK_NB), 0);
}

// A stop signal that comes before the panel is up ends it cleanly too, with 128 plus its number:
// the handling is in place before anything that can wait. The signal is blocked when the panel
// starts, as a parent may leave it, so it is pending from the first instruction on and comes the
// moment the panel takes it.
void TestProcess::stopSignalAtStart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestProcess::stopSignalAtStart()
{
    QFETCH(int, signalNumber);
    PtyBoard board;
    QFile::remove(lockPathOf(board.slavePath())); // left by a panel killed before on the same pseudo-terminal
    QProcess panel;
    panel.setChildProcessModifier([signalNumber] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signalNumber);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    startPanel(panel, board.slavePath().toLocal8Bit());
    ::kill(pid_t(panel.processId()), signalNumber);
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 128 + signalNumber);
    QVERIFY(!QFile::exists(lockPathOf(board.slavePath())));
    QCOMPARE(board.collect(50).size() % 4, 0); // no frame cut short
}

// An error while the port is open (here the transmit buffer fills on a line whose output is
// stopped) ends the panel with the report, and the line gets its settings back on the way.
void TestProcess::runtimeErrorGivesTheLineBack()
{
    PtyBoard board;
    const termios before = board.lineSettings();
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    QVERIFY(::tcflow(board.slaveFd(), TCOOFF) == 0); // the line takes no more output
    const auto restart = qScopeGuard([&] { ::tcflow(board.slaveFd(), TCOON); });
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("demopanel: error: cannot write to serial port 1 (%1): transmit buffer full")
                                .arg(board.slavePath())
                                .toLocal8Bit()),
             err.constData());
    const termios after = board.lineSettings();
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_cflag, before.c_cflag);
    QVERIFY(!QFile::exists(lockPathOf(board.slavePath())));
    int exclusive = 0;
    QCOMPARE(::ioctl(board.slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(!exclusive);
}

// --help, --version and anything the panel does not know end it before any port is touched.
void TestProcess::commandLineTouchesNoPort_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: demopanel [--port DEVICE]") << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("demopanel " DEMOPANEL_VERSION "\n") << QByteArray();
    QTest::newRow("a typo") << QStringList{"--prot", "/dev/ttyUSB0"} << 2 << QByteArray()
                            << QByteArray("demopanel: unknown argument \"--prot\"; see demopanel --help\n");
    QTest::newRow("--port without device") << QStringList{"--port"} << 2 << QByteArray()
                                           << QByteArray("demopanel: --port needs a device, as in --port /dev/ttyUSB0\n");
    QTest::newRow("a bare device") << QStringList{"/dev/ttyUSB0"} << 2 << QByteArray()
                                   << QByteArray("demopanel: unknown argument \"/dev/ttyUSB0\"; did you mean --port /dev/ttyUSB0?\n");
    QTest::newRow("--record without file") << QStringList{"--record"} << 2 << QByteArray()
                                           << QByteArray("demopanel: --record needs a file, as in --record run.csv (- for standard output)\n");
}

void TestProcess::commandLineTouchesNoPort()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    PtyBoard board;
    QFile::remove(lockPathOf(board.slavePath())); // left by a panel killed before on the same pseudo-terminal
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, args);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), status);
    QVERIFY2(panel.readAllStandardOutput().startsWith(out), "stdout");
    QCOMPARE(panel.readAllStandardError(), err);
    QCOMPARE(board.collect(100), QByteArray()); // not one frame
    QVERIFY(!QFile::exists(lockPathOf(board.slavePath())));
}

// Qt's own options in every spelling Qt takes reach the toolkit: with no platform in the
// environment, only --platform can make the panel start.
void TestProcess::qtOptionsInEverySpelling_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("two dashes, value apart") << QStringList{"--platform", "offscreen", "--style", "fusion"};
    QTest::newRow("one dash, value apart") << QStringList{"-platform", "offscreen", "-style", "fusion"};
    QTest::newRow("value after =") << QStringList{"--platform", "offscreen", "--style=fusion"};
}

void TestProcess::qtOptionsInEverySpelling()
{
    QFETCH(QStringList, args);
    PtyBoard board;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    const auto restore = qScopeGuard([&] { qputenv("QT_QPA_PLATFORM", platform); });
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, args);
    QVERIFY2(board.collectAtLeast(8, 3000).startsWith(QByteArray::fromHex("80808000")), panel.readAllStandardError().constData());
    panel.kill();
    panel.waitForFinished();
}

// The board's port, first to last: --port, DEMOPANEL_PORT1, the remembered choice. A port that
// cannot be used is reported with the serial devices present and how to choose one.
void TestProcess::choosingThePort()
{
    PtyBoard board;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

    QProcess given; // --port over DEMOPANEL_PORT1
    startPanel(given, "/dev/demopanel-no-such-device", {}, {QStringLiteral("--port"), board.slavePath()});
    QVERIFY(board.collectAtLeast(8, 3000).startsWith(QByteArray::fromHex("80808000")));
    given.kill();
    given.waitForFinished();
    board.collect(50); // what the killed panel left on the way

    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
    QFile choice(config.path() + QStringLiteral("/demopanel/demopanel.conf"));
    QVERIFY(choice.open(QIODevice::WriteOnly));
    choice.write("[ports]\nport1=@ByteArray(" + board.slavePath().toLocal8Bit() + ")\n");
    choice.close();

    QProcess environment; // DEMOPANEL_PORT1 over the remembered choice
    startPanel(environment, "/dev/demopanel-no-such-device");
    QVERIFY(environment.waitForFinished(10000));
    QCOMPARE(environment.exitCode(), 1);
    QVERIFY2(reportIn(environment.readAllStandardError())
                 .startsWith("demopanel: error: cannot open serial port 1 (/dev/demopanel-no-such-device): No such file or directory\n"),
             "the environment's device is the one tried");

    QProcess remembered; // the remembered choice over the default port
    startPanel(remembered, std::nullopt);
    QVERIFY2(board.collectAtLeast(8, 3000).startsWith(QByteArray::fromHex("80808000")), remembered.readAllStandardError().constData());
    remembered.kill();
    remembered.waitForFinished();
}

// A settings file that is not a regular file, too large or holds a value that is no device name
// ends the panel at once with one line that names the file, never a hang or a flood; nothing is
// opened or written.
void TestProcess::unreadableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("FIFO") << "fifo" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("link to a FIFO") << "link to fifo" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("directory") << "directory" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("64 MB value") << "huge" << "is too large (67108880 bytes; it holds a few settings, at most 16384 bytes); remove it";
    QTest::newRow("a value Qt cannot load") << "variant" << ": the value of ports/port1 is a value of kind @Variant, not a device name";
}

void TestProcess::unreadableSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
    const QString file = config.path() + QStringLiteral("/demopanel/demopanel.conf");
    const QByteArray f = QFile::encodeName(file);
    if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(f.constData(), 0600) == 0);
    } else if (kind == QLatin1String("link to fifo")) {
        const QByteArray fifo = QFile::encodeName(config.path()) + "/fifo";
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        QVERIFY(::symlink(fifo.constData(), f.constData()) == 0);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(file));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("huge"))
            out.write("[ports]\nport1=/" + QByteArray(64 * 1024 * 1024, 'a') + "\n");
        else
            out.write("[ports]\nport1=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3QX)\n");
    }
    PtyBoard board;
    QProcess panel;
    startPanel(panel, std::nullopt);
    QVERIFY2(panel.waitForFinished(10000), "the panel does not hang");
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    const QByteArray first = err.left(err.indexOf('\n') + 1);
    QCOMPARE(first, QStringLiteral("demopanel: error: cannot open serial port 1: settings file %1%2%3\n")
                        .arg(file, problem.startsWith(QLatin1Char(':')) ? QString() : QStringLiteral(" "), problem)
                        .toLocal8Bit());
    QVERIFY2(err.size() < 4096, "a short report"); // no 64 MB line
    QVERIFY2(!err.contains("QVariant"), err.constData()); // the panel's words, not the toolkit's
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rule says: the settings come from
// $HOME/.config, never from whatever folder the panel was started in.
void TestProcess::relativeConfigFolderIsIgnored()
{
    PtyBoard homeBoard, hereBoard;
    QTemporaryDir home, here;
    const auto choose = [](const QString &folder, const PtyBoard &board) {
        QVERIFY(QDir(folder).mkpath(QStringLiteral("demopanel")));
        QFile choice(folder + QStringLiteral("/demopanel/demopanel.conf"));
        QVERIFY(choice.open(QIODevice::WriteOnly));
        choice.write("[ports]\nport1=@ByteArray(" + board.slavePath().toLocal8Bit() + ")\n");
    };
    choose(home.path() + QStringLiteral("/.config"), homeBoard);
    choose(here.path() + QStringLiteral("/cfg"), hereBoard);
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", "cfg");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
    });
    QProcess panel;
    panel.setWorkingDirectory(here.path());
    startPanel(panel, std::nullopt);
    QVERIFY2(homeBoard.collectAtLeast(8, 3000).startsWith(QByteArray::fromHex("80808000")), panel.readAllStandardError().constData());
    QCOMPARE(hereBoard.collect(50), QByteArray());
    panel.kill();
    panel.waitForFinished();
}

// Nothing at the settings file's path, or at its lock file's, or in the system-wide folders that
// QSettings would read, stops the trend or the frames: with the trend open the panel sends its
// frames, a stop signal ends it at once, what is there stays as it was, and a file that cannot be
// read is said once on stderr. "<node 1:5>" is a link to a device node of that number (as /dev/zero)
// made in the test's folder, as root; "relative" puts the file under a relative XDG_CONFIG_HOME,
// which the panel ignores, "system" under XDG_CONFIG_DIRS, which it never reads.
void TestProcess::settingsFileNeverStopsTheTrend_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("said"); // the line on stderr, after "the trend's size and span are not remembered: "
    const QString notRegular = QStringLiteral("settings file <file> is not a regular file; remove it, or put the panel's settings there");
    QTest::newRow("FIFO") << "fifo" << notRegular;
    QTest::newRow("FIFO under XDG_CONFIG_DIRS") << "system fifo" << "";
    QTest::newRow("FIFO under a relative XDG_CONFIG_HOME") << "relative fifo" << "";
    QTest::newRow("3 GiB, sparse") << "sparse"
                                   << "settings file <file> is too large (3221225472 bytes; it holds a few settings, at most 16384 bytes); "
                                      "remove it";
    QTest::newRow("link to a device node") << "<node 1:5>" << notRegular;
    QTest::newRow("lock of a live process on another host") << "lock elsewhere" << "";
    QTest::newRow("lock a FIFO") << "lock fifo" << "";
}

void TestProcess::settingsFileNeverStopsTheTrend()
{
    QFETCH(QString, layout);
    QFETCH(QString, said);
    if (layout.startsWith(QLatin1Char('<')) && ::geteuid() != 0)
        QSKIP("needs root, to make a device node");
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString file = config + QStringLiteral("/demopanel/demopanel.conf");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/demopanel")));
    const QString odd = layout == QLatin1String("system fifo") ? home.filePath(QStringLiteral("xdg/demopanel/demopanel.conf"))
                        : layout == QLatin1String("relative fifo") ? home.filePath(QStringLiteral("cfg/demopanel/demopanel.conf"))
                        : layout.startsWith(QLatin1String("lock")) ? file + QStringLiteral(".lock")
                        : layout.startsWith(QLatin1Char('<'))      ? home.filePath(QStringLiteral("node"))
                                                                   : file;
    const QByteArray o = QFile::encodeName(odd);
    QVERIFY(QDir().mkpath(QFileInfo(odd).path()));
    if (layout.endsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(o.constData(), 0600), 0);
        if (layout == QLatin1String("system fifo")) // QSettings' organisation file too
            QCOMPARE(::mkfifo(QFile::encodeName(home.filePath(QStringLiteral("xdg/demopanel.conf"))).constData(), 0600), 0);
    } else if (layout == QLatin1String("sparse")) {
        QFile big(odd);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(3LL << 30));
    } else if (layout.startsWith(QLatin1Char('<'))) {
        QCOMPARE(::mknod(o.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
        QVERIFY(QFile::link(odd, file));
    } else if (layout == QLatin1String("lock elsewhere")) {
        QFile lock(odd);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(::getpid()) + "\ndemopanel\nelsewhere\n");
    }
    struct stat before {};
    QCOMPARE(::lstat(o.constData(), &before), 0);

    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", layout == QLatin1String("relative fifo") ? QByteArray("cfg") : QFile::encodeName(config));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("xdg"))));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    });
    PtyBoard board;
    QProcess panel;
    panel.setWorkingDirectory(home.path());
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, {QStringLiteral("--trend")});
    const auto end = qScopeGuard([&] {
        panel.kill();
        panel.waitForFinished();
    });
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    // With the trend open (it opens at once on the offscreen platform) the frames go on.
    QTest::qWait(500);
    QVERIFY2(board.collect(1000).size() >= 50 * 4, "at least half the frames of a second");
    ::kill(pid_t(panel.processId()), SIGTERM);
    QVERIFY2(panel.waitForFinished(3000), "a stop signal ends it at once");
    QCOMPARE(panel.exitCode(), 128 + SIGTERM);

    const QByteArray err = panel.readAllStandardError();
    const QByteArray line = "demopanel: the trend's size and span are not remembered: ";
    QVERIFY2(err.count(line) == (said.isEmpty() ? 0 : 1), err.constData());
    if (!said.isEmpty())
        QVERIFY2(err.contains(line + QString(said).replace(QLatin1String("<file>"), file).toLocal8Bit() + '\n'), err.constData());
    struct stat after {};
    QCOMPARE(::lstat(o.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_size, before.st_size);
}

// A port that cannot be used is reported with where its name came from, when the user did not
// just give it (and for a remembered device, the file that keeps it), the serial devices present,
// and how to choose another that fits where the name came from.
void TestProcess::reportSaysWhereTheNameCameFrom_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<QByteArray>>("environment");
    QTest::addColumn<QByteArray>("remembered");
    QTest::addColumn<QString>("origin"); // the line after the error line; "" when there is none
    QTest::addColumn<QString>("advice"); // the last line
    const QByteArray missing = "/dev/demopanel-no-such-device";
    const QString both = QStringLiteral("choose the board's device with --port DEVICE or DEMOPANEL_PORT1=DEVICE");
    QTest::newRow("--port") << QStringList{"--port", missing} << std::optional<QByteArray>() << QByteArray() << ""
                            << "give the board's device with --port DEVICE";
    QTest::newRow("environment") << QStringList{} << std::optional<QByteArray>(missing) << QByteArray()
                                 << "/dev/demopanel-no-such-device comes from the environment variable DEMOPANEL_PORT1"
                                 << "set DEMOPANEL_PORT1 to the board's device, or unset it and use --port DEVICE";
    QTest::newRow("remembered") << QStringList{} << std::optional<QByteArray>() << missing
                                << "/dev/demopanel-no-such-device is the device chosen in an earlier run, remembered in <file>"
                                << both + ", or in the box on a desktop";
    // No name at all: the lines say where none came from.
    QTest::newRow("environment set but empty") << QStringList{} << std::optional<QByteArray>("") << QByteArray()
                                               << "the device comes from the environment variable DEMOPANEL_PORT1, which is empty"
                                               << "set DEMOPANEL_PORT1 to the board's device, or unset it and use --port DEVICE";
    QTest::newRow("remembered in a file that cannot be read") << QStringList{} << std::optional<QByteArray>() << QByteArray("<fifo>")
                                                              << "the device chosen in an earlier run is remembered in <file>, which cannot be used"
                                                              << both + ", or in the box on a desktop";
    // The default port is tried only where it cannot be a board that the test would write to.
    if (!QFileInfo::exists(QStringLiteral("/dev/ttyS0")) || defaultPortIsAConsole())
        QTest::newRow("default") << QStringList{} << std::optional<QByteArray>() << QByteArray()
                                 << "/dev/ttyS0 is serial port 1's default; no device was chosen" << both;
}

void TestProcess::reportSaysWhereTheNameCameFrom()
{
    QFETCH(QStringList, args);
    QFETCH(std::optional<QByteArray>, environment);
    QFETCH(QByteArray, remembered);
    QFETCH(QString, origin);
    QFETCH(QString, advice);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    const QString file = config.path() + QStringLiteral("/demopanel/demopanel.conf");
    if (remembered == "<fifo>") {
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (!remembered.isEmpty()) {
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
        QFile choice(file);
        QVERIFY(choice.open(QIODevice::WriteOnly));
        choice.write("[ports]\nport1=@ByteArray(" + remembered + ")\n");
    }
    QProcess panel;
    startPanel(panel, environment, {}, args);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 1);
    const QStringList lines = QString::fromLocal8Bit(reportIn(panel.readAllStandardError())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines[0].startsWith(QLatin1String("demopanel: error: cannot open serial port 1")), qPrintable(lines[0]));
    if (origin.isEmpty())
        QVERIFY2(lines[1].startsWith(QLatin1String("demopanel: serial devices present:"))
                     || lines[1].startsWith(QLatin1String("demopanel: no serial devices found")),
                 qPrintable(lines[1]));
    else
        QCOMPARE(lines[1], QLatin1String("demopanel: ") + QString(origin).replace(QLatin1String("<file>"), file));
    QCOMPARE(lines.last(), QLatin1String("demopanel: ") + advice);
    // Before it, the way to try the panel without a board.
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("demopanel: no board at hand? demopanel --demo (or the menu entry "
                                                     "\"DEMO Velkotri \u2014 virtual board\") tries the panel on a virtual one"));
}

// With no display to show the window on, one line and status 1, not the toolkit's abort.
void TestProcess::noDisplayEndsWithOneLine()
{
    PtyBoard board;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const auto restore = qScopeGuard([&] {
        qputenv("QT_QPA_PLATFORM", platform);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
    });
    QProcess panel;
    startPanel(panel, board.slavePath().toLocal8Bit());
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 1);
    QCOMPARE(panel.readAllStandardError(),
             QByteArray("demopanel: error: no display to show the window on (DISPLAY is not set); run the panel in a desktop session\n"));
    QCOMPARE(board.collect(50), QByteArray());
}

// Standard streams that were closed when the panel started hold /dev/null, so none of its own
// descriptors lands there and is taken for one; a recording to a closed standard output is refused
// before any port is touched.
void TestProcess::closedStandardStreams_data()
{
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("refusal"); // empty: the panel runs
    QTest::newRow("all three") << QList<int>{0, 1, 2} << QStringList() << QByteArray();
    QTest::newRow("standard input, recording to standard output") << QList<int>{0} << QStringList{"--record", "-"} << QByteArray();
    QTest::newRow("standard output, recording to it") << QList<int>{1} << QStringList{"--record", "-"}
                                                      << QByteArray("demopanel: cannot record to -: standard output is closed\n");
}

void TestProcess::closedStandardStreams()
{
    QFETCH(QList<int>, closed);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, refusal);
    PtyBoard board;
    QFile::remove(lockPathOf(board.slavePath())); // left by a panel killed before on the same pseudo-terminal
    QProcess panel;
    panel.setChildProcessModifier([closed] {
        for (int fd : closed)
            ::close(fd);
    });
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, args);
    if (!refusal.isEmpty()) {
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitCode(), 2);
        QCOMPARE(panel.readAllStandardError(), refusal);
        QCOMPARE(board.collect(100), QByteArray()); // not one frame
        return;
    }
    QVERIFY2(board.collectAtLeast(8, 5000).size() >= 8, panel.readAllStandardError().constData());
    for (int fd : closed)
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(panel.processId()).arg(fd)), QStringLiteral("/dev/null"));
    panel.kill();
    panel.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
