/*
 * Ends the process through _exit, which leaves stdio buffers unwritten, so both streams are
 * flushed first.
 */
#include "ProcessEnd.h"

#include "MSComm.h"

#include <cstdio>
#include <unistd.h>

void endProcess(int status)
{
    MSComm::releaseAllHeld();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void endProcessClosingPorts(int status)
{
    MSComm::closeAllOpen();
    endProcess(status);
}
