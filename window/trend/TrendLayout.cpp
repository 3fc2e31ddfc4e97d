/*
 * Stacks the AN0 plot, the levels, seven LED lanes and the time axis from top to bottom, with one
 * left edge and width, so that an x means the same time in each. Lanes, axis and gaps take their
 * heights from the font first; the two plots share the rest.
 */
#include "TrendLayout.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// A grid step per span, in milliseconds, and the labels' decimals.
struct AxisStep
{
    qint64 ms;
    int decimals;
};
// Entry i goes with TrendSpans[i]: grid() looks up both by the same index.
constexpr std::array<AxisStep, 4> AxisSteps{{{200, 1}, {2000, 0}, {10000, 0}, {120000, 0}}};

} // namespace

TrendLayout TrendLayout::of(QSize size, const QFont &font)
{
    TrendLayout l;
    const QFontMetrics fm(font);
    QFont small = font;
    l.laneFontPx = std::clamp(fm.height() * 2 / 3, 7, 12);
    small.setPixelSize(l.laneFontPx);
    const QFontMetrics sfm(small);
    const int left = std::max(fm.horizontalAdvance(QStringLiteral("255")), sfm.horizontalAdvance(QStringLiteral("LED7"))) + 10;
    const int right = fm.horizontalAdvance(QStringLiteral("0 s")) / 2 + 4;
    const int top = fm.height() / 2 + 2;
    const int axisH = fm.height() + 6;
    const int laneH = l.laneFontPx + 2;
    const int lanesH = 7 * laneH;
    const int gap = std::max(4, fm.height() / 3);
    const int w = std::max(size.width() - left - right, 1);
    // The lower limit keeps the plots drawable in a tiny window, where the layout then runs past
    // the bottom edge.
    const int rest = std::max(size.height() - top - axisH - lanesH - 2 * gap, 20);
    const int levelsH = std::max(rest / 4, 14);
    const int an0H = std::max(rest - levelsH, 10);
    l.an0 = QRect(left, top, w, an0H);
    l.levels = QRect(left, l.an0.bottom() + 1 + gap, w, levelsH);
    for (int i = 0; i < 7; ++i)
        l.lanes[i] = QRect(left, l.levels.bottom() + 1 + gap + i * laneH, w, laneH - 1);
    l.axis = QRect(left, l.lanes[6].bottom() + 2, w, axisH);
    return l;
}

int TrendLayout::yOf(const QRect &area, int value)
{
    // Adding 127 rounds to the nearest row: at a height of 101, value 255 lies 100 rows above the
    // bottom and 128 lies 50.
    return area.bottom() - (value * (area.height() - 1) + 127) / 255;
}

QRect TrendLayout::moving() const
{
    return QRect(QPoint(an0.left(), an0.top()), QPoint(an0.right(), lanes[6].bottom()));
}

std::vector<TrendGridLine> TrendLayout::grid(int span) const
{
    const AxisStep step = AxisSteps[std::size_t(span)];
    const qint64 spanMs = TrendSpans[std::size_t(span)].ns / 1'000'000;
    const int w = an0.width();
    std::vector<TrendGridLine> lines;
    for (qint64 back = 0; back <= spanMs; back += step.ms) {
        const int x = an0.right() - int((back * w + spanMs / 2) / spanMs);
        // The mark at the full span falls on left - 1, because right() is left + w - 1; the one
        // pixel of slack keeps it.
        if (x < an0.left() - 1)
            break;
        lines.push_back({x, back == 0 ? QStringLiteral("0 s") : QStringLiteral("-%1 s").arg(double(back) / 1000.0, 0, 'f', step.decimals)});
    }
    return lines;
}
