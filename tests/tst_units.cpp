// The panel's pure decisions, each checked against a table of cases.
#include "LineSettings.h"
#include "OutputFrame.h"
#include "PortLock.h"
#include "PortName.h"
#include "SignPaddedDecimal.h"
#include "Twips.h"

#include "FrameExamples.h"

#include <QtTest>

class TestUnits : public QObject
{
    Q_OBJECT

private slots:
    void signPaddedDecimal_data();
    void signPaddedDecimal();
    void lineSettings_data();
    void lineSettings();
    void frameEncoding_data();
    void frameEncoding();
    void frameRefusesLevelsWithoutAByte();
    void portDevice_data();
    void portDevice();
    void lockFiles_data();
    void lockFiles();
    void lockStaleness();
    void twipsRounding();
};

void TestUnits::signPaddedDecimal_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << " 0";
    QTest::newRow("1") << qint64(1) << " 1";
    QTest::newRow("7") << qint64(7) << " 7";
    QTest::newRow("90") << qint64(90) << " 90";
    QTest::newRow("128") << qint64(128) << " 128";
    QTest::newRow("255") << qint64(255) << " 255";
    QTest::newRow("negative") << qint64(-5) << "-5";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9223372036854775808";
}

void TestUnits::signPaddedDecimal()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(::signPaddedDecimal(value), text);
}

void TestUnits::lineSettings_data()
{
    using P = LineSettings::Parity;
    using S = LineSettings::StopBits;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<LineSettings>("expected");
    QTest::newRow("the panel's") << "9600,N,8,1" << true << LineSettings{9600, P::None, 8, S::One};
    QTest::newRow("even 7 2") << "19200,E,7,2" << true << LineSettings{19200, P::Even, 7, S::Two};
    QTest::newRow("odd lower case") << "115200,o,8,1" << true << LineSettings{115200, P::Odd, 8, S::One};
    QTest::newRow("mark") << "300,M,8,1" << true << LineSettings{300, P::Mark, 8, S::One};
    QTest::newRow("space 6") << "110,S,6,1" << true << LineSettings{110, P::Space, 6, S::One};
    QTest::newRow("1.5 stop with 5 bits") << "1200,N,5,1.5" << true << LineSettings{1200, P::None, 5, S::OneAndHalf};
    QTest::newRow("fastest") << "921600,N,8,1" << true << LineSettings{921600, P::None, 8, S::One};
    const LineSettings none;
    QTest::newRow("empty") << "" << false << none;
    QTest::newRow("three fields") << "9600,N,8" << false << none;
    QTest::newRow("five fields") << "9600,N,8,1,X" << false << none;
    QTest::newRow("odd speed") << "9601,N,8,1" << false << none;
    QTest::newRow("speed not a number") << "fast,N,8,1" << false << none;
    QTest::newRow("negative speed") << "-9600,N,8,1" << false << none;
    QTest::newRow("blank in field") << "9600, N,8,1" << false << none;
    QTest::newRow("unknown parity") << "9600,X,8,1" << false << none;
    QTest::newRow("4 data bits") << "9600,N,4,1" << false << none;
    QTest::newRow("9 data bits") << "9600,N,9,1" << false << none;
    QTest::newRow("3 stop bits") << "9600,N,8,3" << false << none;
    QTest::newRow("1.5 stop with 8 bits") << "9600,N,8,1.5" << false << none;
    QTest::newRow("2 stop with 5 bits") << "9600,N,5,2" << false << none;
}

void TestUnits::lineSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(LineSettings, expected);
    QString why;
    const std::optional<LineSettings> parsed = parseLineSettings(text, &why);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QVERIFY(*parsed == expected);
    else
        QVERIFY(!why.isEmpty());
}

void TestUnits::frameEncoding_data()
{
    addFrameExampleRows();
}

void TestUnits::frameEncoding()
{
    QFETCH(QString, ticked);
    QFETCH(int, level1);
    QFETCH(int, level2);
    QFETCH(QByteArray, frame);
    std::array<bool, 7> boxes{};
    for (QChar c : ticked)
        boxes[c.digitValue() - 1] = true;
    QCOMPARE(OutputFrame::fromControls(boxes, level1, level2).bytes(), frame);
}

void TestUnits::frameRefusesLevelsWithoutAByte()
{
    for (auto [l1, l2] : {std::pair{0, 128}, {128, 256}, {-1, 1}}) {
        bool refused = false;
        try {
            OutputFrame::fromControls({}, l1, l2);
        } catch (const std::range_error &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("%1, %2").arg(l1).arg(l2)));
    }
}

void TestUnits::portDevice_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("device");
    QTest::newRow("port 1") << 1 << "" << false << "/dev/ttyS0";
    QTest::newRow("port 4") << 4 << "" << false << "/dev/ttyS3";
    QTest::newRow("override") << 1 << "/dev/ttyUSB0" << true << "/dev/ttyUSB0";
    QTest::newRow("empty override") << 1 << "" << true << "/dev/ttyS0";
}

void TestUnits::portDevice()
{
    QFETCH(int, port);
    QFETCH(QString, override);
    QFETCH(bool, set);
    QFETCH(QString, device);
    QCOMPARE(::portDevice(port, set ? std::optional<QString>(override) : std::nullopt), device);
}

void TestUnits::lockFiles_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("ttyS0") << "/dev/ttyS0" << "LCK..ttyS0";
    QTest::newRow("USB") << "/dev/ttyUSB1" << "LCK..ttyUSB1";
    QTest::newRow("pseudo-terminal") << "/dev/pts/3" << "LCK..pts_3";
}

void TestUnits::lockFiles()
{
    QFETCH(QString, device);
    QFETCH(QString, fileName);
    QCOMPARE(PortLock::fileName(device), fileName);
}

void TestUnits::lockStaleness()
{
    QCOMPARE(PortLock::content(1234), QByteArray("      1234\n"));
    QCOMPARE(PortLock::content(4194304), QByteArray("   4194304\n"));

    QCOMPARE(PortLock::holderOf("      1234\n"), std::optional<qint64>(1234));
    QCOMPARE(PortLock::holderOf("1234"), std::optional<qint64>(1234));
    QCOMPARE(PortLock::holderOf("1234\nsomeapp\nsomehost\n"), std::optional<qint64>(1234)); // Qt's own format
    QCOMPARE(PortLock::holderOf(""), std::nullopt);
    QCOMPARE(PortLock::holderOf("garbage\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("         0\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("        -7\n"), std::nullopt);

    const auto alive = [](qint64 pid) { return pid == 1234; };
    QVERIFY(!PortLock::isStale(1234, alive));
    QVERIFY(PortLock::isStale(4321, alive));
    QVERIFY(PortLock::isStale(std::nullopt, alive));
}

void TestUnits::twipsRounding()
{
    QCOMPARE(twipsToPixels(8160), 544);
    QCOMPARE(twipsToPixels(1152), 77); // 76.8
    QCOMPARE(twipsToPixels(7), 0);     // 0.47
    QCOMPARE(twipsToPixels(8), 1);     // 0.53
    // Edges round, so controls that touch in twips touch in pixels.
    QCOMPARE(twipsRect(120, 120, 5412, 252), QRect(8, 8, 361, 17));
    QCOMPARE(twipsRect(6840, 0, 1212, 252).bottom() + 1, twipsToPixels(252));
}

QTEST_APPLESS_MAIN(TestUnits)
#include "tst_units.moc"
