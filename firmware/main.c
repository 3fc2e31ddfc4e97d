/* demoboard firmware: makes an ATmega328P at 16 MHz (Arduino Uno or Nano) the panel's demo board.
 *
 * It applies each whole, well-formed frame of the panel to seven LEDs and two PWM levels, sends
 * the top 8 bits of A0's 10-bit reading back AN0_PER_SECOND times a second, and turns everything
 * dark when no valid frame has come for 500 ms. Everything happens in interrupts and a main loop
 * that sleeps when there is nothing to do; the watchdog resets a firmware that hangs. */
#include "frame_parser.h"
#include "outputs.h"
#include "serial.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>

#ifndef AN0_PER_SECOND
#define AN0_PER_SECOND 10 /* the virtual board's default rate */
#endif

#define TICKS_PER_SECOND 100 /* Timer 1 ticks every 10 ms */
#define FAILSAFE_TICKS 50    /* 490 to 500 ms after the last valid frame */

_Static_assert(AN0_PER_SECOND >= 1 && AN0_PER_SECOND <= TICKS_PER_SECOND
                   && TICKS_PER_SECOND % AN0_PER_SECOND == 0,
               "AN0_PER_SECOND must divide 100");

/* Not static: the emulator test reads the frame counters from here. */
struct frame_parser parser;

static volatile uint8_t ticks;

/* A watchdog reset leaves the watchdog running with its shortest timeout: turn it off before the
 * C start-up code, which could outlast it. */
void early_watchdog_off(void) __attribute__((naked, used, section(".init3")));
void early_watchdog_off(void)
{
    MCUSR = 0;
    wdt_disable();
}

ISR(TIMER1_COMPA_vect)
{
    ++ticks;
}

/* A conversion ended: the top 8 of its 10 bits (left-adjusted) go out. */
ISR(ADC_vect)
{
    serial_put(ADCH);
}

static void init(void)
{
    PRR = _BV(PRTWI) | _BV(PRTIM2) | _BV(PRSPI); /* clocks off for what the board does not use */
    outputs_init();
    serial_init();

    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS11) | _BV(CS10); /* CTC, clk/64 = 250 kHz */
    OCR1A = 250000 / TICKS_PER_SECOND - 1;
    TIMSK1 = _BV(OCIE1A);

    ADMUX = _BV(REFS0) | _BV(ADLAR);                                       /* AVcc, ADC0 */
    ADCSRA = _BV(ADEN) | _BV(ADIE) | _BV(ADPS2) | _BV(ADPS1) | _BV(ADPS0); /* 125 kHz */
    DIDR0 = _BV(ADC0D);

    frame_parser_init(&parser);
    set_sleep_mode(SLEEP_MODE_IDLE); /* the USART, the timers and the ADC keep running */
    wdt_enable(WDTO_250MS);
}

int main(void)
{
    init();
    sei();

    uint8_t quiet = FAILSAFE_TICKS; /* dark until the first frame */
    uint8_t to_reading = 0;
    for (;;) {
        uint8_t byte;
        struct fw_frame frame;
        while (serial_get(&byte)) {
            if (frame_parser_feed(&parser, byte, &frame)) {
                outputs_apply(&frame);
                quiet = 0;
            }
        }

        cli();
        uint8_t elapsed = ticks;
        ticks = 0;
        sei();
        for (; elapsed; --elapsed) {
            wdt_reset();
            if (quiet < FAILSAFE_TICKS && ++quiet == FAILSAFE_TICKS)
                outputs_dark();
            if (to_reading == 0) {
                to_reading = TICKS_PER_SECOND / AN0_PER_SECOND;
                ADCSRA |= _BV(ADSC);
            }
            --to_reading;
        }

        /* Sleep unless something came in since the checks above; an interrupt that comes between
         * this test and the sleep instruction still wakes it, since sei takes effect after the
         * next instruction. */
        cli();
        if (!serial_pending() && !ticks) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
        sei();
    }
}
