/*
 * Ends the process after releasing, or first closing, its serial lines.
 */
#include "ProcessEnd.h"

#include "Platform.h"

void endProcess(int status)
{
    SerialLine::releaseAllHeld();
    Platform::endProcessNow(status);
}

void endProcessClosingPorts(int status)
{
    SerialLine::closeAllOpen();
    endProcess(status);
}
