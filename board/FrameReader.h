#pragma once

#include "frame_parser.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

// Reads the panel's frame stream with the board's firmware's own parser (firmware/frame_parser.c,
// built for this machine): bytes gather until a 0 terminator; four bytes ending in it, with bit 7
// set in the first and no level of 0, make a good frame. A frame of the wrong length or a bad
// first byte is dropped and counted, and reading starts over after the terminator, so one lost
// byte costs one frame. The counts here do not wrap, as the firmware's 16-bit ones do.
class FrameReader
{
public:
    struct Frame
    {
        std::uint8_t leds = 0; // bit 0 = LED1 ... bit 6 = LED7
        std::uint8_t level1 = 0;
        std::uint8_t level2 = 0;
        bool operator==(const Frame &) const = default;
    };

    FrameReader();

    // Takes received bytes; returns the last good frame among them, if any.
    std::optional<Frame> feed(const QByteArray &bytes);

    quint64 goodFrames() const { return good_; }
    quint64 malformedFrames() const { return malformed_; }

private:
    frame_parser parser_;
    quint64 good_ = 0;
    quint64 malformed_ = 0;
};
