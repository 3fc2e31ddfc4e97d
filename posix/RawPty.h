#ifndef DEMOPANEL_RAWPTY_H
#define DEMOPANEL_RAWPTY_H

/* A pseudo-terminal pair that stands in for a board's serial line: the virtual board, the tests'
 * board, the emulated board and the benchmarks' boards all open theirs here. Both sides are raw
 * from the start, so the line discipline changes no byte; the master side does not block; neither
 * side is inherited by a program started later (close-on-exec). Plain C, so the C benchmarks use
 * it too. */
#include <stddef.h>
#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the pair. speed is the line speed the slave starts with (B9600), or 0 to leave the one a
 * zeroed line has. The slave's path goes to name (nameSize bytes, NUL-terminated). Returns 0, or
 * -1 with errno set and nothing left open. */
int openRawPty(int *master, int *slave, char *name, size_t nameSize, speed_t speed);

#ifdef __cplusplus
}
#endif

#endif
