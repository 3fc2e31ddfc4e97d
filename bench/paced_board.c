/* A board for the input-method bench: the master side of a pseudo-terminal whose slave is linked
 * at LINK, sending one reading every 1/RATE s (a ramp 0..255, so every reading changes the text's
 * width and with it the cursor's place) and reading and dropping the panel's frames. It stops
 * after SECONDS, or when the panel's side closes.
 *
 *   paced_board LINK RATE SECONDS
 */
#define _GNU_SOURCE
#include "RawPty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: paced_board LINK RATE SECONDS\n");
        return 2;
    }
    const long rate = strtol(argv[2], NULL, 10);
    const double seconds = strtod(argv[3], NULL);
    if (rate < 1 || rate > 960 || seconds <= 0) {
        fprintf(stderr, "paced_board: RATE is 1 to 960 readings a second, SECONDS more than 0\n");
        return 2;
    }
    int master = -1, held = -1; /* held keeps the pair up between panels */
    char slave[128];
    if (openRawPty(&master, &held, slave, sizeof slave, 0) != 0) {
        perror("paced_board: pseudo-terminal");
        return 1;
    }
    unlink(argv[1]);
    if (symlink(slave, argv[1]) != 0) {
        perror("paced_board: link");
        return 1;
    }
    const long long period = 1000000000LL / rate;
    const long long start = now_ns();
    long long next = start + period;
    unsigned char value = 0;
    char sink[256];
    while (now_ns() - start < (long long)(seconds * 1e9)) {
        const long long wait = next - now_ns();
        struct pollfd p = {master, POLLIN, 0};
        struct timespec t = {0, 0};
        if (wait > 0) {
            t.tv_sec = wait / 1000000000LL;
            t.tv_nsec = wait % 1000000000LL;
        }
        if (ppoll(&p, 1, &t, NULL) > 0 && (p.revents & POLLIN))
            (void)read(master, sink, sizeof sink);
        if (now_ns() >= next) {
            if (write(master, &value, 1) != 1 && errno != EAGAIN)
                break;
            ++value;
            next += period;
        }
    }
    unlink(argv[1]);
    return 0;
}
