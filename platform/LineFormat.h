#pragma once

#include <QtGlobal>

// The line settings of a serial port as the Settings text gives them: "9600,N,8,1" is speed,
// parity letter, data bits and stop bits.
struct LineSettings
{
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineSettings &) const = default;
};
