/* What both floors (floor_io.c, qt_floor.cpp) do alike on the line; plain C, for both languages. */
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Opens the device raw at 9600 baud, 8 data bits, no parity, 1 stop bit, reads returning what
 * waits at once; -1 with errno when it cannot be opened or is not a terminal. */
static inline int floor_open_line(const char *path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios t;
    int ok = tcgetattr(fd, &t) == 0; /* not a terminal: refused */
    if (ok) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ok = tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (!ok) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

/* Writes to standard output the CLOCK_MONOTONIC time of a read in milliseconds (a double), once
 * for each of its n bytes: the bench's measure of when each byte was read. */
static inline void floor_stamp(ssize_t n)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms = (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
    for (ssize_t i = 0; i < n; ++i)
        if (write(STDOUT_FILENO, &ms, sizeof ms) != (ssize_t)sizeof ms)
            return;
}
