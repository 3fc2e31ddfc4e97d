#pragma once

#include "SerialDevices.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The error box of a port that cannot be used: the report, and a choice of the serial devices
// present (or a device typed in). The chooser starts with the device chosen last time the box
// was up, if any, so a typo can be mended rather than typed again; a note, when given, says
// beneath the chooser why the choice will not be remembered. Runs modally; returns the chosen
// device, or nothing when the box is closed without a choice.
std::optional<QByteArray> askForPort(const QString &report, const QList<SerialDevice> &devices,
                                     const QByteArray &chosenBefore, const QString &note);
