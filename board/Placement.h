#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the board's window goes so that it stands beside the panel, not under it. The panel
// centres itself on the screen; the board goes to its right where the screen has room, else
// below it, else to the screen's top-left corner. Sizes are client areas; the
// gap leaves room for the window frames between the two.
QPoint besidePanel(const QRect &screen, const QSize &panel, const QSize &board, int gap);

// The panel's client area, in pixels.
inline constexpr QSize PanelClientSize{544, 77};
