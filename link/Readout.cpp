// The AN0 readout: every byte the board sends is shown in TextIn as a number.
#include "MSComm.h"
#include "MainFrm.h"
#include "SignPaddedDecimal.h"

#include <QLineEdit>

#include <array>

namespace {

// The texts of the 256 readings, made once: a byte's text is then shared, not built, at up to 960
// bytes a second.
const QString &readingText(quint8 byte)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> all;
        for (int value = 0; value < 256; ++value)
            all[value] = signPaddedDecimal(value);
        return all;
    }();
    return texts[byte];
}

} // namespace

// One byte per receive notification; the serial control raises the next for bytes still waiting.
// Other event codes take no byte. A receive notification that finds nothing waiting changes nothing.
void MainFrm::MSComm1_OnComm()
{
    if (MSComm1->commEvent() != MSComm::ReceiveEvent)
        return;
    const QByteArray in = MSComm1->input();
    if (in.isEmpty())
        return;
    TextIn->setText(readingText(quint8(in.at(0))));
}
