#include "ProcessEnd.h"

#include "MSComm.h"
#include "Platform.h"

void endProcess(int status)
{
    MSComm::releaseAllHeld();
    Platform::endProcessNow(status);
}

void endProcessClosingPorts(int status)
{
    MSComm::closeAllOpen();
    endProcess(status);
}
