/*
 * Draws line-edit panels through a pixmap cache and passes other primitives straight to the base
 * style. On a miss the base style renders the panel into a pixmap, which is stored; hit or miss,
 * that pixmap is then painted at the frame's position. The cache is the application-wide
 * QPixmapCache, so an evicted panel is simply rendered again.
 */
#include "CachedPanelStyle.h"

#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringBuilder>
#include <QStyleOption>

#include <cstring>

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
    // Everything the panel's pixels depend on is in the key. Built without format parsing: the key
    // is made at every repaint of the box.
    const qreal ratio = painter->device()->devicePixelRatio();
    // The ratio's exact bits go into the key, so close ratios cannot meet through rounding.
    quint64 ratioBits;
    std::memcpy(&ratioBits, &ratio, sizeof ratioBits);
    const QString key = QLatin1String("demopanel-line-edit-panel-") % QString::number(frame->rect.width()) % u'x'
                        % QString::number(frame->rect.height()) % u'-' % QString::number(uint(frame->state), 16) % u'-'
                        % QString::number(frame->palette.cacheKey()) % u'-' % QString::number(frame->lineWidth) % u'-'
                        % QString::number(frame->midLineWidth) % u'-' % QString::number(uint(frame->features), 16)
                        % u'-' % QString::number(ratioBits, 16);
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
        // Sized in device pixels: a 100 by 20 frame at ratio 1.5 gets 150 by 30.
        panel = QPixmap(frame->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        // A new pixmap starts with undefined contents, which would show wherever the style paints
        // nothing.
        panel.fill(Qt::transparent);
        QStyleOptionFrame atOrigin(*frame);
        // The key leaves out the position, so equal panels anywhere share one pixmap.
        atOrigin.rect.moveTo(0, 0);
        QPainter onPanel(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &onPanel, widget);
        onPanel.end();
        QPixmapCache::insert(key, panel);
    }
    painter->drawPixmap(frame->rect.topLeft(), panel);
}

#include "moc_CachedPanelStyle.cpp"
