#include "Chip.h"

#include "ElfSymbol.h"
#include "frame_parser.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <avr_adc.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_elf.h>
}

namespace {

// ATmega328P data-space addresses (the datasheet's register summary).
constexpr int DDRB = 0x24, PORTB = 0x25, DDRD = 0x2A, PORTD = 0x2B;
constexpr int TCCR0A = 0x44, TCCR0B = 0x45, OCR0A = 0x47, OCR0B = 0x48;
constexpr int UCSR0A = 0xC0, UCSR0B = 0xC1, UCSR0C = 0xC2, UBRR0L = 0xC4, UBRR0H = 0xC5;

// The parser's counters as the chip lays them out: AVR has no padding, and the host's layout of
// this struct has none before them either, so the host's offsets are the chip's.
static_assert(offsetof(frame_parser, good) == 6 && offsetof(frame_parser, malformed) == 8);

Chip *theChip = nullptr; // simavr's reset hook has no parameter of its own; one chip a process

void quietLogger(avr_t *, const int level, const char *format, va_list ap)
{
    if (level <= LOG_WARNING) {
        std::vfprintf(stderr, format, ap);
    }
}

double decode(std::uint8_t tccr0a, std::uint8_t tccr0b, std::uint8_t ocr, int comShift, bool port)
{
    const int com = (tccr0a >> comShift) & 3;
    const int wgm = (tccr0a & 3) | (((tccr0b >> 3) & 1) << 2);
    if (com == 0 || (tccr0b & 7) == 0)
        return port ? 1.0 : 0.0; // disconnected, or a stopped timer: the pin holds still
    double duty;
    switch (wgm) {
    case 1: // phase-correct PWM, TOP 255: high below OCR, counting up and down
        duty = ocr / 255.0;
        break;
    case 3: // fast PWM, TOP 255: high from BOTTOM up to and including the match
        duty = (ocr + 1) / 256.0;
        break;
    default:
        return std::nan("");
    }
    if (com == 3)
        return 1.0 - duty; // inverting
    if (com == 1)
        return std::nan(""); // toggle on match
    return duty;
}

} // namespace

std::uint8_t OutputRegisters::leds() const
{
    std::uint8_t leds = portb & ddrb & 0x3F;
    if (portd & ddrd & 0x80)
        leds |= 0x40;
    return leds;
}

double OutputRegisters::duty1() const
{
    return (ddrd & 0x40) ? decode(tccr0a, tccr0b, ocr0a, 6, portd & 0x40) : 0.0;
}

double OutputRegisters::duty2() const
{
    return (ddrd & 0x20) ? decode(tccr0a, tccr0b, ocr0b, 4, portd & 0x20) : 0.0;
}

Chip::Chip(const std::string &elfPath)
{
    avr_global_logger_set(quietLogger);
    if (elf_read_firmware(elfPath.c_str(), &firmware_) != 0) {
        freeFirmware(firmware_);
        throw std::runtime_error("cannot read the firmware " + elfPath);
    }
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (!avr_) {
        freeFirmware(firmware_);
        throw std::runtime_error("this simavr has no ATmega328P");
    }
    theChip = this;
    avr_->reset = onReset;
    avr_init(avr_);
    avr_->log = LOG_WARNING;
    avr_->frequency = Hz;
    avr_->vcc = avr_->avcc = avr_->aref = 5000;
    avr_load_firmware(avr_, &firmware_);
    avr_->frequency = Hz; // the file may name none
    // The harness keeps pace with the wall clock itself: no sleeping inside the emulator.
    avr_->sleep = [](avr_t *, avr_cycle_count_t) {};

    // The UART's console printing and its polling delay are for interactive use: off.
    std::uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

    parserAt_ = dataAddressOf(elfPath, "parser");
    lostAt_ = dataAddressOf(elfPath, "serial_lost");
}

Chip::~Chip()
{
    if (avr_) {
        avr_terminate(avr_); // frees the chip's memories and peripherals, not the chip itself
        std::free(avr_);
    }
    // Kept until here: a simavr built for tracing points its code lines at the file's symbols.
    freeFirmware(firmware_);
    theChip = nullptr;
}

void Chip::freeFirmware(elf_firmware_t &firmware)
{
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
    for (std::uint32_t i = 0; i < firmware.symbolcount; ++i)
        std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
    firmware = elf_firmware_t{};
}

void Chip::onReset(avr_t *)
{
    if (theChip)
        ++theChip->resets_;
}

bool Chip::step()
{
    const int state = avr_run(avr_);
    fixUartTiming();
    return state != cpu_Done && state != cpu_Crashed;
}

// simavr times a character from the baud register in whole microseconds and, in some versions,
// with a parity bit that 8N1 does not have; the line here is timed in cycles from the same
// register, as the chip's baud generator is.
void Chip::fixUartTiming()
{
    const std::uint8_t *d = avr_->data;
    if (d[UBRR0L] == lastUbrrl_ && d[UBRR0H] == lastUbrrh_ && d[UCSR0A] == lastUcsra_)
        return;
    lastUbrrl_ = d[UBRR0L];
    lastUbrrh_ = d[UBRR0H];
    lastUcsra_ = d[UCSR0A];
    uart()->cycles_per_byte = characterCycles();
}

OutputRegisters Chip::outputs() const
{
    const std::uint8_t *d = avr_->data;
    return {d[PORTB], d[DDRB], d[PORTD], d[DDRD], d[TCCR0A], d[TCCR0B], d[OCR0A], d[OCR0B]};
}

std::optional<FirmwareCounters> Chip::counters() const
{
    if (!parserAt_)
        return std::nullopt;
    const std::uint8_t *d = avr_->data;
    const auto word = [d](unsigned at) { return std::uint16_t(d[at] | (d[at + 1] << 8)); };
    FirmwareCounters c;
    c.good = word(*parserAt_ + offsetof(frame_parser, good));
    c.malformed = word(*parserAt_ + offsetof(frame_parser, malformed));
    c.lost = lostAt_ ? word(*lostAt_) : 0;
    return c;
}

void Chip::setA0(int millivolts)
{
    avr_raise_irq(avr_io_getirq(avr_, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0), std::uint32_t(millivolts));
}

std::uint64_t Chip::characterCycles() const
{
    const std::uint8_t *d = avr_->data;
    const unsigned ubrr = d[UBRR0L] | ((d[UBRR0H] & 0x0F) << 8);
    const unsigned perBit = (d[UCSR0A] & 0x02) ? 8 : 16; // U2X0
    return std::uint64_t(perBit) * (ubrr + 1) * 10;
}

double Chip::baud() const
{
    return double(Hz) * 10 / double(characterCycles());
}

bool Chip::is8N1() const
{
    const std::uint8_t *d = avr_->data;
    const bool eightBits = ((d[UCSR0C] >> 1) & 3) == 3 && !(d[UCSR0B] & 0x04);
    const bool noParity = ((d[UCSR0C] >> 4) & 3) == 0;
    const bool oneStop = !(d[UCSR0C] & 0x08);
    const bool async = ((d[UCSR0C] >> 6) & 3) == 0;
    return eightBits && noParity && oneStop && async;
}

unsigned Chip::unreadInput() const
{
    const uart_fifo_t &f = uart()->input;
    return unsigned((f.write + uart_fifo_fifo_size - f.read) & (uart_fifo_fifo_size - 1));
}

avr_uart_t *Chip::uart() const
{
    for (avr_io_t *io = avr_->io_port; io; io = io->next)
        if (io->kind && std::strcmp(io->kind, "uart") == 0)
            return reinterpret_cast<avr_uart_t *>(io);
    throw std::runtime_error("the emulated chip has no USART");
}

avr_irq_t *Chip::uartIrq(int which) const
{
    return avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), which == 0 ? UART_IRQ_INPUT : UART_IRQ_OUTPUT);
}
