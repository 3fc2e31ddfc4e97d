/* USART0 at 9600 8N1, driven by interrupts through two ring buffers: receiving never waits for
 * sending, and sending never blocks the caller. */
#ifndef SERIAL_H
#define SERIAL_H

#include <stdint.h>

/* Bytes lost on the way in: a full receive ring, a framing error or a hardware overrun. */
extern volatile uint16_t serial_lost;

void serial_init(void);

/* Takes the oldest received byte into *byte; returns 0 when there is none. */
uint8_t serial_get(uint8_t *byte);

/* Nonzero while received bytes wait. */
uint8_t serial_pending(void);

/* Queues a byte to send; a byte that finds the ring full is dropped. Call it with interrupts
 * disabled (from an interrupt handler). */
void serial_put(uint8_t byte);

#endif
