/*
 * Carries bytes both ways between the panel and the emulated USART, paced in chip cycles. Towards
 * the chip, bytes queue up and a simavr cycle timer raises one per character time, rearming itself
 * until the queue is empty. From the chip, each byte is stored with the cycle at which its
 * character ends, and reaches the callback only when deliverDue is called at or after that cycle.
 */
#include "Line.h"

#include <cmath>

extern "C" {
#include <avr_uart.h>
#include <sim_cycle_timers.h>
}

namespace {
// 16 MHz * 10 bits / 9600 baud = 16666.7 cycles; the line runs 0.002 % slow, far inside what a
// USART takes.
constexpr std::uint64_t CharacterCycles = 16667;
constexpr std::size_t MaxBacklog = 4096;
} // namespace

Line::Line(Chip &chip, std::function<void(std::uint8_t)> toPanel) : chip_(chip), toPanel_(std::move(toPanel))
{
    avr_irq_register_notify(chip_.uartOutput(), onChipSent, this);
}

bool Line::mismatched() const
{
    return std::fabs(chip_.baud() / Baud - 1.0) > 0.02 || !chip_.is8N1();
}

void Line::send(const std::uint8_t *bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (toChip_.size() >= MaxBacklog)
            ++dropped_;
        else
            toChip_.push_back(bytes[i]);
    }
    startNext();
}

void Line::injectBetweenFrames(std::vector<std::uint8_t> bytes)
{
    // An idle line whose last byte was 0 is already between frames; otherwise the bytes wait for
    // the next 0 to go out.
    if (!busy_ && toChip_.empty() && lastByte_ == 0) {
        toChip_.insert(toChip_.end(), bytes.begin(), bytes.end());
        startNext();
    } else {
        injection_.insert(injection_.end(), bytes.begin(), bytes.end());
    }
}

void Line::startNext()
{
    if (busy_ || toChip_.empty())
        return;
    busy_ = true;
    const std::uint64_t now = chip_.cycle();
    // The timer takes a delay, not a cycle: with the line busy until 20000 and now at 15000, it is
    // 5000.
    avr_cycle_timer_register(chip_.avr(), lineFreeAt_ > now ? lineFreeAt_ - now : 0, onCharacterStart, this);
}

avr_cycle_count_t Line::onCharacterStart(avr_t *, avr_cycle_count_t when, void *self)
{
    Line &l = *static_cast<Line *>(self);
    const std::uint8_t byte = l.toChip_.front();
    l.toChip_.pop_front();
    if (l.chip_.unreadInput() >= 2)
        ++l.overruns_;
    std::uint32_t value = byte;
    if (l.mismatched())
        value |= UART_INPUT_FE;
    avr_raise_irq(l.chip_.uartInput(), value);
    ++l.carried_;
    l.lastByte_ = byte;
    l.lineFreeAt_ = when + CharacterCycles;
    if (byte == 0) {
        ++l.terminators_;
        l.lastTerminatorEnd_ = l.lineFreeAt_;
        // Going in front of the queue puts the injection before the next frame, and doing so ahead
        // of the empty check keeps the timer running for it.
        if (!l.injection_.empty()) {
            l.toChip_.insert(l.toChip_.begin(), l.injection_.begin(), l.injection_.end());
            l.injection_.clear();
        }
    }
    if (l.toChip_.empty()) {
        l.busy_ = false;
        return 0;
    }
    return l.lineFreeAt_;
}

// The firmware wrote UDR0: the character is on the wire from now, or from the end of the one
// before it, for the chip's own character time.
void Line::onChipSent(avr_irq_t *, std::uint32_t value, void *self)
{
    Line &l = *static_cast<Line *>(self);
    // With UBRR 103 a character takes 16640 cycles, so bytes written at 0 and 1000 fall due at
    // 16640 and 33280.
    const std::uint64_t start = std::max(l.chip_.cycle(), l.chipLineFreeAt_);
    l.chipLineFreeAt_ = start + l.chip_.characterCycles();
    if (l.toPanelDue_.size() < MaxBacklog)
        l.toPanelDue_.emplace_back(l.chipLineFreeAt_, std::uint8_t(value));
}

void Line::deliverDue()
{
    while (!toPanelDue_.empty() && toPanelDue_.front().first <= chip_.cycle()) {
        toPanel_(toPanelDue_.front().second);
        toPanelDue_.pop_front();
    }
}
