/*
 * Works out a place in three steps: it measures the free area on each candidate side, picks a
 * side, then positions the client rectangle there. Areas are measured for the window with its
 * frame, while sizes are compared and the result given without it, so the frame's margins come off
 * each area first. Nothing is kept between calls.
 */
#include "TrendPlacement.h"

#include <algorithm>

QRect besidePanelFrame(const QRect &screen, const QRect &panelFrame, QSize wanted, const QMargins &frame, int gap,
                       const QList<PanelSide> &sides)
{
    const QRect p = panelFrame;
    // The free area on a side of the panel, as frames may take it.
    const auto areaOn = [&](PanelSide s) {
        switch (s) {
        // QRect's right() is the last column inside, hence the 1: with right() 499 and a gap of 8
        // the area starts at 508, leaving columns 500 to 507 free.
        case PanelSide::Right:
            return QRect(QPoint(p.right() + 1 + gap, screen.top()), screen.bottomRight());
        case PanelSide::Below:
            return QRect(QPoint(screen.left(), p.bottom() + 1 + gap), screen.bottomRight());
        case PanelSide::Left:
            return QRect(screen.topLeft(), QPoint(p.left() - 1 - gap, screen.bottom()));
        case PanelSide::Above:
            break;
        }
        return QRect(screen.topLeft(), QPoint(screen.right(), p.top() - 1 - gap));
    };
    // A panel close to the screen's edge gives an inverted area, which counts as no room.
    const auto clientRoom = [&](const QRect &area) { return area.isValid() ? area.marginsRemoved(frame).size() : QSize(0, 0); };

    const QList<PanelSide> order = sides.isEmpty() ? BesidePanel : sides;
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < order.size() && chosen < 0; ++i) {
        const QSize room = clientRoom(areaOn(order[i]));
        if (room.width() >= wanted.width() && room.height() >= wanted.height())
            chosen = i;
    }
    if (chosen < 0) { // no side takes it whole: the one that keeps the most of it
        // Starting below zero makes the first side win even when none has room, so chosen is a
        // valid index afterwards; a tie keeps the earlier side.
        qint64 best = -1;
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QSize fit = wanted.boundedTo(clientRoom(areaOn(order[i]))).expandedTo(QSize(0, 0));
            if (qint64(fit.width()) * fit.height() > best) {
                best = qint64(fit.width()) * fit.height();
                chosen = i;
            }
        }
        wanted = wanted.boundedTo(clientRoom(areaOn(order[chosen]))).expandedTo(QSize(1, 1));
    }

    const PanelSide on = order[chosen];
    const QRect area = areaOn(on).marginsRemoved(frame);
    const bool side = on == PanelSide::Right || on == PanelSide::Left;
    const int centreX = p.center().x() - wanted.width() / 2;
    const int centreY = p.center().y() - wanted.height() / 2;
    QPoint at;
    // The inner std::max keeps std::clamp's upper bound from falling below its lower one when the
    // area is smaller than the window. With rows 30 to 1049 and a height of 300, a centred top of
    // 900 becomes 750.
    if (side)
        at = {on == PanelSide::Right ? area.left() : area.right() + 1 - wanted.width(),
              std::clamp(centreY, area.top(), std::max(area.top(), area.bottom() + 1 - wanted.height()))};
    else
        at = {std::clamp(centreX, area.left(), std::max(area.left(), area.right() + 1 - wanted.width())),
              on == PanelSide::Below ? area.top() : area.bottom() + 1 - wanted.height()};
    return QRect(at, wanted);
}
