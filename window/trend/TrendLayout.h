#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

// The spans the trend offers, shortest first.
struct TrendSpan
{
    qint64 ns;
    const char *name;
};
inline constexpr std::array<TrendSpan, 4> TrendSpans{{{1'000'000'000LL, "1 s"},
                                                      {10'000'000'000LL, "10 s"},
                                                      {60'000'000'000LL, "60 s"},
                                                      {600'000'000'000LL, "10 min"}}};

// A line of the time grid: its column and what the axis says under it.
struct TrendGridLine
{
    int x;
    QString label;
};

// Where the plot draws, in its pixels, made from its size and font: the area of the AN0 readings
// (0 at its bottom row, 255 at its top row), the levels' area and the seven LED lanes beneath it,
// all as wide as one another, and the time axis under them.
struct TrendLayout
{
    QRect an0, levels, axis;
    std::array<QRect, 7> lanes{};
    int laneFontPx = 8; // the pixel size of the lanes' and levels' names

    static TrendLayout of(QSize size, const QFont &font);

    // The row of a value from 0 to 255 in an area.
    static int yOf(const QRect &area, int value);

    // What time moves: the areas and what lies between them, from AN0's top row to the last
    // lane's bottom row, the columns of the areas only.
    QRect moving() const;

    // The time grid of a span (an index into TrendSpans): a line every step, counted back from
    // the right edge, which is now; the rightmost first.
    std::vector<TrendGridLine> grid(int span) const;
};
