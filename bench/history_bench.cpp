// The trend's history at its cap: what it takes a reading in the patterns the line gives, and what
// reading it back costs (the plot's columns made again for a span of ten minutes, the CSV, finding
// a time), beside a reference in the same run: the same columns made from a plain array of the
// same readings, which is what making them costs with nothing to decode.
//
//   history_bench [--rounds N] [--replay RECORDING.csv]
//
// --replay also fills a history with the AN0 readings of a recording (demopanel --record), at the
// times the recording gives them (whole microseconds, as the history keeps them), and prints what
// it takes: the bytes of a run that the bench's own patterns only imitate.
#include "BenchUtil.h"
#include "Figures.h"
#include "TrendColumns.h"
#include "TrendCsv.h"
#include "TrendHistory.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <limits>
#include <memory>

using namespace bench;

namespace {

constexpr qint64 ByteNs = 1'041'667; // a byte's time on the line at 9600 baud
constexpr qsizetype Readings = TrendHistory::TenMinutesOfReadings;

// The times of n readings: a read every periodNs, up to jitterNs late, bringing perRead bytes,
// each byte's handler taking up to handlerNs.
std::vector<qint64> readTimes(qsizetype n, qint64 periodNs, quint32 jitterNs, int perRead, quint32 handlerNs)
{
    QRandomGenerator random(7);
    std::vector<qint64> times;
    times.reserve(std::size_t(n));
    for (qint64 read = 0; qsizetype(times.size()) < n; ++read) {
        qint64 t = 5'000'000 + read * periodNs + (jitterNs ? random.bounded(jitterNs) : 0);
        if (!times.empty())
            t = std::max(t, times.back());
        for (int k = 0; k < perRead && qsizetype(times.size()) < n; ++k) {
            times.push_back(t);
            t += handlerNs ? random.bounded(handlerNs) : 0;
        }
    }
    return times;
}

// A history of the given times, with a change of the controls every 100 ms (a level dragged) or none.
std::unique_ptr<TrendHistory> historyOf(const std::vector<qint64> &times, bool changes)
{
    auto h = std::make_unique<TrendHistory>();
    qint64 nextChange = changes ? 0 : std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i < times.size(); ++i) {
        for (; nextChange <= times[i]; nextChange += 100'000'000)
            h->add({nextChange, PanelEvent::Kind::Level1, quint8(nextChange / 100'000'000)});
        h->add({times[i], PanelEvent::Kind::An0, quint8(i * 7)});
    }
    return h;
}

// The bytes a reading takes in a history of these times and no changes.
double bytesPerReading(const std::vector<qint64> &times)
{
    const std::unique_ptr<TrendHistory> h = historyOf(times, false);
    return double(h->bytes()) / double(std::max<qsizetype>(h->readingCount(), 1));
}

std::vector<qint64> recordedTimes(const char *path)
{
    std::vector<qint64> times;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "history_bench: %s: %s\n", path, qPrintable(f.errorString()));
        return times;
    }
    while (!f.atEnd()) {
        const QList<QByteArray> row = f.readLine().trimmed().split(',');
        if (row.size() == 3 && row[1] == "an0") {
            const QList<QByteArray> ms = row[0].split('.');
            if (ms.size() == 2)
                times.push_back((ms[0].toLongLong() * 1000 + ms[1].toLongLong()) * 1000);
        }
    }
    return times;
}

template <typename F>
double medianMs(int rounds, F f)
{
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const double t = nowMs();
        f();
        ms.push_back(nowMs() - t);
    }
    return percentile(ms, 50);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 15;
    const char *replay = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--replay"))
            replay = argv[i + 1];
    }
    Figures f("history");

    // What a reading takes, ten minutes of each pattern.
    struct Pattern
    {
        const char *key, *label;
        std::vector<qint64> times;
    };
    const Pattern patterns[] = {
        {"bytes_read_window", "bytes a reading: 960/s read every 5 ms (the serial control's read window)", readTimes(Readings, 5 * ByteNs, 300'000, 5, 3'000)},
        {"bytes_one_a_read", "bytes a reading: 960/s a byte a read, up to 60 us late", readTimes(Readings, ByteNs, 60'000, 1, 0)},
        {"bytes_one_a_read_late", "bytes a reading: 960/s a byte a read, up to 400 us late", readTimes(Readings, ByteNs, 400'000, 1, 0)},
        {"bytes_eight_a_read", "bytes a reading: 960/s 8 bytes a read", readTimes(Readings, 8 * ByteNs, 300'000, 8, 3'000)},
        {"bytes_bursts", "bytes a reading: 32 times the line's rate, 160 bytes a read", readTimes(Readings, 5'000'000, 300'000, 160, 3'000)},
    };
    for (const Pattern &p : patterns)
        f.number(p.key, p.label, bytesPerReading(p.times), 3, "bytes");
    if (replay) {
        const std::unique_ptr<TrendHistory> h = historyOf(recordedTimes(replay), false);
        f.count("replay_readings", "replay: readings held", long(h->readingCount()));
        f.count("replay_history_bytes", "replay: the history's bytes", long(h->bytes()), "bytes");
        f.number("replay_bytes", "replay: bytes a reading", double(h->bytes()) / double(std::max<qsizetype>(h->readingCount(), 1)), 3, "bytes");
    }

    // Reading it back: the history of the serial control's pattern, full.
    const std::vector<qint64> &times = patterns[0].times;
    const std::unique_ptr<TrendHistory> h = historyOf(times, true);
    const qint64 endNs = times.back();
    f.count("history_bytes", "history: bytes, full", long(h->bytes()), "bytes");
    std::vector<TrendReading> flat;
    for (qsizetype i = 0; i < h->readingCount(); ++i)
        flat.push_back(h->reading(i));

    constexpr qint64 TenMinutesNs = 600'000'000'000;
    constexpr int Width = 1920;
    const double rebuildMs = medianMs(rounds, [&] {
        TrendColumns c(TenMinutesNs, Width);
        c.rebuild(*h, endNs);
    });
    const double flatMs = medianMs(rounds, [&] {
        TrendColumns c(TenMinutesNs, Width);
        for (const TrendReading &r : flat)
            c.addReading(r.tNs, r.value);
    });
    f.number("rebuild_ms", "columns made again, 10 min at 1920 px", rebuildMs, 2, "ms");
    f.number("rebuild_flat_ms", "reference: the same columns from a plain array", flatMs, 2, "ms");
    f.number("rebuild_over_flat", "columns made again, over the reference", rebuildMs / flatMs, 2, "x");

    qsizetype written = 0;
    const double csvMs = medianMs(std::max(1, rounds / 3), [&] { written += trendCsv(*h, 0, endNs).readings; });
    f.number("csv_ms", "CSV of every reading", csvMs, 1, "ms");
    f.number("csv_over_flat", "CSV of every reading, over the reference", csvMs / flatMs, 2, "x");

    QRandomGenerator random(3);
    constexpr int Finds = 100'000;
    qsizetype found = 0;
    const double findMs = medianMs(rounds, [&] {
        for (int i = 0; i < Finds; ++i)
            found += h->firstReadingFrom(qint64(random.bounded(quint64(endNs))));
    });
    f.number("find_ns", "firstReadingFrom, a random time", findMs * 1e6 / Finds, 0, "ns");

    const double addMs = medianMs(std::max(1, rounds / 3), [&] { historyOf(times, true); });
    f.number("add_ns", "a reading added, filling to the cap (with the changes)", addMs * 1e6 / double(times.size()), 1, "ns");
    f.print("trend history, ten minutes at the line's rate");
    return written > 0 && found > 0 ? 0 : 1;
}
