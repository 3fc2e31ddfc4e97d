/*
 * Turns a scroll bar's value, press and release signals into one Change per finished adjustment.
 * Keys go through triggerAction, so they reach Change by the same valueChanged path as clicks on
 * the bar. Painting adds the focus frame over what the base class drew.
 */
#include "LevelBar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

LevelBar::LevelBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    setRange(1, 255);
    setValue(128);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);

    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        // During a drag the value moves with the thumb, so these steps are held back for the
        // release handler.
        if (!isSliderDown())
            emit Change();
    });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { valueAtPress_ = value(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        // A thumb dragged from 128 to 200 and back to 128 raises no Change.
        if (value() != valueAtPress_)
            emit Change();
    });
}

void LevelBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // The action clamps to the range: at 1 the value stays, so no Change follows.
        triggerAction(SliderSingleStepSub);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        triggerAction(SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        triggerAction(SliderToMinimum);
        break;
    case Qt::Key_End:
        triggerAction(SliderToMaximum);
        break;
    default:
        QScrollBar::keyPressEvent(event);
        // Returns before accept(), leaving the base class's decision on the event in force.
        return;
    }
    event->accept();
}

// A scroll bar has no focus mark of its own in most styles; the bar draws the style's focus frame
// around its thumb, so a keyboard user sees where the arrow keys go.
void LevelBar::paintEvent(QPaintEvent *event)
{
    // The base class must finish first: its painting would cover the frame.
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionSlider slider;
    initStyleOption(&slider);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this).adjusted(2, 2, -2, -2);
    focus.backgroundColor = palette().color(QPalette::Button);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

#include "moc_LevelBar.cpp"
