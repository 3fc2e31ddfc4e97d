#pragma once

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>
}

// The registers that make the board's outputs: the LED pins and timer 0's two PWM outputs.
struct OutputRegisters
{
    std::uint8_t portb = 0, ddrb = 0, portd = 0, ddrd = 0;
    std::uint8_t tccr0a = 0, tccr0b = 0, ocr0a = 0, ocr0b = 0;
    bool operator==(const OutputRegisters &) const = default;

    // Bit n-1 for LED n whose pin is an output driven high: PB0..PB5, then PD7.
    std::uint8_t leds() const;
    // The share of each period that OC0A (level 1, PD6) or OC0B (level 2, PD5) is high, as the
    // timer's mode, compare output mode and compare register make it; a disconnected output is
    // its port bit. NaN for a timer mode this does not decode.
    double duty1() const;
    double duty2() const;
};

// What the firmware counted, read from its memory: the frame parser's counters and the bytes the
// serial driver lost.
struct FirmwareCounters
{
    std::uint16_t good = 0, malformed = 0, lost = 0;
};

// An emulated ATmega328P at 16 MHz and 5 V (simavr) running one firmware file.
class Chip
{
public:
    static constexpr std::uint32_t Hz = 16000000;

    // Throws std::runtime_error naming the file and the reason.
    explicit Chip(const std::string &elfPath);
    ~Chip();
    Chip(const Chip &) = delete;
    Chip &operator=(const Chip &) = delete;

    avr_t *avr() const { return avr_; }
    std::uint64_t cycle() const { return avr_->cycle; }

    // Executes one instruction, or one stretch of sleep up to the next timed event. False once
    // the chip has crashed or stopped for good.
    bool step();

    OutputRegisters outputs() const;
    std::optional<FirmwareCounters> counters() const;
    int resets() const { return resets_; }

    void setA0(int millivolts);

    // The USART as the firmware set it up: its baud rate, and whether it sends 8N1.
    double baud() const;
    bool is8N1() const;
    // Bytes on their way into the chip that the firmware has not read yet.
    unsigned unreadInput() const;
    // The chip's own time for one 10-bit character, from its baud register.
    std::uint64_t characterCycles() const;

    avr_irq_t *uartInput() const { return uartIrq(0); }
    avr_irq_t *uartOutput() const { return uartIrq(1); }

private:
    avr_irq_t *uartIrq(int which) const;
    struct avr_uart_t *uart() const;
    void fixUartTiming();
    static void onReset(avr_t *avr);

    static void freeFirmware(elf_firmware_t &firmware);

    // The file as read: the chip copies its code, but the buffers stay the reader's to free.
    elf_firmware_t firmware_{};
    avr_t *avr_ = nullptr;
    std::optional<std::uint16_t> parserAt_, lostAt_;
    std::uint8_t lastUbrrl_ = 0xFF, lastUbrrh_ = 0xFF, lastUcsra_ = 0xFF;
    int resets_ = 0;
};
