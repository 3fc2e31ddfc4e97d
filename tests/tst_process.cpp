// The real program on the offscreen platform as a process: its command line, which touches no
// port, Qt's own options, the stop signals at any moment, a missing display, and closed standard
// streams.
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

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void stopSignals_data();
    void stopSignals();
    void stopSignalAtStart_data();
    void stopSignalAtStart();
    void commandLineTouchesNoPort_data();
    void commandLineTouchesNoPort();
    void qtOptionsInEverySpelling_data();
    void qtOptionsInEverySpelling();
    void noDisplayEndsWithOneLine();
    void closedStandardStreams_data();
    void closedStandardStreams();
};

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
