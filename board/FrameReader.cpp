#include "FrameReader.h"

std::optional<FrameReader::Frame> FrameReader::feed(const QByteArray &bytes)
{
    std::optional<Frame> last;
    for (char c : bytes) {
        if (c != 0) {
            // A run far longer than a frame has no terminator coming: count it once, keep it short.
            if (pending_.size() < 8)
                pending_.append(c);
            continue;
        }
        if (synced_) {
            // A level of 0 would itself end the frame early, so it shows as a short frame.
            const bool good = pending_.size() == 3 && (quint8(pending_[0]) & 0x80);
            if (good) {
                ++good_;
                last = Frame{std::uint8_t(quint8(pending_[0]) & 0x7F), quint8(pending_[1]), quint8(pending_[2])};
            } else {
                ++malformed_;
            }
        }
        synced_ = true;
        pending_.clear();
    }
    return last;
}
