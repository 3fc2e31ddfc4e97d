#pragma once

#include "PagedBytes.h"

#include <QtGlobal>
#include <deque>
#include <vector>

// The AN0 readings of a run, about two bytes each at the line's rate: a reading's value in one
// byte, its time (whole microseconds, never before the reading before it) as a code of its step
// from the reading before: one byte for the steps the line gives most (two steps under 8 us, a step
// under 32 us, a step within 64 us of the step between reads so far), two to nine bytes for the
// rest. The readings go in blocks of BlockReadings; a block starts with its first reading's time,
// and finding a reading decodes its block from there, the last block decoded being kept so that
// walking the readings in order decodes each block once.
//
// It holds at least the last `capacity` readings, and shows exactly those: the oldest go a whole
// block at a time once the blocks after them hold the capacity. Its memory grows in pages as
// readings come (none before the first) and, whatever the times, stops growing at the capacity.
class TrendReadings
{
public:
    static constexpr int BlockReadings = 256;

    explicit TrendReadings(qsizetype capacity);

    // Adds a reading at us microseconds (taken as the time of the reading before if earlier).
    void add(qint64 us, quint8 value);

    // The readings shown: the last `capacity` of those added, oldest first.
    qsizetype count() const { return count_; }
    qint64 microseconds(qsizetype i) const { return decodedUs_[decoded(firstShown() + i)]; }
    quint8 value(qsizetype i) const { return decodedValues_[decoded(firstShown() + i)]; }
    // The first reading at or after us microseconds (count() when there is none).
    qsizetype firstFrom(qint64 us) const;
    // True when the oldest readings have made room for newer ones.
    bool lost() const { return added_ > count_; }

    std::size_t bytes() const;

private:
    struct Block
    {
        qint64 firstUs;   // the time of its first reading
        qint64 codesAt;   // where its second reading's time code starts in codes_
        qint64 reference; // the step that its time codes are near, as it was at the block's start
    };

    void addStep(qint64 stepUs);
    qint64 firstShown() const { return added_ - count_; }
    const Block &block(qint64 number) const { return blocks_[std::size_t(number - firstBlock_)]; }
    // Where reading n (counted from the first added) is in decodedUs_ and decodedValues_, its
    // block decoded there first unless it is already.
    std::size_t decoded(qint64 n) const
    {
        const auto k = std::size_t(quint64(n) % BlockReadings);
        if (quint64(n) / BlockReadings != quint64(decodedBlock_) || k >= decodedCount_)
            decode(qint64(quint64(n) / BlockReadings));
        return k;
    }
    // The times and values of every reading block `number` holds, into decodedUs_ and decodedValues_.
    void decode(qint64 number) const;

    qsizetype capacity_;
    qint64 added_ = 0;    // readings added, ever: reading n went to position n of values_
    qsizetype count_ = 0; // the readings shown: the last of those added, at most capacity_
    PagedBytes values_;
    PagedBytes codes_;
    std::deque<Block> blocks_;
    qint64 firstBlock_ = 0; // the number of blocks_.front(): block b holds readings b * BlockReadings ...

    // What the next time code is made from.
    qint64 lastUs_ = 0;
    qint64 reference_ = 1042; // a byte's time on the line at 9600 baud
    bool pairable_ = false; // the last code is one step under 8 us: a second such step joins it

    // The last block decoded: its number, and its readings as many as it had then.
    mutable qint64 decodedBlock_ = -1;
    mutable std::size_t decodedCount_ = 0;
    mutable std::vector<qint64> decodedUs_;
    mutable std::vector<quint8> decodedValues_;
};
