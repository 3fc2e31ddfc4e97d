#include "TrendReadings.h"

#include <algorithm>

namespace {

// The time codes, by their first byte; a step is the time from the reading before, in microseconds.
//   00 to 3F  two steps, each under 8: the first in bits 5 to 3, the second in bits 2 to 0
//   40 to 5F  one step under 32: the byte less 40
//   60 to DF  one step within 64 of the reference: the reference plus the byte less A0
//   E0 to EF  one step within 2048 of the reference, with the next byte: the reference plus
//             (the first byte's low four bits, then the next byte) less 2048
//   F0 to F7  one step under 2^19 (half a second), with the next two bytes: the first byte's low
//             three bits, then the two bytes
//   F8        one step of any length in the bytes after it, seven bits a byte, the lowest first,
//             the top bit set on all but the last
// Bytes come one at a time from the line about 1042 us apart, or several at a read a few us
// apart; the reference is the step between reads that the codes near it have shown: it moves an
// eighth of the way to each step coded near it, and becomes a step coded on its own.
constexpr quint8 SmallCodes = 0x40, NearCodes = 0x60, NearZero = 0xa0, WideCodes = 0xe0, MediumCodes = 0xf0, LongCode = 0xf8;
constexpr qint64 PairedStep = 8, SmallStep = 32, NearStep = 64, WideStep = 2048, MediumStep = qint64(1) << 19;

// Reads the code at `codes` into steps, following the reference; returns the steps it holds (1 or 2).
int readCode(PagedBytes::Reader &codes, qint64 &reference, qint64 steps[2])
{
    const quint8 first = codes.next();
    if (first < SmallCodes) {
        steps[0] = first >> 3;
        steps[1] = first & 7;
        return 2;
    }
    if (first < NearCodes) {
        steps[0] = first - SmallCodes;
    } else if (first < WideCodes) {
        const qint64 off = qint64(first) - NearZero;
        steps[0] = reference + off;
        reference += off / 8;
    } else if (first < MediumCodes) {
        const qint64 off = (qint64(first & 0x0f) << 8 | codes.next()) - WideStep;
        steps[0] = reference + off;
        reference += off / 8;
    } else if (first < LongCode) {
        qint64 step = first & 0x07;
        step = step << 8 | codes.next();
        step = step << 8 | codes.next();
        reference = steps[0] = step;
    } else {
        qint64 step = 0;
        for (int shift = 0;; shift += 7) {
            const quint8 b = codes.next();
            step |= qint64(b & 0x7f) << shift;
            if (b < 0x80)
                break;
        }
        reference = steps[0] = step;
    }
    return 1;
}

} // namespace

TrendReadings::TrendReadings(qsizetype capacity) : capacity_(std::max<qsizetype>(capacity, 1))
{
}

void TrendReadings::add(qint64 us, quint8 value)
{
    us = std::max(us, lastUs_);
    values_.append(value);
    if (added_ % BlockReadings == 0) {
        blocks_.push_back({us, codes_.end(), reference_});
        pairable_ = false; // a block's codes are read from its start: none joins the block before
    } else {
        addStep(us - lastUs_);
    }
    lastUs_ = us;
    ++added_;
    count_ = qsizetype(std::min<qint64>(added_, capacity_));
    // The oldest block goes once the blocks after it hold the capacity.
    while (added_ - (firstBlock_ + 1) * BlockReadings >= capacity_) {
        blocks_.pop_front();
        ++firstBlock_;
        values_.dropBefore(firstBlock_ * BlockReadings);
        codes_.dropBefore(blocks_.front().codesAt);
    }
}

void TrendReadings::addStep(qint64 step)
{
    if (step < PairedStep && pairable_) {
        quint8 &last = codes_.last();
        last = quint8((last - SmallCodes) << 3 | step);
        pairable_ = false;
        return;
    }
    pairable_ = step < PairedStep;
    if (step < SmallStep) {
        codes_.append(quint8(SmallCodes + step));
        return;
    }
    const qint64 off = step - reference_;
    if (off >= -NearStep && off < NearStep) {
        codes_.append(quint8(NearZero + off));
        reference_ += off / 8;
    } else if (off >= -WideStep && off < WideStep) {
        const qint64 wide = off + WideStep;
        codes_.append(quint8(WideCodes | wide >> 8));
        codes_.append(quint8(wide));
        reference_ += off / 8;
    } else if (step < MediumStep) {
        codes_.append(quint8(MediumCodes | step >> 16));
        codes_.append(quint8(step >> 8));
        codes_.append(quint8(step));
        reference_ = step;
    } else {
        codes_.append(LongCode);
        qint64 rest = step;
        for (; rest >= 0x80; rest >>= 7)
            codes_.append(quint8(0x80 | (rest & 0x7f)));
        codes_.append(quint8(rest));
        reference_ = step;
    }
}

void TrendReadings::decode(qint64 number) const
{
    const Block &b = block(number);
    const auto readings = std::size_t(std::min<qint64>(BlockReadings, added_ - number * BlockReadings));
    decodedUs_.resize(BlockReadings);
    decodedValues_.resize(BlockReadings);
    PagedBytes::Reader codes(codes_, b.codesAt), values(values_, number * BlockReadings);
    qint64 reference = b.reference, us = b.firstUs, steps[2];
    decodedUs_[0] = us;
    for (std::size_t k = 1; k < readings;) {
        const int n = readCode(codes, reference, steps);
        for (int s = 0; s < n; ++s)
            decodedUs_[k++] = us += steps[s];
    }
    for (std::size_t k = 0; k < readings; ++k)
        decodedValues_[k] = values.next();
    decodedBlock_ = number;
    decodedCount_ = readings;
}

qsizetype TrendReadings::firstFrom(qint64 us) const
{
    if (count_ == 0)
        return 0;
    // The first block that starts at or after us; the reading sought is in the block before it,
    // or is its first.
    const auto after = std::partition_point(blocks_.begin(), blocks_.end(), [us](const Block &b) { return b.firstUs < us; });
    qint64 n = (firstBlock_ + (after - blocks_.begin())) * BlockReadings;
    if (after != blocks_.begin()) {
        const qint64 before = firstBlock_ + (after - blocks_.begin()) - 1;
        decode(before);
        const auto times = decodedUs_.begin();
        n = before * BlockReadings + (std::lower_bound(times, times + qsizetype(decodedCount_), us) - times);
    }
    // Readings no longer shown are all earlier than those shown.
    return qsizetype(std::max<qint64>(n - firstShown(), 0));
}

std::size_t TrendReadings::bytes() const
{
    return values_.bytes() + codes_.bytes() + blocks_.size() * sizeof(Block) + decodedUs_.capacity() * sizeof(qint64)
        + decodedValues_.capacity();
}
