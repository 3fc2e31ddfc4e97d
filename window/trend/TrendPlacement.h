#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where the trend window goes so that it stands beside the panel and never covers it: to the
// panel's right where the screen has room for it, else below it (the virtual board's rule), else
// to its left, else above it; where none of these has room for the whole window, it shrinks to
// fit the largest of them. Beside the panel it is centred on it vertically, below or above it
// horizontally, sliding along the panel's edge to stay on the screen.
//   screen: the screen's available area; panelFrame: the panel's frame on it;
//   wanted: the trend's client size; frame: the window frame's margins around a client area.
// Returns the trend's client rectangle.
QRect besidePanelFrame(const QRect &screen, const QRect &panelFrame, QSize wanted, const QMargins &frame, int gap);
