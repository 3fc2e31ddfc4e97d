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

} // namespace

TrendHistory::TrendHistory(qsizetype readingCapacity, qsizetype changeCapacity)
    : readingTimes_(std::size_t(std::max<qsizetype>(readingCapacity, 1))),
      readingValues_(std::size_t(std::max<qsizetype>(readingCapacity, 1))),
      changes_(std::size_t(std::max<qsizetype>(changeCapacity, 1)))
{
}

void TrendHistory::add(const PanelEvent &event)
{
    latestNs_ = std::max(latestNs_, event.tNs);
    if (event.kind == PanelEvent::Kind::An0) {
        const qsizetype capacity = qsizetype(readingTimes_.size());
        qsizetype at;
        if (readingCount_ < capacity) {
            at = (readingStart_ + readingCount_++) % capacity;
        } else {
            at = readingStart_;
            readingStart_ = (readingStart_ + 1) % capacity;
            lostReadings_ = true;
        }
        readingTimes_[std::size_t(at)] = event.tNs;
        readingValues_[std::size_t(at)] = event.value;
        return;
    }

    switch (event.kind) {
    case PanelEvent::Kind::Level1: current_.level1 = event.value; break;
    case PanelEvent::Kind::Level2: current_.level2 = event.value; break;
    default: current_.leds = event.value & 0x7f; break;
    }
    if (firstChangeNs_ < 0)
        firstChangeNs_ = event.tNs;
    const qsizetype capacity = qsizetype(changes_.size());
    if (changeCount_ > 0) {
        TrendChange &last = changes_[std::size_t((changeStart_ + changeCount_ - 1) % capacity)];
        if (last.tNs == event.tNs) { // another control of the same frame
            last.controls = current_;
            return;
        }
    }
    qsizetype at;
    if (changeCount_ < capacity) {
        at = (changeStart_ + changeCount_++) % capacity;
    } else {
        at = changeStart_;
        beforeChanges_ = changes_[std::size_t(at)].controls;
        changeStart_ = (changeStart_ + 1) % capacity;
    }
    changes_[std::size_t(at)] = {event.tNs, current_};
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
    return readingTimes_.size() * sizeof(qint64) + readingValues_.size() + changes_.size() * sizeof(TrendChange);
}
