#include "TrendShapes.h"

#include <algorithm>

namespace {

// Whether readings in the columns at x and at laterX are joined by a line.
bool joined(const TrendColumns &columns, int x, int laterX)
{
    return qint64(laterX - x) * columns.spanNs() <= std::max<qint64>(TrendJoinNs, 2 * columns.spanNs() / columns.width()) * columns.width();
}

qint64 columnAt(const TrendLayout &layout, const TrendStretch &stretch, int x)
{
    return stretch.leftColumn + (x - layout.an0.left());
}

// A level as a step line: a horizontal run while it stays the same from column to column, a
// vertical line in a column where it changed.
class Steps
{
public:
    Steps(QList<QLine> &lines, const QRect &area) : lines_(lines), area_(area) {}

    void add(int x, quint8 low, quint8 high)
    {
        const int yLow = TrendLayout::yOf(area_, low), yHigh = TrendLayout::yOf(area_, high);
        if (yLow == yHigh && from_ >= 0 && y_ == yLow)
            return; // the run goes on
        end(x - 1);
        if (yLow == yHigh) {
            from_ = x;
            y_ = yLow;
        } else {
            lines_.append(QLine(x, yLow, x, yHigh));
        }
    }

    // The run so far ends at column x.
    void end(int x)
    {
        if (from_ >= 0)
            lines_.append(QLine(from_, y_, x, y_));
        from_ = -1;
    }

private:
    QList<QLine> &lines_;
    const QRect &area_;
    int from_ = -1, y_ = 0;
};

} // namespace

TrendShapes trendShapes(const TrendColumns &columns, const TrendLayout &layout, const TrendStretch &stretch, const TrendCarry &before)
{
    TrendShapes shapes;
    const QRect &an0 = layout.an0;
    const int fromX = std::max(stretch.fromX, an0.left()), toX = std::min(stretch.toX, an0.right());

    // AN0: each column's span, joined from the reading before when it is near enough.
    int lastX = before.readingX, lastY = TrendLayout::yOf(an0, before.reading);
    for (int x = fromX; x <= toX; ++x) {
        const TrendColumn *c = columns.at(columnAt(layout, stretch, x));
        if (!c || c->count == 0)
            continue;
        if (lastX >= 0 && joined(columns, lastX, x))
            shapes.an0.append(QLine(lastX, lastY, x, TrendLayout::yOf(an0, c->first)));
        shapes.an0.append(QLine(x, TrendLayout::yOf(an0, c->max), x, TrendLayout::yOf(an0, c->min)));
        lastX = x;
        lastY = TrendLayout::yOf(an0, c->last);
    }
    // The line on to the next reading after the stretch crosses its last columns.
    for (int x = toX + 1; lastX >= 0 && x <= an0.right() && joined(columns, lastX, x); ++x) {
        if (const TrendColumn *c = columns.at(columnAt(layout, stretch, x)); c && c->count > 0) {
            shapes.an0.append(QLine(lastX, lastY, x, TrendLayout::yOf(an0, c->first)));
            break;
        }
    }

    // The controls, from the first frame on: a column without events keeps the state before it.
    TrendControls state = before.controls;
    Steps level1(shapes.level1, layout.levels), level2(shapes.level2, layout.levels);
    std::array<int, 7> litFrom;
    litFrom.fill(-1);
    const auto light = [&](int led, int from, int to) {
        shapes.lit.append(QRect(QPoint(from, layout.lanes[led].top()), QPoint(to, layout.lanes[led].bottom())));
    };
    int lastControlX = -1;
    for (int x = fromX; x <= toX; ++x) {
        const qint64 k = columnAt(layout, stretch, x);
        if (k < 0 || stretch.controlsFrom < 0 || k < stretch.controlsFrom)
            continue;
        const TrendColumn *c = columns.at(k);
        level1.add(x, c ? c->level1Min : state.level1, c ? c->level1Max : state.level1);
        level2.add(x, c ? c->level2Min : state.level2, c ? c->level2Max : state.level2);
        const quint8 lit = c ? c->ledsOn : state.leds;
        if (c)
            state = c->end;
        for (int led = 0; led < 7; ++led) {
            const bool on = lit & (1 << led);
            if (on && litFrom[led] < 0)
                litFrom[led] = x;
            if (!on && litFrom[led] >= 0) {
                light(led, litFrom[led], x - 1);
                litFrom[led] = -1;
            }
        }
        lastControlX = x;
    }
    if (lastControlX >= 0) {
        level1.end(lastControlX);
        level2.end(lastControlX);
        for (int led = 0; led < 7; ++led)
            if (litFrom[led] >= 0)
                light(led, litFrom[led], lastControlX);
    }
    return shapes;
}

TrendCarry trendCarry(const TrendColumns &columns, const TrendHistory &history, const TrendLayout &layout, const TrendStretch &stretch)
{
    TrendCarry carry;
    const QRect &an0 = layout.an0;
    const int fromX = std::max(stretch.fromX, an0.left());
    carry.controls = history.controlsAt(columns.startOf(std::max<qint64>(columnAt(layout, stretch, fromX), 0)) - 1);
    // A reading farther back than the join reaches is joined to nothing in the stretch.
    for (int x = fromX - 1; x >= an0.left() && joined(columns, x, fromX); --x) {
        if (const TrendColumn *c = columns.at(columnAt(layout, stretch, x)); c && c->count > 0) {
            carry.readingX = x;
            carry.reading = c->last;
            break;
        }
    }
    return carry;
}
