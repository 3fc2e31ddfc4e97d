#pragma once

#include <QRect>

// Positions and sizes in twips (1/1440 inch) become logical pixels at 15 twips a pixel, the
// 96 dots-per-inch measure; Qt then scales logical pixels by the screen's device-pixel ratio.
// Each edge is rounded to the nearest pixel (halves up), so two controls that touch in twips
// touch in pixels too and none grows or shrinks by more than half a pixel at either edge.
constexpr int twipsToPixels(int twips)
{
    return (twips * 2 + 15) / 30;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    const int x = twipsToPixels(left);
    const int y = twipsToPixels(top);
    return QRect(x, y, twipsToPixels(left + width) - x, twipsToPixels(top + height) - y);
}
