#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the board's window goes so that it stands beside the panel, not under it. The panel
// centres its frame on the screen; the board goes to its right, its top level with the panel's,
// where the screen has room, else below it, else to the screen's top-left corner. Sizes are of
// the framed windows (both have the same frame); the gap is the space between the two frames.
QPoint besidePanel(const QRect &screen, const QSize &panel, const QSize &board, int gap);
