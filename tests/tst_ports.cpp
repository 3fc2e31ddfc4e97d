// The real program on the offscreen platform and its serial port: frames from a good port at
// start-up, each kind of port it cannot use (and the report that says where the name came from and
// what to do), a port another program holds, and a device that goes away under it.
#include "PanelProcess.h"
#include "PortLock.h"
#include "PtyBoard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class TestPorts : public QObject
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
    void exclusiveModeNamesTheLockHolder();
    void goneDeviceNamedAsTheUserGaveIt();
    void runtimeErrorGivesTheLineBack();
    void choosingThePort();
    void reportSaysWhereTheNameCameFrom_data();
    void reportSaysWhereTheNameCameFrom();
};

void TestPorts::framesFollowStartUp()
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

namespace {

// What a row's port is: a name as it stands, the default (no name given), or a device that the
// test makes for the row and names itself.
enum class PortKind {
    Name,                // the name as it stands
    Default,             // no name: serial port 1's default
    ControllingTerminal, // /dev/tty, the panel having the test's pseudo-terminal as its controlling terminal
    TerminalByName,      // that pseudo-terminal by its own name
    ParentsTerminal,     // a pseudo-terminal only the panel's parent has as its controlling terminal (setsid -w)
    TerminalOnStdin,     // a pseudo-terminal the panel's standard input is on, with no controlling terminal
    Node,                // a device node of a given number made in a temporary folder (as root)
    BoardNoPermission,   // a pseudo-terminal board only its owner may use, the panel another user (as root)
    BoardUnreadableLock, // a board with a lock file only its owner may read, the panel another user (as root)
};

struct Port
{
    PortKind kind = PortKind::Name;
    QByteArray name; // for PortKind::Name
    unsigned major = 0, minor = 0; // for PortKind::Node
};

} // namespace

Q_DECLARE_METATYPE(Port)

// Every port the panel must not or cannot use ends it at start with one line on stderr, status 1,
// and not a byte written. In the message, %1 stands for the port's name as the panel got it and
// <lock file> for the path of a lock file the row made.
void TestPorts::unusablePortEndsAtStart_data()
{
    QTest::addColumn<Port>("port");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, const Port &port, const QString &reason) {
        QTest::newRow(name) << port << QStringLiteral("cannot open serial port 1 (%1): ") + reason;
    };
    const auto named = [](const QByteArray &name) {
        Port port;
        port.name = name;
        return port;
    };
    const auto made = [](PortKind kind, unsigned major = 0, unsigned minor = 0) {
        Port port;
        port.kind = kind;
        port.major = major;
        port.minor = minor;
        return port;
    };
    row("missing", named("/dev/demopanel-no-such-device"), "No such file or directory");
    row("regular file", named(QFINDTESTDATA("tst_ports.cpp").toLocal8Bit()), "not a serial device");
    QTest::newRow("set but empty") << named("") << QStringLiteral("cannot open serial port 1: DEMOPANEL_PORT1 is set but empty; set it to "
                                                                  "the board's device, or unset it");
    QTest::newRow("newline in the name") << named("/dev/no\nsuch")
                                         << QStringLiteral("cannot open serial port 1 (/dev/no\\nsuch): No such file or directory");
    row("pseudo-terminal multiplexer", named("/dev/ptmx"), "it is the pseudo-terminal multiplexer");
    row("console", named("/dev/console"), "it is the system console, not the board's line");
    row("controlling terminal as /dev/tty", made(PortKind::ControllingTerminal), "it is the terminal this program was started from");
    row("controlling terminal by its name", made(PortKind::TerminalByName), "it is the terminal this program was started from");
    row("the parent's controlling terminal", made(PortKind::ParentsTerminal), "it is the terminal this program was started from, not a serial line");
    row("the terminal of standard input", made(PortKind::TerminalOnStdin), "it is the terminal this program was started from, not a serial line");
    // Virtual terminals by their number, refused before any open: nothing reaches the console.
    if (QFileInfo(QStringLiteral("/dev/tty1")).exists())
        row("virtual terminal /dev/tty1", named("/dev/tty1"), "it is the virtual terminal tty1, a console a person looks at");
    row("virtual terminal in front by another name", made(PortKind::Node, 4, 0),
        "it is the virtual terminal in front (tty0), a console a person looks at");
    row("virtual terminal 63 by another name", made(PortKind::Node, 4, 63), "it is the virtual terminal tty63");
    if (defaultPortIsAConsole())
        row("default port on the system console", made(PortKind::Default),
            "it is the system console (ttyS0), where the kernel writes its messages");
    // The report goes on with what to do about it: join the group dialout.
    row("no permission", made(PortKind::BoardNoPermission), "Permission denied; ");
    // Refused by name, not taken for a free port.
    row("unreadable lock file", made(PortKind::BoardUnreadableLock), "lock file <lock file> cannot be read (");
}

void TestPorts::unusablePortEndsAtStart()
{
    QFETCH(Port, port);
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
    std::optional<QByteArray> device = port.name;
    const int fd = terminal.slaveFd();
    switch (port.kind) {
    case PortKind::Name:
        break;
    case PortKind::Default:
        device = std::nullopt;
        break;
    case PortKind::ControllingTerminal:
    case PortKind::TerminalByName:
    case PortKind::ParentsTerminal:
        // The panel, or the setsid that starts it, starts in a session of its own whose controlling
        // terminal is the pseudo-terminal.
        panel.setChildProcessModifier([fd] {
            ::setsid();
            ::ioctl(fd, TIOCSCTTY, 0);
        });
        if (port.kind == PortKind::ParentsTerminal)
            wrapper = QStringList{QStringLiteral("setsid"), QStringLiteral("-w")};
        device = port.kind == PortKind::ControllingTerminal ? QByteArray("/dev/tty") : terminal.slavePath().toLocal8Bit();
        break;
    case PortKind::TerminalOnStdin:
        panel.setChildProcessModifier([fd] {
            ::setsid();
            ::dup2(fd, STDIN_FILENO);
        });
        device = terminal.slavePath().toLocal8Bit();
        break;
    case PortKind::BoardNoPermission:
    case PortKind::BoardUnreadableLock:
        if (!canRunAsNobody())
            QSKIP("needs root and setpriv to run the panel as another user");
        QVERIFY(::chmod(terminal.slavePath().toLocal8Bit().constData(), port.kind == PortKind::BoardNoPermission ? 0600 : 0666) == 0);
        if (port.kind == PortKind::BoardUnreadableLock) {
            lock = lockPathOf(terminal.slavePath());
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(PortLock::content(1));
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            message.replace(QStringLiteral("<lock file>"), lock);
        }
        wrapper = asNobody;
        device = terminal.slavePath().toLocal8Bit();
        break;
    case PortKind::Node: {
        if (::geteuid() != 0)
            QSKIP("needs root to make a device node");
        const QString node = nodes.path() + QStringLiteral("/console-alias");
        QVERIFY(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(port.major, port.minor)) == 0);
        device = QFile::encodeName(node);
        break;
    }
    }
    if (message.contains(QLatin1String("%1")))
        message = message.arg(device ? QFile::decodeName(*device) : QStringLiteral("/dev/ttyS0"));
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
void TestPorts::nameThatIsNotUtf8ReachesTheDevice()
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

void TestPorts::heldPortNamesTheHolder()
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
void TestPorts::staleLockOfAnotherUser()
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

void TestPorts::deviceGoneEndsWithinASecond()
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
void TestPorts::exclusiveModeNamesTheLockHolder()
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
void TestPorts::goneDeviceNamedAsTheUserGaveIt()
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

// An error while the port is open (here the transmit buffer fills on a line whose output is
// stopped) ends the panel with the report, and the line gets its settings back on the way.
void TestPorts::runtimeErrorGivesTheLineBack()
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

// The board's port, first to last: --port, DEMOPANEL_PORT1, the remembered choice. A port that
// cannot be used is reported with the serial devices present and how to choose one.
void TestPorts::choosingThePort()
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

// A port that cannot be used is reported with where its name came from, when the user did not
// just give it (and for a remembered device, the file that keeps it), the serial devices present,
// and how to choose another that fits where the name came from.
void TestPorts::reportSaysWhereTheNameCameFrom_data()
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

void TestPorts::reportSaysWhereTheNameCameFrom()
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

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
