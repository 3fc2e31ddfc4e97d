// The virtual board: its reading of the frame stream (resynchronising on the terminator, counting
// malformed frames), its command line, its link, its output and its window.
#include "Board.h"
#include "BoardOptions.h"
#include "BoardWindow.h"
#include "FrameReader.h"
#include "PanelGeometry.h"
#include "Placement.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What is at a path, to compare before and after: nothing, a link and its target, a folder, or a
// file and its content.
QString whatIsAt(const QString &path)
{
    // The link test comes first because isDir and opening a file follow links: a link to a folder
    // would pass for the folder, and a dangling one for nothing. read_symlink gives the target as
    // it is stored, whether or not it exists.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + QString::fromStdString(std::filesystem::read_symlink(path.toStdString()).string());
    if (info.isDir())
        return QStringLiteral("folder");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QStringLiteral("file: ") + QString::fromUtf8(file.readAll());
    return QStringLiteral("nothing");
}

} // namespace

// Most slots work on the board's classes and functions in this process; withoutDisplay and
// outputNotRead start the program that DEMOBOARD_BIN names, which must be set for them. A slot
// ending in _data fills the rows for the slot of the same name, which QtTest runs once per row. No
// state is kept between tests, so their order does not matter.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void frameReader_data();
    void frameReader();
    void framesSplitAcrossReads();
    void darkWithoutFramesForHalfASecond();
    void linkAtStart_data();
    void linkAtStart();
    void linkAtEnd_data();
    void linkAtEnd();
    void outputNotRead_data();
    void outputNotRead();
    void windowKeepsItsWidth();
    void placedBesideThePanel_data();
    void placedBesideThePanel();
    void commandLine_data();
    void commandLine();
    void withoutDisplay_data();
    void withoutDisplay();
};

// As the firmware does: no good frame for half a second and the board shows everything dark and
// "no frames"; the next good frame brings it back. Malformed frames do not keep it lit.
void TestBoard::darkWithoutFramesForHalfASecond()
{
    Board board;
    QVERIFY(board.start(QString()).isEmpty());
    QVERIFY(!board.receiving()); // nothing has come yet
    const int panel = ::open(board.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(panel >= 0);
    const auto send = [panel](const QByteArray &bytes) { QCOMPARE(::write(panel, bytes.constData(), bytes.size()), bytes.size()); };

    // The leading 0 lets the reader find its place; then 0x84 is bit 7 plus 0x04 for LED3,
    // followed by the two levels. The frame is kept without bit 7, hence 0x04 in the comparison.
    send(QByteArray::fromHex("0084807f00"));
    QTRY_VERIFY(board.receiving());
    QCOMPARE(board.lastFrame(), (FrameReader::Frame{0x04, 0x80, 0x7f}));
    QElapsedTimer quiet;
    quiet.start();
    // Each burst holds two malformed frames: 84 80 00 ends after two bytes, and the second 0
    // closes an empty one. Ending on a 0 also leaves the reader in step for the good frame sent
    // later without a leading 0.
    for (int i = 0; i < 8; ++i) { // malformed frames only
        send(QByteArray::fromHex("84800000"));
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!board.receiving(), 2000);
    // A lower bound: the board must not go dark too early. The clock started only once the good
    // frame had been seen, a little after it came, so up to 10 ms less is accepted.
    QVERIFY2(quiet.elapsed() >= Board::FailSafeMs - 10, qPrintable(QString::number(quiet.elapsed())));
    QCOMPARE(board.lastFrame(), FrameReader::Frame{});

    send(QByteArray::fromHex("c1010200"));
    QTRY_VERIFY(board.receiving());
    QCOMPARE(board.lastFrame(), (FrameReader::Frame{0x41, 0x01, 0x02}));
    ::close(panel);
}

void TestBoard::commandLine_data()
{
    using A = BoardOptions::Action;
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QByteArrayList{} << int(A::Run) << "" << 10 << false << "";
    QTest::newRow("all, spaced") << QByteArrayList{"--link", "/tmp/b", "--rate", "960", "--headless"} << int(A::Run) << "/tmp/b" << 960 << true << "";
    QTest::newRow("all, with =") << QByteArrayList{"--link=/tmp/b", "--rate=1"} << int(A::Run) << "/tmp/b" << 1 << false << "";
    // The unknown argument stands before --help, and the row expects Refuse with the complaint
    // about --bogus, not Help.
    QTest::newRow("--help wins") << QByteArrayList{"--bogus", "--help"} << int(A::Refuse) << "" << 10 << false << "unknown argument \"--bogus\"; see demoboard --help";
    QTest::newRow("-h") << QByteArrayList{"-h"} << int(A::Help) << "" << 10 << false << "";
    QTest::newRow("--version") << QByteArrayList{"--version"} << int(A::Version) << "" << 10 << false << "";
    QTest::newRow("rate 0") << QByteArrayList{"--rate", "0"} << int(A::Refuse) << "" << 10 << false << "--rate takes a number from 1 to 960, not \"0\"";
    QTest::newRow("rate 961") << QByteArrayList{"--rate=961"} << int(A::Refuse) << "" << 10 << false << "--rate takes a number from 1 to 960, not \"961\"";
    QTest::newRow("rate missing") << QByteArrayList{"--rate"} << int(A::Refuse) << "" << 10 << false << "--rate takes a number from 1 to 960, not \"\"";
    QTest::newRow("link missing") << QByteArrayList{"--link"} << int(A::Refuse) << "" << 10 << false << "--link needs a path, as in --link /tmp/board";
    QTest::newRow("Qt's own help text is gone") << QByteArrayList{"--help-all"} << int(A::Refuse) << "" << 10 << false
                                                << "unknown argument \"--help-all\"; see demoboard --help";
    // The line end must come out as a backslash and an n, so that the complaint stays one line.
    QTest::newRow("newline escaped") << QByteArrayList{"-x\n"} << int(A::Refuse) << "" << 10 << false << "unknown argument \"-x\\n\"; see demoboard --help";
}

void TestBoard::commandLine()
{
    QFETCH(QByteArrayList, args);
    QFETCH(int, action);
    QFETCH(QString, link);
    QFETCH(int, rate);
    QFETCH(bool, headless);
    QFETCH(QString, error);
    const BoardOptions o = parseBoardOptions(args);
    QCOMPARE(int(o.action), action);
    QCOMPARE(o.error, error);
    // Only a run uses these three values; in the other rows their columns are fillers. The error
    // is compared in every row and is empty where nothing is refused.
    if (o.action == BoardOptions::Action::Run) {
        QCOMPARE(o.link, link);
        QCOMPARE(o.rate, rate);
        QCOMPARE(o.headless, headless);
    }
}

// The program itself with no display at all: --help and --version print, a mistake is one line
// and status 2, a window without a display one line and status 1, and --headless runs.
void TestBoard::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: demoboard [--link PATH] [--rate N] [--headless]\n") << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("demoboard " DEMOPANEL_VERSION "\n") << QByteArray();
    QTest::newRow("unknown") << QStringList{"--slave"} << 2 << QByteArray()
                             << QByteArray("demoboard: unknown argument \"--slave\"; see demoboard --help\n");
    QTest::newRow("a window, no display") << QStringList{} << 1 << QByteArray()
                                          << QByteArray("demoboard: no display to show the board's window on (DISPLAY is not set); "
                                                        "run it in a desktop session, or with --headless\n");
    QTest::newRow("a window, display gone") << QStringList{} << 1 << QByteArray()
                                            << QByteArray("demoboard: cannot connect to the display :4095; "
                                                          "run it in a desktop session, or with --headless\n");
    QTest::newRow("the link's folder missing") << QStringList{"--headless", "--link", "/nonexistent/board"} << 1 << QByteArray()
                                               << QByteArray("demoboard: cannot make the link /nonexistent/board to /dev/pts/");
    // Status -1 is no exit code but the mark for a run that does not end by itself; withoutDisplay
    // then stops it and expects 0.
    QTest::newRow("headless, no runtime folder") << QStringList{"--headless"} << -1 << QByteArray("/dev/") << QByteArray();
}

void TestBoard::withoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QProcess board;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test itself may be running with any of these set, and the program would inherit a
    // display or a platform plugin from it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    // Matched by the row's name: its arguments are those of the "no display" row and only DISPLAY
    // differs, so renaming the row means changing both places.
    if (QByteArray(QTest::currentDataTag()) == "a window, display gone")
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4095"));
    board.setProcessEnvironment(env);
    board.start(qEnvironmentVariable("DEMOBOARD_BIN"), args);
    QVERIFY(board.waitForStarted());
    if (status < 0) { // runs until stopped: its first line, and not a word on stderr
        QVERIFY(board.waitForReadyRead(5000));
        QVERIFY(board.readLine().startsWith(out));
        QTest::qWait(300);
        board.terminate();
        QVERIFY(board.waitForFinished(5000));
        QCOMPARE(board.exitCode(), 0);
        QCOMPARE(board.readAllStandardError(), err);
        return;
    }
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), status);
    QVERIFY2(board.readAllStandardOutput().startsWith(out), "stdout");
    const QByteArray said = board.readAllStandardError();
    // The text is compared only as a beginning, so the line ends are counted as well: one when a
    // complaint is expected, none otherwise. A second line, from the toolkit for example, fails
    // the row.
    QVERIFY2(said.startsWith(err) && said.count('\n') == (err.isEmpty() ? 0 : 1), said.constData());
}

void TestBoard::placedBesideThePanel_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("board");
    QTest::addColumn<QString>("side");
    QTest::newRow("right") << QRect(0, 0, 1920, 1080) << QSize(400, 300) << "right";
    QTest::newRow("right of a screen not at the origin") << QRect(1920, 24, 1920, 1056) << QSize(400, 300) << "right";
    QTest::newRow("below, no room to the right") << QRect(0, 0, 1280, 800) << QSize(480, 300) << "below";
    QTest::newRow("right, slid onto a low screen") << QRect(0, 0, 1920, 400) << QSize(300, 380) << "right";
    QTest::newRow("no room anywhere") << QRect(10, 20, 800, 300) << QSize(600, 200) << "corner";
}

void TestBoard::placedBesideThePanel()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, board);
    QFETCH(QString, side);
    const int gap = 48;
    const QRect placed(besidePanel(screen, PanelGeometry::ClientSize, board, gap), board);
    QRect panel(QPoint(0, 0), PanelGeometry::ClientSize);
    panel.moveCenter(screen.center());
    // A board of 600 by 200 on the 800 by 300 screen at (10, 20) must start at exactly (10, 20).
    // It may cover the panel there, so the checks below are left out.
    if (side == QLatin1String("corner")) {
        QCOMPARE(placed.topLeft(), screen.topLeft());
        return;
    }
    QVERIFY(screen.contains(placed));
    // Grown by gap - 1 = 47 pixels on each side, the board must still not overlap the panel. The
    // exact distance is checked below, with + 1 because QRect's right() and bottom() are the last
    // pixel inside.
    QVERIFY(!placed.adjusted(-gap + 1, -gap + 1, gap - 1, gap - 1).intersects(panel)); // never over the panel's frame
    if (side == QLatin1String("right"))
        QCOMPARE(placed.left(), panel.right() + 1 + gap);
    else
        QCOMPARE(placed.top(), panel.bottom() + 1 + gap);
}

void TestBoard::frameReader_data()
{
    // fromHex skips the spaces, which only set the frames apart for the eye. The counts follow
    // from the zeros: bytes up to the first one are not counted, and after it each 0 closes one
    // frame, good when it holds three bytes with bit 7 set in the first, malformed otherwise.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<QByteArray>("last"); // leds, level1, level2 of the last good frame
    QTest::newRow("joined mid-frame") << QByteArray::fromHex("8000 84808000") << 1 << 0 << QByteArray::fromHex("048080");
    QTest::newRow("two frames") << QByteArray::fromHex("00 81808000 C1C80A00") << 2 << 0 << QByteArray::fromHex("41C80A");
    QTest::newRow("first byte without bit 7") << QByteArray::fromHex("00 01808000 FF01FF00") << 1 << 1 << QByteArray::fromHex("7F01FF");
    QTest::newRow("level 0 ends it early") << QByteArray::fromHex("00 800080 00 80808000") << 1 << 2 << QByteArray::fromHex("008080");
    QTest::newRow("byte lost") << QByteArray::fromHex("00 808000 80808000") << 1 << 1 << QByteArray::fromHex("008080");
    QTest::newRow("long run") << QByteArray::fromHex("00 80808080808080808080 80808000") << 0 << 1 << QByteArray();
    QTest::newRow("empty frame") << QByteArray::fromHex("00 00 80808000") << 1 << 1 << QByteArray::fromHex("008080");
    QTest::newRow("no terminator yet") << QByteArray::fromHex("848080") << 0 << 0 << QByteArray();
    QTest::newRow("one byte too many") << QByteArray::fromHex("00 8480808000 81010200") << 1 << 1 << QByteArray::fromHex("010102");
    // FF 7F 01 80 FE has five bytes and is malformed; 8A 0B 0C is good and loses bit 7, giving 0A;
    // the last 0 closes an empty frame, the second malformed one.
    QTest::newRow("resync on 0 after garbage") << QByteArray::fromHex("00 FF7F0180FE 00 8A0B0C00 00") << 1 << 2 << QByteArray::fromHex("0A0B0C");
    QTest::newRow("every LED, the top levels") << QByteArray::fromHex("00 FFFFFF00") << 1 << 0 << QByteArray::fromHex("7FFFFF");
}

void TestBoard::frameReader()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, good);
    QFETCH(int, malformed);
    QFETCH(QByteArray, last);
    // At once, and a byte at a time as a slow line gives them.
    for (const qsizetype piece : {stream.size(), qsizetype(1)}) {
        FrameReader reader;
        std::optional<FrameReader::Frame> f;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            // A feed that completes no good frame must not wipe out the last one: in the garbage
            // row, fed bytewise, one more 0 comes after the frame that is compared.
            if (const std::optional<FrameReader::Frame> got = reader.feed(stream.sliced(at, std::min(piece, stream.size() - at))))
                f = got;
        }
        QCOMPARE(int(reader.goodFrames()), good);
        QCOMPARE(int(reader.malformedFrames()), malformed);
        QCOMPARE(f.has_value(), !last.isEmpty());
        if (f)
            QCOMPARE((FrameReader::Frame{quint8(last[0]), quint8(last[1]), quint8(last[2])}), *f);
    }
}

void TestBoard::framesSplitAcrossReads()
{
    FrameReader reader;
    const QByteArray stream = QByteArray::fromHex("00 84808000 84808000 84808000");
    for (char c : stream)
        reader.feed(QByteArray(1, c));
    QCOMPARE(reader.goodFrames(), quint64(3));
    QCOMPARE(reader.malformedFrames(), quint64(0));
}

// What is at --link's path before the board starts: only a free path becomes its link, and
// whatever is there stays as it was, a link too: the user's, or one that a board killed before
// left (the board cannot tell the two apart).
void TestBoard::linkAtStart_data()
{
    // The text in this column does two jobs: linkAtStart builds what it describes, and whatIsAt
    // must give the same text back, so a new row has to keep to whatIsAt's wording.
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("made");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("a link the user made") << "link to /dev/null" << false;
    QTest::newRow("a link a killed board left") << "link to /dev/pts/4095" << false;
    QTest::newRow("a file") << "file: notes" << false;
    QTest::newRow("a folder") << "folder" << false;
}

void TestBoard::linkAtStart()
{
    QFETCH(QString, there);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board"));
    if (there.startsWith(QLatin1String("link to ")))
        std::filesystem::create_symlink(there.mid(8).toStdString(), path.toStdString());
    else if (there == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("board")));
    else if (there.startsWith(QLatin1String("file: "))) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(there.mid(6).toUtf8());
    }
    QCOMPARE(whatIsAt(path), there);
    {
        // The inner block ends the board's life before the last check, which looks at what its
        // destructor leaves behind.
        Board board;
        const QString error = board.start(path);
        if (made) {
            QCOMPARE(error, QString());
            QCOMPARE(whatIsAt(path), QStringLiteral("link to ") + board.slavePath());
            QCOMPARE(board.portPath(), path);
        } else {
            QVERIFY2(error.startsWith(QStringLiteral("cannot make the link %1 to %2: File exists").arg(path, board.slavePath())), qPrintable(error));
            QCOMPARE(error.count(QLatin1Char('\n')), 0);
            QCOMPARE(whatIsAt(path), there);
        }
    }
    QCOMPARE(whatIsAt(path), made ? QStringLiteral("nothing") : there);
}

// What the board removes at its end: its own link, and nothing that took its place while it ran,
// which it names on the way out.
void TestBoard::linkAtEnd_data()
{
    QTest::addColumn<QString>("meanwhile"); // what someone did at the link's path while the board ran
    QTest::addColumn<QString>("left");      // what is there after the board ended; SLAVE for its device
    QTest::newRow("nothing") << "" << "nothing";
    QTest::newRow("the link removed") << "remove" << "nothing";
    QTest::newRow("replaced by a file") << "file" << "file: mine";
    QTest::newRow("a link to elsewhere in its place") << "retarget" << "link to /dev/null";
    QTest::newRow("a new link to the same device in its place") << "again" << "link to SLAVE";
}

void TestBoard::linkAtEnd()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board"));
    const std::string other = dir.filePath(QStringLiteral("other")).toStdString();
    QString slave;
    {
        Board board;
        QCOMPARE(board.start(path), QString());
        slave = board.slavePath();
        // The device's name is known only once the board has started, so the row's SLAVE is filled
        // in here.
        left.replace(QLatin1String("SLAVE"), slave);
        if (meanwhile == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (meanwhile == QLatin1String("file")) {
            QFile file(QString::fromStdString(other));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
            file.close();
            std::filesystem::rename(other, path.toStdString());
        } else if (meanwhile == QLatin1String("retarget") || meanwhile == QLatin1String("again")) {
            // For "again" the new link points to the same device as the board's own, so its target
            // cannot tell the two apart, yet the board must leave it. It is made before the old
            // one is replaced, so both exist at once as different files.
            std::filesystem::create_symlink(meanwhile == QLatin1String("again") ? slave.toStdString() : "/dev/null", other);
            std::filesystem::rename(other, path.toStdString());
        }
        // Announced before the block ends, because the board gives the warning as it is destroyed.
        // ignoreMessage also fails the test if the warning does not come.
        if (left != QLatin1String("nothing"))
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("demoboard: left %1 as it is: it is no longer the link the board made").arg(path)));
    }
    QCOMPARE(whatIsAt(path), left);
}

// Standard output a pipe that nobody reads: its reader gone, or a reader that reads nothing. The
// board goes on without its first line and its state lines, says so once, and at SIGTERM ends as
// always, its link removed.
void TestBoard::outputNotRead_data()
{
    QTest::addColumn<bool>("readerGone");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("its reader gone") << true << QByteArray("demoboard: cannot write to standard output: Broken pipe; the board goes on without it\n");
    QTest::newRow("a reader that reads nothing") << false
                                                 << QByteArray("demoboard: standard output is full (its reader reads nothing); lines are dropped until it takes them\n");
}

void TestBoard::outputNotRead()
{
    QFETCH(bool, readerGone);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board"));
    int out[2];
    // O_CLOEXEC keeps the board from inheriting either end by itself: a copy of the reading end
    // there would count as a reader, and the pipe would never break. The copy that dup2 makes
    // below lacks the flag, so it survives the exec.
    QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
    if (!readerGone) { // full before the board starts, and blocking as an output normally is
        ::fcntl(out[1], F_SETFL, O_NONBLOCK);
        // Non-blocking mode lets the filling stop with EAGAIN where a blocking write would hang
        // the test. The mode belongs to the open pipe end, which the board shares through dup2, so
        // it is set back before the start.
        const QByteArray block(4096, 'x');
        while (::write(out[1], block.constData(), block.size()) > 0) {
        }
        QCOMPARE(errno, EAGAIN);
        ::fcntl(out[1], F_SETFL, 0);
    }
    QProcess board;
    // Runs in the child before the exec and puts the pipe in place of the standard output that
    // QProcess set up; stderr still goes to QProcess and is read at the end.
    board.setChildProcessModifier([&out] { ::dup2(out[1], STDOUT_FILENO); });
    board.start(qEnvironmentVariable("DEMOBOARD_BIN"), {QStringLiteral("--headless"), QStringLiteral("--link"), path});
    QVERIFY(board.waitForStarted());
    ::close(out[1]);
    if (readerGone)
        ::close(out[0]);
    QTRY_VERIFY(QFileInfo(path).isSymLink());
    QTest::qWait(2500); // the first line and two state lines
    QCOMPARE(board.state(), QProcess::Running);
    board.terminate();
    QVERIFY(board.waitForFinished(5000));
    // Kept open until the board has ended: closing it sooner would turn this row into the one
    // whose reader is gone.
    if (!readerGone)
        ::close(out[0]);
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 0);
    QCOMPARE(whatIsAt(path), QStringLiteral("nothing"));
    QCOMPARE(board.readAllStandardError(), said);
}

// The window keeps its width whatever reading it shows: the room for the widest is there from the
// start.
void TestBoard::windowKeepsItsWidth()
{
    Board board;
    BoardWindow window(&board);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int width = window.width();
    // The board is not started; its signal is emitted by hand. One, two and three digits come in
    // turn, then 0 again, so that growing and shrinking would both show.
    for (const int reading : {0, 9, 10, 99, 100, 188, 255, 0}) {
        emit board.readingSent(reading);
        // Lets the events posted for the new reading run, since a changed layout would alter the
        // width only then.
        QTest::qWait(0);
        QVERIFY2(window.width() == width, qPrintable(QStringLiteral("reading %1: %2 px, not %3").arg(reading).arg(window.width()).arg(width)));
    }
}

// Makes the QApplication that BoardWindow needs and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
