#pragma once

#include <QColor>
#include <QPalette>

// The plot's colours, from the window's palette: darker lines on a light background, lighter on
// a dark one.
struct TrendColours
{
    QColor an0, level1, level2, ledOn, ledOff, grid, frame, cursor, text;
    static TrendColours of(const QPalette &palette);
};
