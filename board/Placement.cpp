#include "Placement.h"

#include <algorithm>

QPoint besidePanel(const QRect &screen, const QSize &panel, const QSize &board, int gap)
{
    QRect p(QPoint(0, 0), panel);
    p.moveCenter(screen.center());
    // Beside the panel the board's top is level with the panel's, sliding up only as far as it
    // must to stay on the screen; below it, centred horizontally.
    const int besideY = std::clamp(p.top(), screen.top(), screen.bottom() + 1 - board.height());
    const int middleX = p.center().x() - board.width() / 2;
    // With the panel in the middle, the right has room exactly when the left has, and below exactly
    // when above has: two candidates are enough.
    for (const QPoint place : {QPoint(p.right() + 1 + gap, besideY), QPoint(middleX, p.bottom() + 1 + gap)}) {
        if (screen.contains(QRect(place, board)))
            return place;
    }
    return screen.topLeft();
}
