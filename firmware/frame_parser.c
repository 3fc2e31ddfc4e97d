/*
 * Collects the bytes between zeros in a three-byte buffer and judges them only when a zero
 * arrives, which also clears the buffer.
 */
#include "frame_parser.h"

void frame_parser_init(struct frame_parser *p)
{
    p->len = 0;
    p->overlong = 0;
    p->synced = 0;
    p->good = 0;
    p->malformed = 0;
}

uint8_t frame_parser_feed(struct frame_parser *p, uint8_t byte, struct fw_frame *out)
{
    if (byte != 0) {
        /* A fourth byte leaves len at 3, so only overlong keeps a longer run from passing as a
           frame. */
        if (p->len < sizeof p->buf)
            p->buf[p->len++] = byte;
        else
            p->overlong = 1;
        return 0;
    }

    uint8_t whole = 0;
    if (p->synced) {
        if (p->len == 3 && !p->overlong && (p->buf[0] & 0x80)) {
            out->leds = p->buf[0] & 0x7F;
            out->level1 = p->buf[1];
            out->level2 = p->buf[2];
            ++p->good;
            whole = 1;
        } else {
            ++p->malformed;
        }
    }
    p->synced = 1;
    p->len = 0;
    p->overlong = 0;
    return whole;
}
