/* From a level of the panel (1 to 255) to the compare setting of its PWM output, in plain C for
 * the chip and for the host.
 *
 * Timer 0 runs in fast PWM with TOP 255: a non-inverting output is high from the bottom of the
 * count up to and including the compare match, (OCR + 1)/256 of each period. The level asks for
 * L/255; the nearest the timer has is OCR = round(256 L / 255) - 1, which is L - 1 below 128 and
 * L from 128 up, within half a step (0.2 %) of L/255, and 255 is fully on. Fast PWM cannot reach
 * 0 %: a compare value of 0 still leaves a one-step spike, so dark (level 0) disconnects the
 * output from the timer and the pin is held low. */
#ifndef LEVELS_H
#define LEVELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct level_pwm {
    uint8_t ocr;       /* the compare value */
    uint8_t connected; /* the compare output drives the pin; 0: the pin is held low */
};

struct level_pwm level_to_pwm(uint8_t level);

#ifdef __cplusplus
}
#endif

#endif
