#pragma once

#include "SerialDevices.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The error box of a port that cannot be used: the report, and a choice of the serial devices
// present (or a device typed in). Runs modally; returns the chosen device, or nothing when the
// box is closed without a choice.
std::optional<QByteArray> askForPort(const QString &report, const QList<SerialDevice> &devices);
