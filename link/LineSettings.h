#pragma once

#include "LineFormat.h"

#include <QString>
#include <optional>

// Parses a Settings text. Accepts what a serial port can do: the standard speeds from 110 to
// 921600 baud, parity N, E, O, M or S (either case), 5 to 8 data bits, 1 or 2 stop bits, and 1.5
// stop bits with 5 data bits (the only width at which a UART sends one and a half). On refusal
// returns nothing and sets *why to the reason.
std::optional<LineSettings> parseLineSettings(const QString &text, QString *why);
