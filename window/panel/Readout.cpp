// The AN0 readout: every byte the board sends is shown in TextIn as a number.
#include "MSComm.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "ReadingText.h"
#include "ReadoutBox.h"

// One byte per receive notification; the serial control raises the next for bytes still waiting.
// Each byte's reading is given to TextIn, in order; the box sets its text only when somebody may
// look, about once a repaint (see ReadoutBox). Other event codes take no byte; the device gone ends
// the run's events. A receive notification that finds nothing waiting changes nothing.
void MainFrm::MSComm1_OnComm()
{
    if (MSComm1->commEvent() != MSComm::ReceiveEvent) {
        if (MSComm1->commEvent() == MSComm::DeviceGoneEvent)
            events_->end(QStringLiteral("device gone"));
        return;
    }
    const QByteArray in = MSComm1->input();
    if (in.isEmpty())
        return;
    const quint8 byte = quint8(in.at(0));
    TextIn->showReading(readingText(byte));
    events_->byteReceived(byte);
}
