#pragma once

#include "TrendHistory.h"

#include <QtGlobal>
#include <vector>

// What one pixel column of the plot shows: the readings that fell in it (their count, sum,
// minimum, maximum, first and last) and the controls while it lasted (each level's lowest and
// highest, the LEDs that were on at any moment of it, and the state at its end).
struct TrendColumn
{
    qint64 index = -1; // the column's number since the port opened; -1: never used
    quint32 count = 0;
    quint64 sum = 0;
    quint8 min = 0, max = 0, first = 0, last = 0;
    quint8 level1Min = 0, level1Max = 0, level2Min = 0, level2Max = 0, ledsOn = 0;
    TrendControls end;
};

// The readings of a span, in figures.
struct TrendFigures
{
    qint64 count = 0;
    int last = -1; // the newest reading's value; -1 when the span holds none
    int min = 0, max = 0;
    double mean = 0;
    double perSecond = 0;
};

// The plot's columns, kept up to date as the events come, so that a repaint reads one column per
// pixel whatever the span and never goes back over the readings. Time is cut into columns of
// span / width each, counted from the port's opening: column k holds the times t with
// floor(t * width / span) == k. A ring holds the newest `width` columns, which are what the plot
// shows when it ends at the newest one.
class TrendColumns
{
public:
    TrendColumns(qint64 spanNs, int width);

    qint64 spanNs() const { return spanNs_; }
    int width() const { return width_; }

    // The column that holds time tNs, and the first time of column k.
    qint64 columnOf(qint64 tNs) const;
    qint64 startOf(qint64 k) const;

    void addReading(qint64 tNs, quint8 value);
    // The controls are `controls` from tNs on.
    void setControls(qint64 tNs, const TrendControls &controls);

    // Column k if the ring holds it with something in it, else nullptr.
    const TrendColumn *at(qint64 k) const;

    // The figures of the readings in the `width` columns that end with the one holding endNs.
    TrendFigures figures(qint64 endNs) const;

    // Forgets everything, then takes from the history what falls in the `width` columns ending
    // with the one that holds endNs.
    void rebuild(const TrendHistory &history, qint64 endNs);

private:
    TrendColumn &open(qint64 k);

    qint64 spanNs_;
    int width_;
    std::vector<TrendColumn> ring_;
    qint64 newest_ = -1;
    TrendControls controls_;
};
