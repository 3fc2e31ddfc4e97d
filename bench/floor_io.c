/* The floor of the panel's I/O: a bare program that does only what the panel does on the line and
 * nothing else. It opens the device raw at 9600 baud, 8 data bits, no parity, 1 stop bit, writes
 * one frame from a timerfd every 10 ms and reads what arrives, either each byte as it comes
 * ("each": it wakes for the device) or once a tick ("tick": it wakes for the timer only). Run by
 * readout_bench beside the panel, so the two are measured against one board. With "stamps" it
 * also writes to its standard output, for every byte it reads, the CLOCK_MONOTONIC time of the
 * read in milliseconds (a double): the bench's measure of how soon a byte is read at all.
 *
 *   floor_io DEVICE each|tick [stamps]
 */
#include "FloorLine.h"

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/timerfd.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4 || (strcmp(argv[2], "each") != 0 && strcmp(argv[2], "tick") != 0)
        || (argc == 4 && strcmp(argv[3], "stamps") != 0)) {
        fprintf(stderr, "usage: floor_io DEVICE each|tick [stamps]\n");
        return 2;
    }
    const int each = strcmp(argv[2], "each") == 0;
    const int stamps = argc == 4;
    const int fd = floor_open_line(argv[1]);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const struct itimerspec every10ms = {{0, 10000000}, {0, 10000000}};
    timerfd_settime(timer, 0, &every10ms, NULL);
    const unsigned char frame[4] = {0x80, 0x80, 0x80, 0x00};
    unsigned char buf[1024];
    unsigned last = 0;
    struct pollfd p[2] = {{timer, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        if (poll(p, each ? 2 : 1, -1) < 0)
            continue;
        if (p[0].revents & POLLIN) {
            uint64_t expirations;
            if (read(timer, &expirations, sizeof expirations) > 0 && write(fd, frame, sizeof frame) < 0)
                return 1;
            if (!each) {
                ssize_t n;
                while ((n = read(fd, buf, sizeof buf)) > 0)
                    last = buf[n - 1];
            }
        }
        if (each && (p[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                last = buf[n - 1];
                if (stamps)
                    floor_stamp(n);
            } else if (p[1].revents & POLLHUP) {
                return 0;
            }
        }
    }
    return (int)last;
}
