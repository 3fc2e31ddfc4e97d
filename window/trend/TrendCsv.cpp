/*
 * Writes a span's readings as CSV, from the first at or after its start until one is later than
 * its end.
 */
#include "TrendCsv.h"

#include "Milliseconds.h"

#include <cstdio>

TrendCsv trendCsv(const TrendHistory &history, qint64 fromNs, qint64 toNs)
{
    TrendCsv csv;
    csv.text = "time_ms,an0\n";
    qsizetype i = history.firstReadingFrom(fromNs);
    // Readings can be missing only if old ones were dropped and none held is as early as fromNs.
    csv.whole = !(history.lostReadings() && i == 0 && (history.readingCount() == 0 || history.reading(0).tNs > fromNs));
    csv.text.reserve(csv.text.size() + (history.readingCount() - i) * 16);
    for (; i < history.readingCount(); ++i) {
        const TrendReading r = history.reading(i);
        if (r.tNs > toNs)
            break;
        char line[MostMillisecondsChars + 8];
        int n = putMilliseconds(line, r.tNs);
        n += std::snprintf(line + n, sizeof line - size_t(n), ",%u\n", unsigned(r.value));
        csv.text.append(line, n);
        ++csv.readings;
    }
    return csv;
}
