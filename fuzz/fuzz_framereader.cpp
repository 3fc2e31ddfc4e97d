// Any byte stream on the line -> the virtual board's frame reader. Only whole well-formed frames
// are applied, each the last one completed in the bytes fed, and the counters agree with the
// stream: every 0 after the first ends one frame, good or malformed. Fed at once or in pieces,
// the reader gives the same.
#include "FrameReader.h"
#include "FrameStream.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    const ExpectedFrames expected = expectedFrames(data, size);

    FrameReader whole;
    const std::optional<FrameReader::Frame> last = whole.feed(stream);
    FUZZ_CHECK(whole.goodFrames() == expected.good() && whole.malformedFrames() == expected.malformed, shown(stream));
    FUZZ_CHECK(whole.goodFrames() + whole.malformedFrames() == expected.terminators, shown(stream));
    if (expected.frames.empty())
        FUZZ_CHECK(!last, shown(stream));
    else
        FUZZ_CHECK(last && last->leds == expected.frames.back().leds && last->level1 == expected.frames.back().level1
                       && last->level2 == expected.frames.back().level2,
                   shown(stream));

    // In pieces of 1, 2, ... 7 bytes: each feed gives the last good frame that ends in its piece.
    FrameReader pieces;
    std::size_t at = 0, next = 0, piece = 1;
    while (at < size) {
        const std::size_t n = std::min(piece, size - at);
        const std::optional<FrameReader::Frame> got = pieces.feed(stream.sliced(qsizetype(at), qsizetype(n)));
        std::optional<ExpectedFrames::Frame> want;
        while (next < expected.frames.size() && expected.frames[next].end < at + n)
            want = expected.frames[next++];
        FUZZ_CHECK(got.has_value() == want.has_value(), shown(stream));
        if (got)
            FUZZ_CHECK(got->leds == want->leds && got->level1 == want->level1 && got->level2 == want->level2, shown(stream));
        at += n;
        piece = piece % 7 + 1;
    }
    FUZZ_CHECK(pieces.goodFrames() == whole.goodFrames() && pieces.malformedFrames() == whole.malformedFrames(), shown(stream));
    return 0;
}
