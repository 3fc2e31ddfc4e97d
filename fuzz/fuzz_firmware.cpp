// Any byte stream on the line -> the firmware's frame parser, compiled for this machine. A byte
// completes a frame exactly when it is the 0 of a whole well-formed frame, and that frame is
// what it carried; the counters agree with the stream after every byte (they wrap at 2^16).
#include "FrameStream.h"
#include "FuzzCheck.h"
#include "frame_parser.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    const ExpectedFrames expected = expectedFrames(data, size);

    frame_parser p;
    std::memset(&p, 0xA5, sizeof p); // init must set every field it relies on
    frame_parser_init(&p);
    std::size_t next = 0;
    std::uint64_t good = 0, terminators = 0;
    bool started = false;
    for (std::size_t i = 0; i < size; ++i) {
        fw_frame out{0xEE, 0xEE, 0xEE};
        const uint8_t whole = frame_parser_feed(&p, data[i], &out);
        const bool due = next < expected.frames.size() && expected.frames[next].end == i;
        FUZZ_CHECK(whole == (due ? 1 : 0), QStringLiteral("byte %1 of %2").arg(i).arg(shown(stream)));
        if (due) {
            const ExpectedFrames::Frame &f = expected.frames[next++];
            FUZZ_CHECK(out.leds == f.leds && out.level1 == f.level1 && out.level2 == f.level2, shown(stream));
            ++good;
        } else {
            FUZZ_CHECK(out.leds == 0xEE && out.level1 == 0xEE && out.level2 == 0xEE, shown(stream)); // untouched
        }
        if (data[i] == 0) {
            terminators += started;
            started = true;
        }
        FUZZ_CHECK(p.good == std::uint16_t(good), shown(stream));
        FUZZ_CHECK(std::uint16_t(p.good + p.malformed) == std::uint16_t(terminators), shown(stream));
        FUZZ_CHECK(p.len <= sizeof p.buf, shown(stream));
    }
    FUZZ_CHECK(next == expected.frames.size() && p.malformed == std::uint16_t(expected.malformed), shown(stream));
    return 0;
}
