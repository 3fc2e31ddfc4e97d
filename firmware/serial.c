#include "serial.h"

#include <avr/interrupt.h>
#include <avr/io.h>

/* 9600 baud from 16 MHz: UBRR = 16e6 / (16 * 9600) - 1 = 103.2, rounded to 103, gives
 * 16e6 / (16 * 104) = 9615.4 baud, 0.16 % fast; the double-speed mode (UBRR 207) has the same
 * error and samples each bit 8 times instead of 16, so the normal mode it is. */
#define UBRR_9600 103

#define RX_SIZE 32 /* powers of two: the indexes wrap with a mask */
#define TX_SIZE 8

static volatile uint8_t rx_buf[RX_SIZE];
static volatile uint8_t rx_head, rx_tail;
static volatile uint8_t tx_buf[TX_SIZE];
static volatile uint8_t tx_head, tx_tail;
volatile uint16_t serial_lost;

void serial_init(void)
{
    UBRR0H = UBRR_9600 >> 8;
    UBRR0L = UBRR_9600 & 0xFF;
    UCSR0A = 0;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8 data bits, no parity, 1 stop bit */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    if (status & _BV(DOR0))
        ++serial_lost; /* a byte before this one was lost; this one is good */
    if (status & _BV(FE0)) {
        ++serial_lost; /* no stop bit: the byte is not what was sent */
        return;
    }
    const uint8_t next = (rx_head + 1) & (RX_SIZE - 1);
    if (next == rx_tail) {
        ++serial_lost;
        return;
    }
    rx_buf[rx_head] = byte;
    rx_head = next;
}

uint8_t serial_get(uint8_t *byte)
{
    const uint8_t tail = rx_tail;
    if (tail == rx_head)
        return 0;
    *byte = rx_buf[tail];
    rx_tail = (tail + 1) & (RX_SIZE - 1);
    return 1;
}

uint8_t serial_pending(void)
{
    return rx_tail != rx_head;
}

void serial_put(uint8_t byte)
{
    const uint8_t next = (tx_head + 1) & (TX_SIZE - 1);
    if (next == tx_tail)
        return;
    tx_buf[tx_head] = byte;
    tx_head = next;
    UCSR0B |= _BV(UDRIE0);
}

ISR(USART_UDRE_vect)
{
    const uint8_t tail = tx_tail;
    if (tail == tx_head) {
        UCSR0B &= ~_BV(UDRIE0);
        return;
    }
    UDR0 = tx_buf[tail];
    tx_tail = (tail + 1) & (TX_SIZE - 1);
}
