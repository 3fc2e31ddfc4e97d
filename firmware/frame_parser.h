/* The board's reading of the panel's frame stream, in plain C for the chip and for the host.
 *
 * A frame is four bytes: the LED byte (bit 7 set, bit n-1 = LED n), level 1, level 2, and the 0
 * that ends it. Frames are found by that terminating 0: the bytes since the last 0 are a frame
 * when there are exactly three of them and the first has bit 7 set (a level cannot be 0, since a
 * 0 would itself end the frame early). Anything else ended by a 0 is dropped and counted; the
 * bytes before the first 0 after init are part of a frame cut by our start and are dropped
 * without counting. Memory is fixed: a run of bytes of any length without a 0 keeps three of them
 * and a mark that there were more. */
#ifndef FRAME_PARSER_H
#define FRAME_PARSER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct fw_frame { uint8_t leds; uint8_t level1; uint8_t level2; };   /* leds: bit 0 = LED1 ... bit 6 = LED7 */

struct frame_parser {
    uint8_t buf[3];     /* the first bytes since the last 0 */
    uint8_t len;        /* how many of buf hold bytes */
    uint8_t overlong;   /* more than three bytes since the last 0 */
    uint8_t synced;     /* a 0 has been seen since init */
    uint16_t good;      /* well-formed frames, wrapping */
    uint16_t malformed; /* dropped frames, wrapping */
};

void frame_parser_init(struct frame_parser *p);

/* Takes one received byte. Returns 1 when this byte completes a whole well-formed frame (first
 * byte with bit 7 set, two levels not 0, then the 0), which is then in *out; returns 0 otherwise.
 * Bytes before the first 0 after init are dropped without counting. good + malformed count frames
 * ended by a 0 after sync. */
uint8_t frame_parser_feed(struct frame_parser *p, uint8_t byte, struct fw_frame *out);

#ifdef __cplusplus
}
#endif

#endif
