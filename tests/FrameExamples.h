/*
 * Fills a QtTest data table with panel settings and the four bytes they must give; a test's _data
 * function calls it.
 */
#pragma once

#include <QTest>

// The worked examples of the output frame: LED numbers ticked, the two levels, the frame.
inline void addFrameExampleRows()
{
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<int>("level1");
    QTest::addColumn<int>("level2");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("none (start-up)") << "" << 128 << 128 << QByteArray::fromHex("80808000");
    QTest::newRow("LED1") << "1" << 128 << 128 << QByteArray::fromHex("81808000");
    QTest::newRow("LED3") << "3" << 128 << 128 << QByteArray::fromHex("84808000");
    QTest::newRow("LED7") << "7" << 128 << 128 << QByteArray::fromHex("C0808000");
    // LED n sets bit n - 1 and bit 7 is set in every row: 0x80 + 0x01 + 0x40 = 0xC1, then 200 =
    // 0xC8, 10 = 0x0A and the closing 0.
    QTest::newRow("LED1 and LED7") << "17" << 200 << 10 << QByteArray::fromHex("C1C80A00");
    QTest::newRow("LED2, LED4 and LED6") << "246" << 1 << 128 << QByteArray::fromHex("AA018000");
    QTest::newRow("all seven") << "1234567" << 1 << 255 << QByteArray::fromHex("FF01FF00");
    QTest::newRow("bars at 255 and 1") << "" << 255 << 1 << QByteArray::fromHex("80FF0100");
}
