#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

// The four bytes sent to the board on every tick: the LED byte (bit 7 always set, bits 0 to 6 the
// boxes LED1 to LED7), the two levels (1 to 255) and the terminator 0, the only 0 of a frame.
struct OutputFrame
{
    std::uint8_t LedByte = 0x80;
    std::uint8_t Level1 = 128;
    std::uint8_t Level2 = 128;
    static constexpr std::uint8_t Terminator = 0;

    // From the states of the seven LED boxes (index 0 is LED1) and the two bar values. A level
    // outside 1 to 255 has no byte of its own and is refused with std::range_error.
    static OutputFrame fromControls(const std::array<bool, 7> &ticked, int level1, int level2);

    std::array<char, 4> raw() const { return {char(LedByte), char(Level1), char(Level2), char(Terminator)}; }
    QByteArray bytes() const;
};
