#include "TrendHistory.h"

#include <algorithm>

namespace {

// The first of count entries, in time order, whose time is at or after tNs (count when none is);
// timeOf(i) gives the time of entry i.
template <typename TimeOf>
qsizetype firstFrom(qsizetype count, qint64 tNs, TimeOf timeOf)
{
    qsizetype lo = 0, hi = count;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (timeOf(mid) < tNs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A ring's storage starts at this many entries when its first comes.
constexpr std::size_t FirstEntries = 512;

} // namespace

TrendHistory::TrendHistory(qsizetype readingCapacity, qsizetype changeCapacity)
    : readingCap_(std::max<qsizetype>(readingCapacity, 1)), changeCap_(std::max<qsizetype>(changeCapacity, 1))
{
}

template <typename... Storage>
qsizetype TrendHistory::nextSlot(qsizetype cap, qsizetype &start, qsizetype &count, Storage &...storage)
{
    if (count == cap) {
        const qsizetype at = start;
        if (++start == cap)
            start = 0;
        return at;
    }
    const std::size_t size = std::size_t(count) + 1;
    const auto grow = [cap, size](auto &entries) {
        if (entries.capacity() < size) // doubled, so that the copies cost O(1) an entry
            entries.reserve(std::min(std::size_t(cap), std::max(FirstEntries, 2 * entries.capacity())));
        entries.resize(size);
    };
    (grow(storage), ...);
    return count++;
}

void TrendHistory::add(const PanelEvent &event)
{
    latestNs_ = std::max(latestNs_, event.tNs);
    if (event.kind == PanelEvent::Kind::An0) {
        lostReadings_ = lostReadings_ || readingCount_ == readingCap_;
        const auto at = std::size_t(nextSlot(readingCap_, readingStart_, readingCount_, readingTimes_, readingValues_));
        readingTimes_[at] = event.tNs;
        readingValues_[at] = event.value;
        return;
    }

    switch (event.kind) {
    case PanelEvent::Kind::Level1: current_.level1 = event.value; break;
    case PanelEvent::Kind::Level2: current_.level2 = event.value; break;
    default: current_.leds = event.value & 0x7f; break;
    }
    if (firstChangeNs_ < 0)
        firstChangeNs_ = event.tNs;
    if (changeCount_ > 0) {
        TrendChange &last = changes_[std::size_t((changeStart_ + changeCount_ - 1) % qsizetype(changes_.size()))];
        if (last.tNs == event.tNs) { // another control of the same frame
            last.controls = current_;
            return;
        }
    }
    if (changeCount_ == changeCap_)
        beforeChanges_ = changes_[std::size_t(changeStart_)].controls;
    changes_[std::size_t(nextSlot(changeCap_, changeStart_, changeCount_, changes_))] = {event.tNs, current_};
}

TrendReading TrendHistory::reading(qsizetype i) const
{
    const std::size_t at = std::size_t((readingStart_ + i) % qsizetype(readingTimes_.size()));
    return {readingTimes_[at], readingValues_[at]};
}

qsizetype TrendHistory::firstReadingFrom(qint64 tNs) const
{
    return firstFrom(readingCount_, tNs, [this](qsizetype i) { return reading(i).tNs; });
}

TrendChange TrendHistory::change(qsizetype i) const
{
    return changes_[std::size_t((changeStart_ + i) % qsizetype(changes_.size()))];
}

qsizetype TrendHistory::firstChangeFrom(qint64 tNs) const
{
    return firstFrom(changeCount_, tNs, [this](qsizetype i) { return change(i).tNs; });
}

TrendControls TrendHistory::controlsAt(qint64 tNs) const
{
    const qsizetype after = firstChangeFrom(tNs + 1); // the first change later than tNs
    return after == 0 ? beforeChanges_ : change(after - 1).controls;
}

std::size_t TrendHistory::bytes() const
{
    return readingTimes_.capacity() * sizeof(qint64) + readingValues_.capacity() + changes_.capacity() * sizeof(TrendChange);
}
