#pragma once

#include <QtGlobal>

// The longest text putMilliseconds writes.
constexpr int MostMillisecondsChars = 24;

// A time in nanoseconds as milliseconds with three decimals, truncated ("12.345"; before 0 is
// "0.000"), as the recording's rows and the trend's CSV give it. Writes it at out (room for
// MostMillisecondsChars) and returns the characters written.
int putMilliseconds(char *out, qint64 ns);
