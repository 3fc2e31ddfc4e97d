/*
 * Draws a line edit's panel once into a pixmap, keeps that in Qt's application-wide pixmap cache,
 * and paints later panels with the same key from there. Other elements, empty rectangles and
 * painters without a device go straight to QProxyStyle. The cache may drop an entry at any time; a
 * miss then draws the panel again.
 */
#include "CachedPanelStyle.h"

#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOption>

CachedPanelStyle::CachedPanelStyle(QObject *parent) : QProxyStyle()
{
    setParent(parent);
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_PanelLineEdit || !frame || frame->rect.isEmpty() || !painter->device()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Everything the panel's pixels depend on is in the key.
    const qreal ratio = painter->device()->devicePixelRatio();
    const QString key = QString::asprintf("demopanel-line-edit-panel-%dx%d-%x-%lld-%d-%d-%x-%g", frame->rect.width(),
                                          frame->rect.height(), uint(frame->state), frame->palette.cacheKey(),
                                          frame->lineWidth, frame->midLineWidth, uint(frame->features), ratio);
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
        // The pixmap is sized in device pixels: 100x20 at a ratio of 2 gives 200x40.
        panel = QPixmap(frame->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        // The key holds the size but not the position, so the panel is drawn at the origin and
        // drawPixmap puts it in place.
        QStyleOptionFrame atOrigin(*frame);
        atOrigin.rect.moveTo(0, 0);
        QPainter onPanel(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &onPanel, widget);
        onPanel.end();
        QPixmapCache::insert(key, panel);
    }
    painter->drawPixmap(frame->rect.topLeft(), panel);
}
