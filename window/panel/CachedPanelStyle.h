#pragma once

#include <QProxyStyle>

// The application's style, except that a text box's panel (its frame and background) is drawn
// once per size, state and palette and then copied from the pixmap cache. A box whose text changes
// many times a second repaints its panel each time, and the style draws the frame with anti-aliased
// rounded outlines: most of the cost of such a repaint, for the same pixels every time.
class CachedPanelStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit CachedPanelStyle(QObject *parent = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
