// The send cycle: one output frame to the board on every tick of Timer1.
#include "LevelBar.h"
#include "MSComm.h"
#include "MainFrm.h"
#include "OutputFrame.h"
#include "PanelEvents.h"

#include <QCheckBox>

// Samples the seven LED boxes and both bars (the bars' own values, not their echo boxes) and puts
// the whole frame to the port in one put, then tells the run's events. Nothing carries over from one tick to the next.
void MainFrm::Timer1_Timer()
{
    std::array<bool, 7> ticked{};
    for (std::size_t i = 0; i < ticked.size(); ++i)
        ticked[i] = Check1[i]->isChecked();
    const OutputFrame frame = OutputFrame::fromControls(ticked, HScroll1->value(), HScroll2->value());
    // The put copies whatever it keeps, so the frame's bytes need no copy of their own to go out.
    const std::array<char, 4> raw = frame.raw();
    MSComm1->setOutput(QByteArray::fromRawData(raw.data(), qsizetype(raw.size())));
    events_->frameSent(frame); // only a frame the port took
}
