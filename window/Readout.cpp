// The AN0 readout: every byte the board sends is shown in TextIn as a number.
#include "MSComm.h"
#include "MainFrm.h"
#include "ReadingText.h"
#include "ReadoutBox.h"

// One byte per receive notification; the serial control raises the next for bytes still waiting.
// Other event codes take no byte. A receive notification that finds nothing waiting changes nothing.
void MainFrm::MSComm1_OnComm()
{
    if (MSComm1->commEvent() != MSComm::ReceiveEvent)
        return;
    const QByteArray in = MSComm1->input();
    if (in.isEmpty())
        return;
    TextIn->showReading(readingText(quint8(in.at(0))));
}
