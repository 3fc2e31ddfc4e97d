#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

// The sides of the panel a window may stand on.
enum class PanelSide { Right, Below, Left, Above };

// The order in which the trend tries them: to the panel's right where the screen has room for it,
// else below it (the virtual board's rule), else to its left, else above it.
inline const QList<PanelSide> BesidePanel{PanelSide::Right, PanelSide::Below, PanelSide::Left, PanelSide::Above};
// Beside the panel and its virtual board, which takes the panel's right or the room below it.
inline const QList<PanelSide> BesidePanelAndBoard{PanelSide::Above, PanelSide::Left};

// Where the trend window goes so that it stands beside the panel and never covers it: on the first
// of the sides, in their order, where the screen has room for the whole window; where none has, it
// shrinks to fit the largest of them. Beside the panel it is centred on it vertically, below or
// above it horizontally, sliding along the panel's edge to stay on the screen.
//   screen: the screen's available area; panelFrame: the panel's frame on it;
//   wanted: the trend's client size; frame: the window frame's margins around a client area.
// Returns the trend's client rectangle.
QRect besidePanelFrame(const QRect &screen, const QRect &panelFrame, QSize wanted, const QMargins &frame, int gap,
                       const QList<PanelSide> &sides = BesidePanel);
