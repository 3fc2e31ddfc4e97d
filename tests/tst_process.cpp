// The real program on the offscreen platform: what it does at start-up with a good port, with each
// kind of port it cannot use, and when the device goes away under it.
#include "PortLock.h"
#include "PtyBoard.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void framesFollowStartUp();
    void unusablePortEndsAtStart_data();
    void unusablePortEndsAtStart();
    void heldPortNamesTheHolder();
    void deviceWithoutPermission();
    void deviceGoneEndsWithinASecond();

private:
    void start(QProcess &panel, const QString &device, const QStringList &wrapper = {});
};

void TestProcess::start(QProcess &panel, const QString &device, const QStringList &wrapper)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEMOPANEL_PORT1"), device);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    panel.setProcessEnvironment(env);
    const QString bin = qEnvironmentVariable("DEMOPANEL_BIN");
    QVERIFY2(QFileInfo(bin).isExecutable(), "DEMOPANEL_BIN names the panel");
    if (wrapper.isEmpty())
        panel.start(bin, {});
    else
        panel.start(wrapper.first(), wrapper.mid(1) << bin);
    QVERIFY(panel.waitForStarted());
}

void TestProcess::framesFollowStartUp()
{
    PtyBoard board;
    QProcess panel;
    start(panel, board.slavePath());
    const QByteArray stream = board.collectAtLeast(40, 3000);
    QVERIFY2(stream.size() >= 40, "frames arrive");
    QCOMPARE(stream.left(4), QByteArray::fromHex("80808000")); // the very first frame is whole
    for (const QByteArray &frame : framesIn(stream))
        QCOMPARE(frame, QByteArray::fromHex("80808000"));
    panel.kill();
    panel.waitForFinished();
}

void TestProcess::unusablePortEndsAtStart_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "/dev/demopanel-no-such-device" << "No such file or directory";
    QTest::newRow("regular file") << QFINDTESTDATA("tst_process.cpp") << "not a serial device";
}

void TestProcess::unusablePortEndsAtStart()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);
    QProcess panel;
    start(panel, device);
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 1);
    const QList<QByteArray> lines = panel.readAllStandardError().split('\n');
    const QByteArray expected = QStringLiteral("demopanel: error: cannot open serial port 1 (%1): %2").arg(device, reason).toLocal8Bit();
    QVERIFY2(lines.contains(expected), expected.constData());
}

void TestProcess::heldPortNamesTheHolder()
{
    PtyBoard board;
    QProcess first;
    start(first, board.slavePath());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8); // the first panel holds the port

    QProcess second;
    start(second, board.slavePath());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    const QByteArray err = second.readAllStandardError();
    QVERIFY2(err.contains(QStringLiteral("held by another program (process %1").arg(first.processId()).toLocal8Bit()),
             err.constData());
    QCOMPARE(first.state(), QProcess::Running); // the holder carries on
    first.kill();
    first.waitForFinished();
}

void TestProcess::deviceWithoutPermission()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the panel as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");
    PtyBoard board;
    QVERIFY(::chmod(board.slavePath().toLocal8Bit().constData(), 0600) == 0);
    QProcess panel;
    start(panel, board.slavePath(),
          {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
           QStringLiteral("--clear-groups")});
    QVERIFY(panel.waitForFinished(10000));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = panel.readAllStandardError();
    QVERIFY2(err.contains(QStringLiteral("demopanel: error: cannot open serial port 1 (%1): Permission denied; ")
                              .arg(board.slavePath())
                              .toLocal8Bit()),
             err.constData());
    QVERIFY(err.contains("dialout"));
    QCOMPARE(board.collect(50), QByteArray()); // nothing was written
}

void TestProcess::deviceGoneEndsWithinASecond()
{
    PtyBoard board;
    QProcess panel;
    start(panel, board.slavePath());
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    QElapsedTimer sinceUnplug;
    board.unplug();
    sinceUnplug.start();
    QVERIFY(panel.waitForFinished(5000));
    QVERIFY2(sinceUnplug.elapsed() < 1000, qPrintable(QString::number(sinceUnplug.elapsed())));
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = panel.readAllStandardError();
    QVERIFY2(err.contains("demopanel: error: cannot write to serial port 1") && err.contains("gone"), err.constData());
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
