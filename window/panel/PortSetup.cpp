// Port set-up and release: the Load and Unload handlers of the window.
#include "MainFrm.h"
#include "MSComm.h"
#include "PanelEvents.h"
#include "PortSettings.h"

void putPanelSettings(MSComm &comm)
{
    comm.setCommPort(1);
    comm.setSettings(QStringLiteral("9600,N,8,1"));
    comm.setRThreshold(1);
    comm.setInputLen(1);
}

// The settings go in before the port opens; the run's clock starts once it is open.
void MainFrm::Form_Load()
{
    putPanelSettings(*MSComm1);
    MSComm1->setPortOpen(true);
    events_->portOpened();
}

// Closes the port; the window always closes, so cancel stays as it came.
void MainFrm::Form_Unload(bool &cancel)
{
    Q_UNUSED(cancel);
    MSComm1->setPortOpen(false);
}
