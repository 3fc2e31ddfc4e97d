#pragma once

#include <QString>
#include <optional>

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

// Parses a Settings text. Accepts what a serial port can do: the standard speeds from 110 to
// 921600 baud, parity N, E, O, M or S (either case), 5 to 8 data bits, 1 or 2 stop bits, and 1.5
// stop bits with 5 data bits (the only width at which a UART sends one and a half). On refusal
// returns nothing and sets *why to the reason.
std::optional<LineSettings> parseLineSettings(const QString &text, QString *why);
