#pragma once

#include "PanelEvents.h"
#include "TrendReadings.h"

#include <QtGlobal>
#include <optional>
#include <vector>

// The state of what the panel sends: both levels and the LED bits (bit 0 = LED1 ... bit 6 = LED7).
struct TrendControls
{
    quint8 level1 = 128;
    quint8 level2 = 128;
    quint8 leds = 0;

    bool operator==(const TrendControls &) const = default;
};

struct TrendReading
{
    qint64 tNs = 0;
    quint8 value = 0;
};

struct TrendChange
{
    qint64 tNs = 0;
    TrendControls controls; // the state from tNs on
};

// What the trend shows, kept from the panel's start: the AN0 readings and the changes of the
// controls, each up to its cap, the newest replacing the oldest. Times are kept to the whole
// microsecond (wholeMicrosecondNs), as the CSV writes them; the plot takes the events' times so
// too, so that what it draws as they come is what it draws again from here. The readings take
// about two bytes each at the line's rate (TrendReadings), in pages as they come; the changes a
// ring that takes memory as it fills, doubling it up to its cap. A run that takes no readings
// takes no memory for them. By default the caps are ten minutes at the line's full rate (960
// readings a second) and a change at every frame (100 a second) for as long.
class TrendHistory
{
public:
    static constexpr qsizetype TenMinutesOfReadings = 10 * 60 * 960;
    static constexpr qsizetype TenMinutesOfChanges = 10 * 60 * 100;

    explicit TrendHistory(qsizetype readingCapacity = TenMinutesOfReadings, qsizetype changeCapacity = TenMinutesOfChanges);

    // Takes one event of the panel. Changes of one frame (one time) are kept as one.
    void add(const PanelEvent &event);

    // The readings held, oldest first: the last readingCapacity. Reading them in order, or near
    // the one read before, costs O(1) a reading.
    qsizetype readingCount() const { return readings_ ? readings_->count() : 0; }
    TrendReading reading(qsizetype i) const { return {readings_->microseconds(i) * 1000, readings_->value(i)}; }
    // The first reading held at or after tNs (readingCount() when there is none); O(log n).
    qsizetype firstReadingFrom(qint64 tNs) const;
    // True when the oldest readings have made room for newer ones.
    bool lostReadings() const { return readings_ && readings_->lost(); }

    qsizetype changeCount() const { return changeCount_; }
    TrendChange change(qsizetype i) const;
    qsizetype firstChangeFrom(qint64 tNs) const;

    TrendControls controls() const { return current_; }
    // The state in force at tNs, as far as the changes held tell it.
    TrendControls controlsAt(qint64 tNs) const;

    // The time of the newest event of either kind, and of the first change; -1 before it came.
    qint64 latestNs() const { return latestNs_; }
    qint64 firstChangeNs() const { return firstChangeNs_; }

    // The memory the rings have taken so far, in bytes; at most what their caps hold.
    std::size_t bytes() const;

private:
    // The slot of the next change: a new one at the end while the ring is not full (growing its
    // storage when that is full, never past the cap), else the oldest's, which the ring's start
    // then passes. The changes go from slot 0 until the ring is full, so its size is its storage's.
    qsizetype nextChangeSlot();

    qsizetype readingCap_;
    std::optional<TrendReadings> readings_; // from the first reading on

    qsizetype changeCap_;
    std::vector<TrendChange> changes_;
    qsizetype changeStart_ = 0, changeCount_ = 0;
    TrendControls beforeChanges_; // the state before the oldest change held

    TrendControls current_;
    qint64 latestNs_ = -1;
    qint64 firstChangeNs_ = -1;
};
