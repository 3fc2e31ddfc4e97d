#pragma once

#include <QtGlobal>

// A time in nanoseconds cut to the whole microsecond that the recording's rows, the trend's CSV
// and the trend's history keep: truncated, and a time before 0 as 0.
constexpr qint64 wholeMicrosecondNs(qint64 ns)
{
    return ns < 0 ? 0 : ns / 1000 * 1000;
}

// The longest text putMilliseconds writes.
constexpr int MostMillisecondsChars = 24;

// A time in nanoseconds as milliseconds with three decimals, of its whole microsecond
// (wholeMicrosecondNs: "12.345"; before 0 is "0.000"), as the recording's rows and the trend's
// CSV give it. Writes it at out (room for MostMillisecondsChars) and returns the characters written.
int putMilliseconds(char *out, qint64 ns);
