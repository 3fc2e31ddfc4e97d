// The virtual board's reading of the frame stream: resynchronising on the terminator and counting
// malformed frames.
#include "Board.h"
#include "FrameReader.h"
#include "Placement.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void frameReader_data();
    void frameReader();
    void framesSplitAcrossReads();
    void darkWithoutFramesForHalfASecond();
    void placedBesideThePanel_data();
    void placedBesideThePanel();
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

    send(QByteArray::fromHex("0084807f00"));
    QTRY_VERIFY(board.receiving());
    QCOMPARE(board.lastFrame(), (FrameReader::Frame{0x04, 0x80, 0x7f}));
    QElapsedTimer quiet;
    quiet.start();
    for (int i = 0; i < 8; ++i) { // malformed frames only
        send(QByteArray::fromHex("84800000"));
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!board.receiving(), 2000);
    QVERIFY2(quiet.elapsed() >= Board::FailSafeMs - 10, qPrintable(QString::number(quiet.elapsed())));
    QCOMPARE(board.lastFrame(), FrameReader::Frame{});

    send(QByteArray::fromHex("c1010200"));
    QTRY_VERIFY(board.receiving());
    QCOMPARE(board.lastFrame(), (FrameReader::Frame{0x41, 0x01, 0x02}));
    ::close(panel);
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
    const QRect placed(besidePanel(screen, PanelClientSize, board, gap), board);
    QRect panel(QPoint(0, 0), PanelClientSize);
    panel.moveCenter(screen.center());
    if (side == QLatin1String("corner")) {
        QCOMPARE(placed.topLeft(), screen.topLeft());
        return;
    }
    QVERIFY(screen.contains(placed));
    QVERIFY(!placed.adjusted(-gap + 1, -gap + 1, gap - 1, gap - 1).intersects(panel)); // never over the panel's frame
    if (side == QLatin1String("right"))
        QCOMPARE(placed.left(), panel.right() + 1 + gap);
    else
        QCOMPARE(placed.top(), panel.bottom() + 1 + gap);
}

void TestBoard::frameReader_data()
{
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
}

void TestBoard::frameReader()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, good);
    QFETCH(int, malformed);
    QFETCH(QByteArray, last);
    FrameReader reader;
    const std::optional<FrameReader::Frame> f = reader.feed(stream);
    QCOMPARE(int(reader.goodFrames()), good);
    QCOMPARE(int(reader.malformedFrames()), malformed);
    QCOMPARE(f.has_value(), !last.isEmpty());
    if (f)
        QCOMPARE((FrameReader::Frame{quint8(last[0]), quint8(last[1]), quint8(last[2])}), *f);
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

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
