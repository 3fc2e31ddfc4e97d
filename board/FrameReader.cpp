/*
 * Runs received bytes through the firmware's parser, whose state lasts between calls, and keeps
 * wider counts.
 */
#include "FrameReader.h"

FrameReader::FrameReader()
{
    frame_parser_init(&parser_);
}

std::optional<FrameReader::Frame> FrameReader::feed(const QByteArray &bytes)
{
    std::optional<Frame> last;
    for (const char c : bytes) {
        const std::uint16_t malformedBefore = parser_.malformed;
        fw_frame f{};
        if (frame_parser_feed(&parser_, std::uint8_t(c), &f)) {
            ++good_;
            last = Frame{f.leds, f.level1, f.level2};
        }
        // When the count wraps from 65535 to 0, the cast makes the difference 1.
        malformed_ += std::uint16_t(parser_.malformed - malformedBefore);
    }
    return last;
}
