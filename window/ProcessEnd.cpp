#include "ProcessEnd.h"

#include "PortLock.h"

#include <cstdio>
#include <unistd.h>

void endProcess(int status)
{
    PortLock::releaseAllHeld();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
