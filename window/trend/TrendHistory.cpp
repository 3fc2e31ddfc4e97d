#include "TrendHistory.h"

#include "Milliseconds.h"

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

// The changes' storage starts at this many when the first comes.
constexpr std::size_t FirstChanges = 512;

} // namespace

TrendHistory::TrendHistory(qsizetype readingCapacity, qsizetype changeCapacity)
    : readingCap_(std::max<qsizetype>(readingCapacity, 1)), changeCap_(std::max<qsizetype>(changeCapacity, 1))
{
}

qsizetype TrendHistory::nextChangeSlot()
{
    if (changeCount_ == changeCap_) {
        const qsizetype at = changeStart_;
        if (++changeStart_ == changeCap_)
            changeStart_ = 0;
        return at;
    }
    const std::size_t size = std::size_t(changeCount_) + 1;
    if (changes_.capacity() < size) // doubled, so that the copies cost O(1) a change
        changes_.reserve(std::min(std::size_t(changeCap_), std::max(FirstChanges, 2 * changes_.capacity())));
    changes_.resize(size);
    return changeCount_++;
}

void TrendHistory::add(const PanelEvent &event)
{
    const qint64 tNs = wholeMicrosecondNs(event.tNs);
    latestNs_ = std::max(latestNs_, tNs);
    if (event.kind == PanelEvent::Kind::An0) {
        if (!readings_)
            readings_.emplace(readingCap_);
        readings_->add(tNs / 1000, event.value);
        return;
    }

    switch (event.kind) {
    case PanelEvent::Kind::Level1: current_.level1 = event.value; break;
    case PanelEvent::Kind::Level2: current_.level2 = event.value; break;
    default: current_.leds = event.value & 0x7f; break;
    }
    if (firstChangeNs_ < 0)
        firstChangeNs_ = tNs;
    if (changeCount_ > 0) {
        TrendChange &last = changes_[std::size_t((changeStart_ + changeCount_ - 1) % qsizetype(changes_.size()))];
        if (last.tNs == tNs) { // another control of the same frame
            last.controls = current_;
            return;
        }
    }
    if (changeCount_ == changeCap_)
        beforeChanges_ = changes_[std::size_t(changeStart_)].controls;
    changes_[std::size_t(nextChangeSlot())] = {tNs, current_};
}

qsizetype TrendHistory::firstReadingFrom(qint64 tNs) const
{
    if (!readings_)
        return 0;
    // A reading at us microseconds is at or after tNs when us is at least tNs in microseconds, rounded up.
    const qint64 us = tNs <= 0 ? 0 : tNs / 1000 + (tNs % 1000 != 0);
    return readings_->firstFrom(us);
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
    return (readings_ ? readings_->bytes() : 0) + changes_.capacity() * sizeof(TrendChange);
}
