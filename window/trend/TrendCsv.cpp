#include "TrendCsv.h"

#include <cstdio>

TrendCsv trendCsv(const TrendHistory &history, qint64 fromNs, qint64 toNs)
{
    TrendCsv csv;
    csv.text = "time_ms,an0\n";
    qsizetype i = history.firstReadingFrom(fromNs);
    csv.whole = !(history.lostReadings() && i == 0 && (history.readingCount() == 0 || history.reading(0).tNs > fromNs));
    csv.text.reserve(csv.text.size() + (history.readingCount() - i) * 16);
    for (; i < history.readingCount(); ++i) {
        const TrendReading r = history.reading(i);
        if (r.tNs > toNs)
            break;
        const qint64 us = r.tNs / 1000;
        char line[48];
        const int n = std::snprintf(line, sizeof line, "%lld.%03lld,%u\n", static_cast<long long>(us / 1000),
                                    static_cast<long long>(us % 1000), unsigned(r.value));
        csv.text.append(line, n);
        ++csv.readings;
    }
    return csv;
}
