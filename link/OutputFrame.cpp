/*
 * Builds a frame from the state of the controls and copies it out as bytes; a level out of range
 * throws before any frame is returned.
 */
#include "OutputFrame.h"

#include <stdexcept>
#include <string>

namespace {

std::uint8_t levelByte(const char *name, int value)
{
    if (value < 1 || value > 255)
        throw std::range_error(std::string(name) + " " + std::to_string(value) + " is outside 1 to 255");
    return std::uint8_t(value);
}

} // namespace

OutputFrame OutputFrame::fromControls(const std::array<bool, 7> &ticked, int level1, int level2)
{
    OutputFrame f;
    // With LED1 and LED3 ticked, 0x80 | 0x01 | 0x04 gives 0x85.
    for (std::size_t k = 0; k < ticked.size(); ++k)
        f.LedByte |= std::uint8_t(ticked[k]) << k;
    f.Level1 = levelByte("Level1", level1);
    f.Level2 = levelByte("Level2", level2);
    return f;
}

QByteArray OutputFrame::bytes() const
{
    const std::array<char, 4> frame = raw();
    return QByteArray(frame.data(), qsizetype(frame.size()));
}
