/* The board's outputs: LED 1 to LED 6 on PB0 to PB5 (Uno D8 to D13), LED 7 on PD7 (D7), level 1
 * on OC0A (PD6, D6) and level 2 on OC0B (PD5, D5). */
#ifndef OUTPUTS_H
#define OUTPUTS_H

#include "frame_parser.h"

/* Makes the pins outputs, all low, and starts the PWM timer with its outputs disconnected. */
void outputs_init(void);

void outputs_apply(const struct fw_frame *frame);

/* Every LED off, both level outputs disconnected and low. */
void outputs_dark(void);

#endif
