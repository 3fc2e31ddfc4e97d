// The firmware's frame parser and level mapping, compiled for the host: a table of byte streams
// through the parser, and through the virtual board's reader beside it, which must agree with it
// in every count and frame whatever pieces the stream comes in.
#include "FrameReader.h"

extern "C" {
#include "frame_parser.h"
#include "levels.h"
}

#include <QTest>

namespace {

struct Outcome
{
    QList<QByteArray> frames; // each applied frame as "leds level1 level2" in hex
    int good = 0;
    int malformed = 0;
};

QByteArray text(std::uint8_t leds, std::uint8_t l1, std::uint8_t l2)
{
    const char b[3] = {char(leds), char(l1), char(l2)};
    return QByteArray(b, 3).toHex(' ');
}

// Through the firmware's parser a byte at a time; a reset before byte resetAt.
Outcome parse(const QByteArray &stream, int resetAt)
{
    frame_parser p;
    frame_parser_init(&p);
    Outcome o;
    for (int i = 0; i < stream.size(); ++i) {
        if (i == resetAt)
            frame_parser_init(&p);
        fw_frame f{};
        if (frame_parser_feed(&p, std::uint8_t(stream[i]), &f))
            o.frames << text(f.leds, f.level1, f.level2);
    }
    o.good = p.good;
    o.malformed = p.malformed;
    return o;
}

} // namespace

class TestFirmwareLogic : public QObject
{
    Q_OBJECT

private slots:
    void frameStreams_data();
    void frameStreams();
    void levelsToPwm();
};

void TestFirmwareLogic::frameStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("resetAt");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("malformed");

    const auto hex = [](const char *h) { return QByteArray::fromHex(h); };
    QTest::newRow("nothing counts before the first 0") << hex("848080") << -1 << QList<QByteArray>{} << 0 << 0;
    QTest::newRow("a frame after the first 0") << hex("0084808000") << -1 << QList<QByteArray>{"04 80 80"} << 1 << 0;
    QTest::newRow("a frame cut by the start is dropped uncounted")
        << hex("80800081010200") << -1 << QList<QByteArray>{"01 01 02"} << 1 << 0;
    QTest::newRow("every LED, the top levels") << hex("00ffffff00") << -1 << QList<QByteArray>{"7f ff ff"} << 1 << 0;
    QTest::newRow("frames back to back")
        << hex("00c0010200810203008004050000") << -1 << QList<QByteArray>{"40 01 02", "01 02 03", "00 04 05"} << 3 << 1;
    QTest::newRow("a missing level: short") << hex("0084800085010100") << -1 << QList<QByteArray>{"05 01 01"} << 1 << 1;
    QTest::newRow("a 0 in place of a level ends the frame twice")
        << hex("008400800085010100") << -1 << QList<QByteArray>{"05 01 01"} << 1 << 2;
    QTest::newRow("zeros back to back are empty frames")
        << hex("000000840101") + hex("00") << -1 << QList<QByteArray>{"04 01 01"} << 1 << 2;
    QTest::newRow("first byte without bit 7") << hex("000480800085010100") << -1 << QList<QByteArray>{"05 01 01"} << 1 << 1;
    QTest::newRow("one byte too many") << hex("008480808000850a0b00") << -1 << QList<QByteArray>{"05 0a 0b"} << 1 << 1;
    QTest::newRow("garbage between frames: overlong, then short")
        << hex("0081010100") + hex("ff010107008100") + hex("82020200") << -1
        << QList<QByteArray>{"01 01 01", "02 02 02"} << 2 << 2;
    QTest::newRow("a long run without 0 is one malformed frame")
        << hex("00") + QByteArray(1000, char(0xff)) + hex("00851020") + hex("00") << -1
        << QList<QByteArray>{"05 10 20"} << 1 << 1;
    QTest::newRow("reset mid-frame: its rest is dropped uncounted")
        << hex("0081010100848080") + hex("8000850101") + hex("00") << 8 << QList<QByteArray>{"01 01 01", "05 01 01"} << 1 << 0;
    QTest::newRow("reset right after a 0: the bytes up to the next 0 are dropped")
        << hex("00810101") + hex("00") + hex("8202020000830303") + hex("00") << 5
        << QList<QByteArray>{"01 01 01", "03 03 03"} << 1 << 1;
}

void TestFirmwareLogic::frameStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, resetAt);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, good);
    QFETCH(int, malformed);

    const Outcome o = parse(stream, resetAt);
    QCOMPARE(o.frames, frames);
    QCOMPARE(o.good, good);
    QCOMPARE(o.malformed, malformed);

    // The virtual board reads the same stream the same way, in pieces of any size (a reset is
    // a new reader, as the board started again).
    const QByteArray after = resetAt >= 0 ? stream.mid(resetAt) : stream;
    const Outcome afterReset = resetAt >= 0 ? parse(after, -1) : o;
    for (int piece : {1, 2, 3, 5, 4096}) {
        FrameReader reader;
        QList<QByteArray> last;
        for (int i = 0; i < after.size(); i += piece) {
            if (const std::optional<FrameReader::Frame> f = reader.feed(after.mid(i, piece)))
                last = {text(f->leds, f->level1, f->level2)};
        }
        QCOMPARE(int(reader.goodFrames()), afterReset.good);
        QCOMPARE(int(reader.malformedFrames()), afterReset.malformed);
        QCOMPARE(last, afterReset.frames.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{afterReset.frames.last()});
    }
}

// Fast PWM is high for (OCR + 1)/256 of a period: every level gets the nearest duty to L/255 the
// timer has, the duty never falls as the level rises, 255 is fully on, and 0 is disconnected.
void TestFirmwareLogic::levelsToPwm()
{
    double previous = 0;
    for (int level = 1; level <= 255; ++level) {
        const level_pwm pwm = level_to_pwm(std::uint8_t(level));
        QVERIFY(pwm.connected);
        const double duty = (pwm.ocr + 1) / 256.0;
        QVERIFY2(std::abs(duty - level / 255.0) <= 0.5 / 256 + 1e-9, qPrintable(QString::number(level)));
        QVERIFY(duty >= previous);
        previous = duty;
    }
    QCOMPARE(level_to_pwm(255).ocr, std::uint8_t(255));
    QCOMPARE(level_to_pwm(1).ocr, std::uint8_t(0));
    QVERIFY(!level_to_pwm(0).connected);
}

QTEST_APPLESS_MAIN(TestFirmwareLogic)
#include "tst_firmware_logic.moc"
