#pragma once

#include "TrendHistory.h"

#include <QByteArray>

struct TrendCsv
{
    QByteArray text;
    qsizetype readings = 0;
    // False when the history no longer holds the earliest readings of the span: it made room for
    // newer ones while the view stood still.
    bool whole = true;
};

// The readings from fromNs to toNs (both included) as CSV: a header line "time_ms,an0", then one
// line per reading, its time since the port opened in milliseconds to the microsecond and its
// value, as in "1041.667,12". Lines end in "\n".
TrendCsv trendCsv(const TrendHistory &history, qint64 fromNs, qint64 toNs);
