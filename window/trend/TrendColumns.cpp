/*
 * Files readings and control changes under the column their time falls in. Column k sits in slot k
 * % width, and the slot's index tells whether it still belongs to k. Events come one at a time, or
 * again from the history through rebuild, which uses the same two methods. controls_ carries the
 * state into the next column opened, so events are to come in time order.
 */
#include "TrendColumns.h"

#include <algorithm>

TrendColumns::TrendColumns(qint64 spanNs, int width)
    : spanNs_(std::max<qint64>(spanNs, 1)), width_(std::max(width, 1)), ring_(std::size_t(width_))
{
}

// With a span of 1000 and a width of 300, t = 2345 gives 2 * 300 + 345 * 300 / 1000 = 703. A
// negative time gives -1, which the callers turn away.
qint64 TrendColumns::columnOf(qint64 tNs) const
{
    // floor(tNs * width / span), in two steps so that no product leaves 64 bits however long the run.
    return tNs >= 0 ? tNs / spanNs_ * width_ + tNs % spanNs_ * width_ / spanNs_ : -1;
}

// Adding width - 1 rounds up. With a span of 1000 and a width of 300, column 1 starts at 4, since
// 3 * 300 / 1000 is still 0.
qint64 TrendColumns::startOf(qint64 k) const
{
    // ceil(k * span / width), the first t whose column is k, in the same two steps.
    return k / width_ * spanNs_ + (k % width_ * spanNs_ + width_ - 1) / width_;
}

TrendColumn &TrendColumns::open(qint64 k)
{
    TrendColumn &c = ring_[std::size_t(k % width_)];
    // The callers have turned away columns older than the ring, so what is wiped here is an older
    // column or an unused slot.
    if (c.index != k) {
        c = TrendColumn{};
        c.index = k;
        c.level1Min = c.level1Max = controls_.level1;
        c.level2Min = c.level2Max = controls_.level2;
        c.ledsOn = controls_.leds;
        c.end = controls_;
    }
    newest_ = std::max(newest_, k);
    return c;
}

void TrendColumns::addReading(qint64 tNs, quint8 value)
{
    const qint64 k = columnOf(tNs);
    if (k < 0 || k <= newest_ - width_)
        return; // older than the ring holds
    TrendColumn &c = open(k);
    if (c.count == 0) {
        c.min = c.max = c.first = value;
    } else {
        c.min = std::min(c.min, value);
        c.max = std::max(c.max, value);
    }
    c.last = value;
    ++c.count;
    c.sum += value;
}

void TrendColumns::setControls(qint64 tNs, const TrendControls &controls)
{
    const qint64 k = columnOf(tNs);
    if (k < 0 || k <= newest_ - width_) {
        // A change too old to draw still sets the state the next column opens with.
        controls_ = controls;
        return;
    }
    // Opened before controls_ changes, so that a new column's range includes the state it began
    // with: a level going from 128 to 200 spans both.
    TrendColumn &c = open(k);
    controls_ = controls;
    c.level1Min = std::min(c.level1Min, controls.level1);
    c.level1Max = std::max(c.level1Max, controls.level1);
    c.level2Min = std::min(c.level2Min, controls.level2);
    c.level2Max = std::max(c.level2Max, controls.level2);
    c.ledsOn |= controls.leds;
    c.end = controls;
}

const TrendColumn *TrendColumns::at(qint64 k) const
{
    if (k < 0)
        return nullptr;
    const TrendColumn &c = ring_[std::size_t(k % width_)];
    return c.index == k ? &c : nullptr;
}

TrendFigures TrendColumns::figures(qint64 endNs) const
{
    const qint64 last = columnOf(endNs);
    TrendFigures f;
    quint64 sum = 0;
    int lo = 255, hi = 0;
    for (qint64 k = last - width_ + 1; k <= last; ++k) {
        const TrendColumn *col = at(k);
        if (!col || col->count == 0)
            continue;
        f.count += col->count;
        sum += col->sum;
        lo = std::min<int>(lo, col->min);
        hi = std::max<int>(hi, col->max);
        f.last = col->last;
    }
    if (f.count > 0) {
        f.min = lo;
        f.max = hi;
        f.mean = double(sum) / double(f.count);
        // A run shorter than the span is averaged over its own length: 480 readings in the first
        // half second give 960 a second. The lower limit of 1 avoids a division by zero.
        const qint64 seen = std::min(spanNs_, std::max<qint64>(endNs, 1));
        f.perSecond = double(f.count) * 1e9 / double(seen);
    }
    return f;
}

void TrendColumns::rebuild(const TrendHistory &history, qint64 endNs)
{
    std::fill(ring_.begin(), ring_.end(), TrendColumn{});
    newest_ = -1;
    const qint64 first = std::max<qint64>(columnOf(std::max<qint64>(endNs, 0)) - width_ + 1, 0);
    const qint64 fromNs = startOf(first);
    // The state just before the first column; a change at fromNs itself comes in through the merge
    // below.
    controls_ = history.controlsAt(fromNs - 1);
    // The readings and the changes of the columns shown, merged in time order.
    qsizetype r = history.firstReadingFrom(fromNs), c = history.firstChangeFrom(fromNs);
    for (;;) {
        const bool readingLeft = r < history.readingCount() && history.reading(r).tNs <= endNs;
        const bool changeLeft = c < history.changeCount() && history.change(c).tNs <= endNs;
        if (!readingLeft && !changeLeft)
            break;
        if (changeLeft && (!readingLeft || history.change(c).tNs <= history.reading(r).tNs)) {
            const TrendChange ch = history.change(c++);
            setControls(ch.tNs, ch.controls);
        } else {
            const TrendReading rd = history.reading(r++);
            addReading(rd.tNs, rd.value);
        }
    }
}
