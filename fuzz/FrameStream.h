#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a reader of the panel's frame stream must make of a byte stream, worked out from the
// stream as a whole: every 0 byte ends a frame; the bytes before the first 0 are a frame cut by the
// start of reading and count for nothing; a frame is good when it is exactly three bytes before
// its 0, the first with bit 7 set (then neither level is 0, since a 0 would have ended it).
struct ExpectedFrames
{
    struct Frame
    {
        std::uint8_t leds, level1, level2; // leds without bit 7
        std::size_t end;                   // offset of its 0
    };
    std::vector<Frame> frames; // the good ones, in order
    std::uint64_t malformed = 0;
    std::uint64_t terminators = 0; // 0 bytes after the first
    std::uint64_t good() const { return frames.size(); }
};

inline ExpectedFrames expectedFrames(const std::uint8_t *data, std::size_t size)
{
    ExpectedFrames e;
    bool started = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0)
            continue;
        if (started) {
            ++e.terminators;
            if (i - begin == 3 && (data[begin] & 0x80))
                e.frames.push_back({std::uint8_t(data[begin] & 0x7F), data[begin + 1], data[begin + 2], i});
            else
                ++e.malformed;
        }
        started = true;
        begin = i + 1;
    }
    return e;
}
