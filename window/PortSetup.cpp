// Port set-up and release: the Load and Unload handlers of the window.
#include "MainFrm.h"
#include "MSComm.h"
#include "PanelEvents.h"

// Port 1 at 9600 baud, no parity, 8 data bits, 1 stop bit; a notification for every received byte
// and one byte per read. The settings go in before the port opens; the run's clock starts once it is open.
void MainFrm::Form_Load()
{
    MSComm1->setCommPort(1);
    MSComm1->setSettings(QStringLiteral("9600,N,8,1"));
    MSComm1->setRThreshold(1);
    MSComm1->setInputLen(1);
    MSComm1->setPortOpen(true);
    events_->portOpened();
}

// Closes the port; the window always closes, so cancel stays as it came.
void MainFrm::Form_Unload(bool &cancel)
{
    Q_UNUSED(cancel);
    MSComm1->setPortOpen(false);
}
