#pragma once

#include "Chip.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// The serial line between the panel's side and the chip, at 9600 baud 8N1 as a real line is:
// each character takes its ten bit times, one after the other, in the chip's time. Bytes from the
// panel's side wait their turn; the chip sees each one complete at the end of its stop bit. What
// the chip sends reaches the panel's side at the end of its own stop bit.
//
// simavr's USART takes a byte whenever it is offered and raises "received" one character time
// later; the line offers each byte at its start bit, so that the byte is complete in the chip at
// its stop bit, and never offers the next before the last has taken its time on the line.
class Line
{
public:
    static constexpr double Baud = 9600;

    Line(Chip &chip, std::function<void(std::uint8_t)> toPanel);

    // Bytes from the panel's side; a backlog beyond 4096 bytes is dropped (and counted).
    void send(const std::uint8_t *bytes, std::size_t n);

    // Bytes put on the line between two frames: after the next terminating 0 that the line
    // carries, or at once when the line is idle after one.
    void injectBetweenFrames(std::vector<std::uint8_t> bytes);

    // Hands the panel's side what the chip has sent, as each character completes.
    void deliverDue();

    // The cycle at which the last 0 byte sent to the chip completed; 0 before the first.
    std::uint64_t lastTerminatorEnd() const { return lastTerminatorEnd_; }

    std::uint64_t carried() const { return carried_; }
    // Terminating 0s carried to the chip: the frames the panel's side sent, whole or not.
    std::uint64_t terminators() const { return terminators_; }
    std::uint64_t dropped() const { return dropped_; }
    // Bytes that came while the chip still held two unread ones: a real USART would lose one.
    std::uint64_t overruns() const { return overruns_; }
    // The chip's USART is not at 9600 8N1 (more than 2 % off, or another format): what it
    // receives it receives with a framing error.
    bool mismatched() const;

private:
    static avr_cycle_count_t onCharacterStart(avr_t *avr, avr_cycle_count_t when, void *self);
    static void onChipSent(avr_irq_t *irq, std::uint32_t value, void *self);
    void startNext();

    Chip &chip_;
    std::function<void(std::uint8_t)> toPanel_;
    std::deque<std::uint8_t> toChip_;
    std::vector<std::uint8_t> injection_;
    bool busy_ = false;
    std::uint8_t lastByte_ = 0xFF;
    std::uint64_t lineFreeAt_ = 0;
    std::uint64_t lastTerminatorEnd_ = 0;
    std::deque<std::pair<std::uint64_t, std::uint8_t>> toPanelDue_;
    std::uint64_t chipLineFreeAt_ = 0;
    std::uint64_t carried_ = 0, terminators_ = 0, dropped_ = 0, overruns_ = 0;
};
