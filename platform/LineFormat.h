#pragma once

#include <QtGlobal>
#include <array>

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

    // The speeds a line may have: the standard ones that every serial driver takes.
    static constexpr std::array<qint32, 14> StandardSpeeds{110,   300,   600,    1200,   2400,   4800,   9600,
                                                           19200, 38400, 57600, 115200, 230400, 460800, 921600};
};
