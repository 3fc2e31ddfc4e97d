#include "outputs.h"

#include "levels.h"

#include <avr/io.h>

#define LEDS_B 0x3F /* PB0..PB5; PB6 and PB7 carry the crystal */

void outputs_init(void)
{
    PORTB &= ~LEDS_B;
    PORTD &= ~(_BV(PD7) | _BV(PD6) | _BV(PD5));
    DDRB |= LEDS_B;
    DDRD |= _BV(PD7) | _BV(PD6) | _BV(PD5);
    TCCR0A = _BV(WGM01) | _BV(WGM00); /* fast PWM, TOP 255, both outputs disconnected */
    TCCR0B = _BV(CS01) | _BV(CS00);   /* clk/64: 16e6 / 64 / 256 = 977 Hz, no flicker to see */
    OCR0A = 0;
    OCR0B = 0;
}

static void set_level(uint8_t level, volatile uint8_t *ocr, uint8_t com_bits)
{
    const struct level_pwm pwm = level_to_pwm(level);
    *ocr = pwm.ocr;
    if (pwm.connected)
        TCCR0A |= com_bits; /* non-inverting: high from the bottom up to the match */
    else
        TCCR0A &= ~com_bits;
}

void outputs_apply(const struct fw_frame *frame)
{
    PORTB = (PORTB & ~LEDS_B) | (frame->leds & LEDS_B);
    if (frame->leds & 0x40)
        PORTD |= _BV(PD7);
    else
        PORTD &= ~_BV(PD7);
    set_level(frame->level1, &OCR0A, _BV(COM0A1));
    set_level(frame->level2, &OCR0B, _BV(COM0B1));
}

void outputs_dark(void)
{
    const struct fw_frame dark = {0, 0, 0};
    outputs_apply(&dark);
}
