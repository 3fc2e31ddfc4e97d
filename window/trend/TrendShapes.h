#pragma once

#include "TrendColumns.h"
#include "TrendLayout.h"

#include <QLine>
#include <QList>
#include <QRect>

// Readings closer in time than this are joined by a line; farther apart they stand alone (on the
// longest spans, readings in neighbouring columns are joined all the same).
inline constexpr qint64 TrendJoinNs = 250'000'000;

// A stretch of the plot's pixel columns, and which columns of time they show.
struct TrendStretch
{
    qint64 leftColumn = 0;   // the column of time at the areas' left edge
    int fromX = 0, toX = -1; // the stretch, both ends included, within the areas
    qint64 controlsFrom = -1; // the first column of time with the controls known (the first frame's); -1: none yet
};

// What the columns before a stretch hand on to it: the reading that the AN0 line joins on from,
// and the controls in force.
struct TrendCarry
{
    int readingX = -1;      // the column of the last reading before the stretch that a line may join on from; -1: none
    quint8 reading = 0;     // the last reading in that column
    TrendControls controls; // in force as the stretch begins
};

// What draws a stretch: AN0 as each column's span from its lowest to its highest reading, joined
// to the reading before; both levels as steps; the LED lanes' rectangles lit where an LED was on.
// Every shape that touches the stretch's columns, whole, so that the stretch drawn alone, clipped
// to its columns, is what drawing every column would put there.
struct TrendShapes
{
    QList<QLine> an0, level1, level2;
    QList<QRect> lit;
};

TrendShapes trendShapes(const TrendColumns &columns, const TrendLayout &layout, const TrendStretch &stretch, const TrendCarry &before);

// What a stretch begins with, as drawing every column from the areas' left edge would hand on to
// it: the last reading on view before it, if near enough to be joined, and the controls of the
// history at its first moment.
TrendCarry trendCarry(const TrendColumns &columns, const TrendHistory &history, const TrendLayout &layout, const TrendStretch &stretch);
