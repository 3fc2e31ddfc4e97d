#include "TrendPlacement.h"

#include <algorithm>
#include <array>

QRect besidePanelFrame(const QRect &screen, const QRect &panelFrame, QSize wanted, const QMargins &frame, int gap)
{
    const QRect p = panelFrame;
    // The four free areas beside the panel, as frames may take them.
    const std::array<QRect, 4> areas{
        QRect(QPoint(p.right() + 1 + gap, screen.top()), screen.bottomRight()),
        QRect(QPoint(screen.left(), p.bottom() + 1 + gap), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(p.left() - 1 - gap, screen.bottom())),
        QRect(screen.topLeft(), QPoint(screen.right(), p.top() - 1 - gap)),
    };
    const auto clientRoom = [&](const QRect &area) { return area.isValid() ? area.marginsRemoved(frame).size() : QSize(0, 0); };

    std::size_t chosen = areas.size();
    for (std::size_t i = 0; i < areas.size() && chosen == areas.size(); ++i) {
        const QSize room = clientRoom(areas[i]);
        if (room.width() >= wanted.width() && room.height() >= wanted.height())
            chosen = i;
    }
    if (chosen == areas.size()) { // no area takes it whole: the one that keeps the most of it
        qint64 best = -1;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const QSize fit = wanted.boundedTo(clientRoom(areas[i])).expandedTo(QSize(0, 0));
            if (qint64(fit.width()) * fit.height() > best) {
                best = qint64(fit.width()) * fit.height();
                chosen = i;
            }
        }
        wanted = wanted.boundedTo(clientRoom(areas[chosen])).expandedTo(QSize(1, 1));
    }

    const QRect area = areas[chosen].marginsRemoved(frame);
    const bool side = chosen == 0 || chosen == 2;
    const int centreX = p.center().x() - wanted.width() / 2;
    const int centreY = p.center().y() - wanted.height() / 2;
    QPoint at;
    if (side)
        at = {chosen == 0 ? area.left() : area.right() + 1 - wanted.width(),
              std::clamp(centreY, area.top(), std::max(area.top(), area.bottom() + 1 - wanted.height()))};
    else
        at = {std::clamp(centreX, area.left(), std::max(area.left(), area.right() + 1 - wanted.width())),
              chosen == 1 ? area.top() : area.bottom() + 1 - wanted.height()};
    return QRect(at, wanted);
}
