#define _GNU_SOURCE
#include "RawPty.h"

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <string.h>
#include <unistd.h>

int openRawPty(int *master, int *slave, char *name, size_t nameSize, speed_t speed)
{
    struct termios raw;
    memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    if (speed != 0)
        cfsetspeed(&raw, speed);
    char path[128] = {0};
    if (openpty(master, slave, path, &raw, NULL) != 0)
        return -1;
    if (strlen(path) >= nameSize) {
        close(*master);
        close(*slave);
        *master = *slave = -1;
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(name, path, strlen(path) + 1);
    fcntl(*master, F_SETFL, fcntl(*master, F_GETFL) | O_NONBLOCK);
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    fcntl(*slave, F_SETFD, FD_CLOEXEC);
    return 0;
}
