// End to end: the real panel in a real X server under a window manager, driven with real input
// events (xdotool), read back as a person would (select all, copy, read the clipboard), against a
// pseudo-terminal board or the virtual demo board.
#include "PanelGeometry.h"
#include "PanelProcess.h"
#include "PtyBoard.h"
#include "RecordingCheck.h"
#include "RunTool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the test clicks on the panel, in its client area.
using PanelGeometry::tickBox;
const QPoint rightArrow1 = PanelGeometry::rightArrow(PanelGeometry::HScroll1);
const QPoint trackRight1 = PanelGeometry::trackRight(PanelGeometry::HScroll1);
const QPoint thumb1 = PanelGeometry::thumb(PanelGeometry::HScroll1);
const QPoint text3 = PanelGeometry::centre(PanelGeometry::Text3);
const QPoint textIn = PanelGeometry::centre(PanelGeometry::TextIn);
const QPoint exitButton = PanelGeometry::centre(PanelGeometry::Command1);

} // namespace

class TestE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void startUpFocusAndLedBoxes();
    void levelBarsArrowsTrackAndDrag();
    void boardReadingAndLedOnTheVirtualBoard();
    void closeFromTheWindowManagerFreesThePort();
    void exitFreesThePort();
    void recordingEndsWithTheWindow_data();
    void recordingEndsWithTheWindow();
    void missingPortReportsAndShowsNoPanel();
    void stopSignalWhileAnErrorIsShown();
    void choosingThePortInTheErrorBox();
    void errorBoxFitsTheScreen_data();
    void errorBoxFitsTheScreen();
    void choiceThatCannotBeRemembered();
    void demoOpensThePanelOnTheVirtualBoard();
    void focusMarkOnALevelBar();
    void namesAScreenReaderHears();
    void typingThroughAnInputMethod_data();
    void typingThroughAnInputMethod();
    void deadKeyComposedAcrossReadings();

private:
    void startPanel(const QString &device, const QStringList &wrapper = {}, const QStringList &environment = {},
                    const QStringList &args = {});
    bool panelOnABoard(const QStringList &wrapper = {}, const QStringList &environment = {}, const QStringList &args = {});
    QPoint origin() const;
    void click(QPoint at);
    QString readText(QPoint box);
    QList<QByteArray> framesNow();
    void verifyPortFree(const QString &device);

    std::unique_ptr<PtyBoard> board;
    std::unique_ptr<QProcess> panel;
    QString window;
};

void TestE2E::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server: run through scripts/with-x");
}

void TestE2E::cleanup()
{
    if (panel && panel->state() != QProcess::NotRunning) {
        panel->kill();
        panel->waitForFinished();
    }
    panel.reset();
    board.reset();
    window.clear();
}

// Starts the panel with DEMOPANEL_PORT1 set to device (unset when it is empty) and the given
// NAME=value assignments.
void TestE2E::startPanel(const QString &device, const QStringList &wrapper, const QStringList &environment,
                         const QStringList &args)
{
    panel = std::make_unique<QProcess>();
    ::startPanel(*panel, device.isEmpty() ? std::nullopt : std::optional(QFile::encodeName(device)), wrapper, args, environment);
}

// The start-up most tests share: the panel on a pseudo-terminal board (made here unless the test
// made it first), its window up. On failure, what the panel said goes to the log.
bool TestE2E::panelOnABoard(const QStringList &wrapper, const QStringList &environment, const QStringList &args)
{
    if (!board)
        board = std::make_unique<PtyBoard>();
    startPanel(board->slavePath(), wrapper, environment, args);
    if (!panel || panel->state() == QProcess::NotRunning) {
        if (panel)
            qWarning("the panel ended at once (status %d): %s", panel->exitCode(), panel->readAllStandardError().constData());
        return false;
    }
    window = waitForWindow(QStringLiteral("^DEMO Velkotri( — recording .*)?$"));
    if (window.isEmpty())
        qWarning("the panel's window did not come: %s", panel->readAllStandardError().constData());
    return !window.isEmpty();
}

QPoint TestE2E::origin() const
{
    return windowOrigin(window);
}

void TestE2E::click(QPoint at)
{
    clickIn(window, at);
}

QString TestE2E::readText(QPoint box)
{
    click(box);
    return copyAll().prepend(QLatin1Char('[')).append(QLatin1Char(']')); // keep the leading blank visible
}

// Frames the board receives from now on, for a moment.
QList<QByteArray> TestE2E::framesNow()
{
    board->collect(60); // what was on the way before now
    return framesIn(board->collect(100));
}

void TestE2E::verifyPortFree(const QString &device)
{
    QVERIFY(!QFileInfo::exists(lockPathOf(device)));
    QCOMPARE(::flock(board->slaveFd(), LOCK_EX | LOCK_NB), 0);
    ::flock(board->slaveFd(), LOCK_UN);
}

void TestE2E::startUpFocusAndLedBoxes()
{
    QVERIFY(panelOnABoard());
    const QByteArray first = board->collectAtLeast(4, 5000);
    QCOMPARE(first.left(4).toHex(' '), QByteArray("80 80 80 00"));
    QTest::qWait(300);

    // Centred: the framed window's centre is the screen's.
    const QString extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList e = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    QCOMPARE(e.size(), 4); // left, right, top, bottom
    const QPoint o = origin();
    const int frameCentreX = o.x() - e[0].toInt() + (PanelGeometry::ClientSize.width() + e[0].toInt() + e[1].toInt()) / 2;
    const int frameCentreY = o.y() - e[2].toInt() + (PanelGeometry::ClientSize.height() + e[2].toInt() + e[3].toInt()) / 2;
    QVERIFY2(std::abs(frameCentreX - 640) <= 1 && std::abs(frameCentreY - 400) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(frameCentreX).arg(frameCentreY)));

    // The focus is in TextIn: what is typed lands there.
    xdo({QStringLiteral("type"), QStringLiteral("abc")});
    QCOMPARE(readText(textIn), QStringLiteral("[abc]"));

    click(tickBox(2)); // LED3
    for (const QByteArray &f : framesNow())
        QCOMPARE(f.toHex(' '), QByteArray("84 80 80 00"));
    click(tickBox(6)); // LED7
    click(tickBox(2));
    for (const QByteArray &f : framesNow())
        QCOMPARE(f.toHex(' '), QByteArray("c0 80 80 00"));
}

void TestE2E::levelBarsArrowsTrackAndDrag()
{
    QVERIFY(panelOnABoard());
    QTest::qWait(300);

    click(rightArrow1);
    for (const QByteArray &f : framesNow())
        QCOMPARE(quint8(f[1]), quint8(129));
    QCOMPARE(readText(text3), QStringLiteral("[ 129]"));
    click(trackRight1);
    for (const QByteArray &f : framesNow())
        QCOMPARE(quint8(f[1]), quint8(130));
    QCOMPARE(readText(text3), QStringLiteral("[ 130]"));

    // Drag the thumb: the board gets the live level, the echo waits for the release.
    const QPoint from = origin() + thumb1;
    xdo({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    xdo({QStringLiteral("mousemove"), QString::number(from.x() + 60), QString::number(from.y())});
    QTest::qWait(100);
    const QList<QByteArray> during = framesNow();
    QVERIFY(!during.isEmpty());
    const quint8 live = quint8(during.last()[1]);
    QVERIFY2(live > 140, qPrintable(QString::number(live)));
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    QCOMPARE(readText(text3), QStringLiteral("[ %1]").arg(live));
}

void TestE2E::boardReadingAndLedOnTheVirtualBoard()
{
    QProcess demoboard;
    demoboard.setProcessChannelMode(QProcess::SeparateChannels);
    demoboard.start(qEnvironmentVariable("DEMOBOARD_BIN"), {QStringLiteral("--headless"), QStringLiteral("--rate"), QStringLiteral("2")});
    QVERIFY(demoboard.waitForStarted());
    QVERIFY(demoboard.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(demoboard.readLine()).trimmed();
    QVERIFY(slave.startsWith(QLatin1String("/dev/pts/")));

    startPanel(slave);
    window = waitForWindow(QStringLiteral("^DEMO Velkotri$"));
    QTest::qWait(300);
    demoboard.write("90\n");
    click(tickBox(2)); // LED3
    QTest::qWait(1500);
    // Each reading replaces the text and with it the selection; a copy that a reading overtook
    // comes back empty, so try again as a person would.
    QString shown;
    for (int attempt = 0; attempt < 5 && shown != QLatin1String("[ 90]"); ++attempt)
        shown = readText(textIn);
    QCOMPARE(shown, QStringLiteral("[ 90]"));

    QString lastState;
    QDeadlineTimer deadline(4000);
    while (!deadline.hasExpired() && !lastState.startsWith(QLatin1String("leds=0000100 level1=128 level2=128"))) {
        demoboard.waitForReadyRead(1200);
        while (demoboard.canReadLine())
            lastState = QString::fromLocal8Bit(demoboard.readLine()).trimmed();
    }
    QVERIFY2(lastState.startsWith(QLatin1String("leds=0000100 level1=128 level2=128 fps=")), qPrintable(lastState));
    QVERIFY2(lastState.contains(QLatin1String(" malformed=0 an0=90")), qPrintable(lastState));

    panel->kill();
    panel->waitForFinished();
    demoboard.terminate();
    QVERIFY(demoboard.waitForFinished(5000));
}

void TestE2E::closeFromTheWindowManagerFreesThePort()
{
    QVERIFY(panelOnABoard());
    QTest::qWait(300);
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}); // openbox's Close
    QVERIFY(panel->waitForFinished(5000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QVERIFY2(panel->exitCode() == 0, panel->readAllStandardError().constData());
    verifyPortFree(board->slavePath());
    // Unload closed the port, and closing gives the line back its settings from before the open.
    const termios t = board->lineSettings();
    QVERIFY(cfgetospeed(&t) != B9600);
}

// EXIT ends the panel at once, without Unload, but gives back what it took on the device: the
// lock file and the exclusive mode. Run as a normal user where the test can (as root, whom
// exclusive mode does not stop, the second run would pass anyway).
void TestE2E::exitFreesThePort()
{
    board = std::make_unique<PtyBoard>();
    QStringList asUser;
    if (canRunAsNobody()) {
        asUser = asNobody;
        QVERIFY(::chmod(board->slavePath().toLocal8Bit().constData(), 0666) == 0);
    }
    QVERIFY(panelOnABoard(asUser));
    QTest::qWait(300);
    click(exitButton);
    QVERIFY(panel->waitForFinished(5000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QVERIFY2(panel->exitCode() == 0, panel->readAllStandardError().constData());
    verifyPortFree(board->slavePath());
    int exclusive = 0;
    QCOMPARE(::ioctl(board->slaveFd(), TIOCGEXCL, &exclusive), 0);
    QVERIFY(!exclusive);
    // No Unload ran: the port was never closed, so the line keeps the panel's 9600 baud.
    const termios t = board->lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    // Nothing more was sent after the click: no frame is cut short.
    const QByteArray rest = board->collect(50);
    QCOMPARE(rest.size() % 4, 0);

    // The same user runs the panel again on the same line.
    startPanel(board->slavePath(), asUser);
    const QByteArray frames = board->collectAtLeast(8, 5000);
    QVERIFY2(frames.startsWith(QByteArray::fromHex("80808000")), panel->readAllStandardError().constData());
}

// A recording ends with the window as it is closed or left with EXIT: every byte the board sent
// is in it, in order, the end row last. While it runs, the window's title says into which file.
void TestE2E::recordingEndsWithTheWindow_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("closed") << false << QByteArray("closed");
    QTest::newRow("EXIT") << true << QByteArray("exit");
}

void TestE2E::recordingEndsWithTheWindow()
{
    QFETCH(bool, exitButton);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QVERIFY(panelOnABoard({}, {}, {QStringLiteral("--record"), path}));
    QCOMPARE(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}),
             QStringLiteral("DEMO Velkotri — recording %1").arg(path));
    QByteArray sequence;
    for (int i = 0; i < 300; ++i)
        sequence.append(char(255 - i % 256));
    board->write(sequence);
    board->collect(300); // the panel reads them meanwhile
    if (exitButton) {
        click(::exitButton);
    } else {
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    }
    QVERIFY(panel->waitForFinished(5000));
    QVERIFY2(panel->exitCode() == 0, panel->readAllStandardError().constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    verifyRecording(file.readAll(), reason, sequence);
}

void TestE2E::missingPortReportsAndShowsNoPanel()
{
    startPanel(QStringLiteral("/dev/demopanel-no-such-device"));
    window = waitForWindow(QStringLiteral("^demopanel$")); // the error report's box
    QVERIFY(!window.isEmpty());
    QVERIFY(xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^DEMO Velkotri$")}).isEmpty());
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdo({QStringLiteral("key"), QStringLiteral("Return")}); // no device chosen: the box stays
    QVERIFY(!panel->waitForFinished(300));
    xdo({QStringLiteral("key"), QStringLiteral("Escape")}); // closed without a choice
    QVERIFY(panel->waitForFinished(5000));
    QCOMPARE(panel->exitCode(), 1);
    QVERIFY(panel->readAllStandardError().contains(
        "demopanel: error: cannot open serial port 1 (/dev/demopanel-no-such-device): No such file or directory\n"));
}

// SIGTERM while the box of an error is up, the port still open (the line stopped taking output,
// so the transmit buffer filled): the panel ends with 143 and the line gets its settings back.
void TestE2E::stopSignalWhileAnErrorIsShown()
{
    board = std::make_unique<PtyBoard>();
    const termios before = board->lineSettings();
    QVERIFY(panelOnABoard());
    QVERIFY(board->collectAtLeast(8, 3000).size() >= 8);
    QVERIFY(::tcflow(board->slaveFd(), TCOOFF) == 0);
    const auto restart = qScopeGuard([&] { ::tcflow(board->slaveFd(), TCOON); });
    QVERIFY(!waitForWindow(QStringLiteral("^demopanel$")).isEmpty()); // the error's box
    QCOMPARE(panel->state(), QProcess::Running);
    ::kill(pid_t(panel->processId()), SIGTERM);
    QVERIFY(panel->waitForFinished(5000));
    QCOMPARE(panel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->exitCode(), 128 + SIGTERM);
    QVERIFY(panel->readAllStandardError().contains("transmit buffer full"));
    const termios after = board->lineSettings();
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    QCOMPARE(after.c_cflag, before.c_cflag);
    verifyPortFree(board->slavePath());
}

// The error box of a port that cannot be used takes the board's device; a choice that does not
// open brings the box back with what was typed and leaves the remembered device as it was; the
// one that opens is remembered, and the next run without a port named anywhere uses it.
void TestE2E::choosingThePortInTheErrorBox()
{
    board = std::make_unique<PtyBoard>();
    QTemporaryDir config;
    const QString configHome = QStringLiteral("XDG_CONFIG_HOME=") + config.path();
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
    QFile remembered(config.path() + QStringLiteral("/demopanel/demopanel.conf"));
    QVERIFY(remembered.open(QIODevice::WriteOnly));
    const QByteArray earlier = "[ports]\nport1=@ByteArray(/dev/demopanel-earlier-choice)\n";
    remembered.write(earlier);
    remembered.close();

    startPanel(QStringLiteral("/dev/demopanel-no-such-device"), {}, {configHome});
    window = waitForWindow(QStringLiteral("^demopanel$"));
    QVERIFY(!window.isEmpty());
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(200);
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("/dev/demopanel-typo")});
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(500);
    window = waitForWindow(QStringLiteral("^demopanel$")); // the box again, the typo in its chooser
    QVERIFY(!window.isEmpty());
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(200);
    QCOMPARE(copyAll(), QStringLiteral("/dev/demopanel-typo"));
    QVERIFY(remembered.open(QIODevice::ReadOnly));
    QCOMPARE(remembered.readAll(), earlier); // not remembered: it did not open
    remembered.close();

    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), board->slavePath()}); // over the selected typo
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(!waitForWindow(QStringLiteral("^DEMO Velkotri$")).isEmpty());
    QVERIFY(board->collectAtLeast(8, 5000).startsWith(QByteArray::fromHex("80808000")));
    const QByteArray err = panel->readAllStandardError();
    QVERIFY(err.contains("cannot open serial port 1 (/dev/demopanel-no-such-device)"));
    QVERIFY(err.contains("cannot open serial port 1 (/dev/demopanel-typo)"));
    panel->kill();
    panel->waitForFinished();
    board->collect(50);

    QVERIFY(remembered.open(QIODevice::ReadOnly));
    QVERIFY(remembered.readAll().contains(board->slavePath().toLocal8Bit()));
    startPanel(QString(), {}, {configHome});
    QVERIFY2(board->collectAtLeast(8, 5000).startsWith(QByteArray::fromHex("80808000")), panel->readAllStandardError().constData());
}

// The box wraps its report, a long device name breaks instead of widening it, and the whole box
// with its frame, buttons and title bar stays within 600 pixels and on the screen, at whatever
// size the screen has (the suite runs again on a 1024x768 screen for this test). Its text names
// the program only in the title.
void TestE2E::errorBoxFitsTheScreen_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<QString>("text");
    const QString longName = QStringLiteral("/dev/demopanel-") + QString(240, QLatin1Char('x'));
    QTest::newRow("long device name") << longName << false << QStringLiteral("cannot open serial port 1 (%1): No such file or directory").arg(longName);
    QTest::newRow("permission denied") << QString() << true << QStringLiteral("cannot open serial port 1 (%1): Permission denied; ");
}

void TestE2E::errorBoxFitsTheScreen()
{
    QFETCH(QString, device);
    QFETCH(bool, asUser);
    QFETCH(QString, text);
    QStringList wrapper;
    if (asUser) {
        if (!canRunAsNobody())
            QSKIP("needs root and setpriv to run the panel as a user without access to the device");
        board = std::make_unique<PtyBoard>();
        QVERIFY(::chmod(board->slavePath().toLocal8Bit().constData(), 0600) == 0);
        device = board->slavePath();
        text = text.arg(device);
        wrapper = asNobody;
    }
    QTemporaryDir config;
    QVERIFY(::chmod(QFile::encodeName(config.path()).constData(), 0777) == 0);
    startPanel(device, wrapper, {QStringLiteral("XDG_CONFIG_HOME=") + config.path()});
    window = waitForWindow(QStringLiteral("^demopanel$"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(300);
    const QString root = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    const QSize screen(QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(root).captured(1).toInt(),
                       QRegularExpression(QStringLiteral("Height:\\s+(\\d+)")).match(root).captured(1).toInt());
    const QRect box = frameOf(window);
    QVERIFY2(box.width() <= std::min(600, screen.width()) && QRect(QPoint(0, 0), screen).contains(box),
             qPrintable(QStringLiteral("box %1,%2 %3x%4 on a %5x%6 screen").arg(box.x()).arg(box.y()).arg(box.width())
                            .arg(box.height()).arg(screen.width()).arg(screen.height())));
    // The report as a user copies it out of the box: no program name before it.
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    click(QPoint(120, 20));
    const QString copied = copyAll();
    QVERIFY2(copied.startsWith(text), qPrintable(copied));
}

// A choice that cannot be remembered (here the configuration folder is a file) is said so in
// the box before the choice and on stderr once the device opened, and the panel goes on with it.
void TestE2E::choiceThatCannotBeRemembered()
{
    board = std::make_unique<PtyBoard>();
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("config"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const bool screenReader = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    startPanel(QStringLiteral("/dev/demopanel-no-such-device"), {},
               {QStringLiteral("XDG_CONFIG_HOME=") + notAFolder, QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    window = waitForWindow(QStringLiteral("^demopanel$"));
    QVERIFY(!window.isEmpty());
    const QString why = QStringLiteral("settings file %1/demopanel/demopanel.conf cannot be written: %1 is not a folder").arg(notAFolder);
    if (screenReader) {
        const QString names = accessibleNames(QStringLiteral("demopanel"));
        QVERIFY2(names.contains(QStringLiteral("The device chosen here will be used but not remembered for the next runs: ") + why),
                 qPrintable(names));
    }
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(200);
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), board->slavePath()});
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(!waitForWindow(QStringLiteral("^DEMO Velkotri$")).isEmpty());
    QVERIFY(board->collectAtLeast(8, 5000).startsWith(QByteArray::fromHex("80808000")));
    const QByteArray err = panel->readAllStandardError();
    QVERIFY2(err.contains(QStringLiteral("\ndemopanel: %1 is used but cannot be remembered for the next runs: %2\n")
                              .arg(board->slavePath(), why).toLocal8Bit()),
             err.constData());
}

// demopanel --demo starts the virtual board with its window, its top level with the panel's, and
// opens the panel on it: the board's reading reaches the panel, the panel's frames reach the
// board; closing the panel ends the board. Without a runtime folder neither says a word about it.
void TestE2E::demoOpensThePanelOnTheVirtualBoard()
{
    startPanel(QString(), {}, {QStringLiteral("XDG_RUNTIME_DIR="), QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")},
               {QStringLiteral("--demo")});
    window = waitForWindow(QStringLiteral("^DEMO Velkotri$"));
    QVERIFY(!window.isEmpty());
    const QString boardWindow = waitForWindow(QStringLiteral("^Demo board"));
    QVERIFY(!boardWindow.isEmpty());
    QTest::qWait(1500); // the board places itself again once framed, and sends a few readings
    // Beside the panel with the tops level where the screen is wide enough (the suite runs this
    // test again on a 1920x1080 screen), else below it.
    const QRect panelFrame = frameOf(window);
    const QRect boardFrame = frameOf(boardWindow);
    const bool wide = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")}).contains(QLatin1String("Width: 1920"));
    if (wide || boardFrame.left() > panelFrame.right()) {
        QVERIFY(boardFrame.left() > panelFrame.right());
        QCOMPARE(boardFrame.top(), panelFrame.top());
    } else {
        QVERIFY(boardFrame.top() > panelFrame.bottom());
    }

    QString shown;
    for (int attempt = 0; attempt < 5 && shown != QLatin1String("[ 90]"); ++attempt)
        shown = readText(textIn);
    QCOMPARE(shown, QStringLiteral("[ 90]"));
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString names = accessibleNames(QStringLiteral("demoboard"));
        QVERIFY2(names.contains(QLatin1String("\treading 90\t")), qPrintable(names));
        // Frames reach the board whole; how steadily they come is the benchmarks' to measure, not
        // a timed check on a shared machine.
        const auto rate = QRegularExpression(QStringLiteral("\\t(\\d+) frames/s, 0 malformed\\t")).match(names);
        QVERIFY2(rate.hasMatch() && rate.captured(1).toInt() > 0, qPrintable(names));
    }

    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    QVERIFY(panel->waitForFinished(10000));
    QCOMPARE(panel->exitCode(), 0);
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && !xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Demo board")}).isEmpty())
        QTest::qWait(100);
    QVERIFY2(xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Demo board")}).isEmpty(), "the board ended with the panel");
    const QByteArray err = panel->readAllStandardError();
    QVERIFY2(!err.contains("XDG_RUNTIME_DIR"), err.constData());
}

// Tab from TextIn reaches the first level bar, and the bar shows it.
void TestE2E::focusMarkOnALevelBar()
{
    QVERIFY(panelOnABoard());
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QTest::qWait(300);
    const QRect bar = PanelGeometry::HScroll1;
    const auto grabBar = [&] {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("panel.png"));
        tool(QStringLiteral("import"), {QStringLiteral("-window"), window, png});
        return QImage(png).copy(bar).convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = grabBar();
    QVERIFY(!before.isNull());
    xdo({QStringLiteral("key"), QStringLiteral("Tab")});
    QTest::qWait(200);
    const QImage focused = grabBar();
    QVERIFY(focused != before);
    xdo({QStringLiteral("key"), QStringLiteral("Tab")}); // on to the second bar: the first is as before
    QTest::qWait(200);
    QCOMPARE(grabBar(), before);
}

// What a screen reader hears of the panel, through AT-SPI.
void TestE2E::namesAScreenReaderHears()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a D-Bus session (the test runs under dbus-run-session)");
    QVERIFY(panelOnABoard({}, {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}));
    const QString names = tool(QFINDTESTDATA("atspi-names.py"), {QStringLiteral("demopanel"), QStringLiteral("10")}, 20000);
    // Role, name and text, a line each.
    for (const char *expected : {"scroll bar\tLevel 1\t", "scroll bar\tLevel 2\t", "text\tLevel 1 value\t128",
                                 "text\tLevel 2 value\t128", "text\tValue AN0 Input\t", "push button\tEXIT\t",
                                 "check box\tLED7\t"})
        QVERIFY2(names.startsWith(QLatin1String(expected)) || names.contains(QLatin1Char('\n') + QLatin1String(expected)),
                 qPrintable(QLatin1String(expected) + QLatin1String(" in:\n") + names));
}

// On a desktop with an input method, typing into TextIn goes through it and readings go on
// replacing the text: Qt's own compose support (no input-method daemon), and IBus in this test's
// own session bus. (A composition that a reading comes into is checked in the readout's tests.)
void TestE2E::typingThroughAnInputMethod_data()
{
    QTest::addColumn<QString>("module");
    QTest::newRow("compose") << QStringLiteral("compose");
    QTest::newRow("ibus") << QStringLiteral("ibus");
}

void TestE2E::typingThroughAnInputMethod()
{
    QFETCH(QString, module);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess daemon;
    const auto stopDaemon = qScopeGuard([&] { daemon.terminate(); daemon.waitForFinished(3000); });
    if (module == QLatin1String("ibus")) {
        if (QStandardPaths::findExecutable(QStringLiteral("ibus-daemon")).isEmpty())
            QSKIP("ibus-daemon is not installed (scripts/install-deps installs it)");
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("ibus-daemon"), {QStringLiteral("--panel"), QStringLiteral("disable"), QStringLiteral("--replace")});
        QVERIFY(daemon.waitForStarted());
        // The daemon is ready once it has written where it listens.
        QString listening;
        for (QDeadlineTimer ready(10000); !ready.hasExpired() && !listening.startsWith(QLatin1String("unix:")); QTest::qWait(200)) {
            QProcess address;
            address.setProcessEnvironment(env);
            address.start(QStringLiteral("ibus"), {QStringLiteral("address")});
            address.waitForFinished(3000);
            listening = QString::fromLocal8Bit(address.readAllStandardOutput()).trimmed();
        }
        QVERIFY2(listening.startsWith(QLatin1String("unix:")), qPrintable(listening));
    }

    QVERIFY(panelOnABoard({}, {QStringLiteral("QT_IM_MODULE=") + module, QStringLiteral("HOME=") + home.path(),
                               QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config"))}));
    QTest::qWait(500);

    xdo({QStringLiteral("type"), QStringLiteral("abc")});
    QTest::qWait(300);
    QCOMPARE(readText(textIn), QStringLiteral("[abc]"));

    // A reading replaces what was typed.
    board->write("\x5A"); // 90
    QTest::qWait(300);
    QCOMPARE(readText(textIn), QStringLiteral("[ 90]"));

    // Readings go on: a stream, then the last one is what shows.
    for (int v = 0; v < 200; ++v)
        board->write(QByteArray(1, char(v)));
    QTest::qWait(500);
    QCOMPARE(readText(textIn), QStringLiteral("[ 199]"));
}

// Qt's own compose support (what a desktop without an input-method daemon has) composes a dead
// key with the next key, and nothing shows the operator or the box that anything is pending in
// between. Readings that come between the two keys go on replacing the text without cancelling
// the composition: the composed letter follows the newest reading, as a letter typed straight
// does, and the next reading replaces it.
void TestE2E::deadKeyComposedAcrossReadings()
{
    // A US keyboard with dead keys, as many operators have: the apostrophe key is dead_acute.
    tool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("intl")});
    QVERIFY(tool(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}).contains(QLatin1String("intl")));
    const auto usLayout = qScopeGuard([] { tool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}); });
    QVERIFY(panelOnABoard({}, {QStringLiteral("QT_IM_MODULE=compose"), QStringLiteral("LC_ALL=C.UTF-8")}));
    QTest::qWait(500);
    board->write("\x5A"); // 90
    QTest::qWait(300);

    xdo({QStringLiteral("key"), QStringLiteral("dead_acute")});
    QTest::qWait(300);
    board->write("\x5B"); // 91
    QTest::qWait(200);
    board->write("\x5C"); // 92
    QTest::qWait(300);
    xdo({QStringLiteral("key"), QStringLiteral("e")});
    QTest::qWait(300);
    QCOMPARE(readText(textIn), QStringLiteral("[ 92\u00e9]"));

    board->write("\x5D"); // 93
    QTest::qWait(300);
    QCOMPARE(readText(textIn), QStringLiteral("[ 93]"));
}

QTEST_GUILESS_MAIN(TestE2E)
#include "tst_e2e.moc"
