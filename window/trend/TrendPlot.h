#pragma once

#include "TrendColours.h"
#include "TrendColumns.h"
#include "TrendLayout.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// AN0 against time on a fixed 0 to 255 scale, and beneath it on the same time axis both levels as
// step lines and the seven LEDs as lanes, lit where the LED was on. Its right edge is now, or
// while paused the moment of the pause. It draws from one column per pixel (TrendColumns), kept
// as the events come, and repaints only when something new falls in the span: the events mark
// it, and while the span shows anything a timer scrolls it by whole columns.
//
// While paused, the mouse and the arrow keys move a cursor over it (cursorChanged gives its text).
// Space asks for pause or run (toggleRequested), which the window decides.
class TrendPlot : public QWidget
{
    Q_OBJECT

public:
    TrendPlot(const TrendHistory *history, std::function<qint64()> clock, QWidget *parent = nullptr);

    void setSpan(int index);
    int span() const { return span_; }

    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // The history has taken the event: the plot takes it too.
    void take(const PanelEvent &event);

    // The time range on view, both ends included, and its figures.
    qint64 viewStartNs() const;
    qint64 viewEndNs() const;
    TrendFigures figures() const;

    // The area of the AN0 readings (0 at its bottom row, 255 at its top row), in the plot's pixels.
    QRect an0Rect() const { return layout_.an0; }

    QString cursorText() const;

    QSize sizeHint() const override { return {560, 220}; }
    QSize minimumSizeHint() const override { return {260, 180}; }

signals:
    void cursorChanged(const QString &text);
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const TrendColumns &shown() const { return paused_ ? frozen_ : live_; }
    qint64 endNs() const { return paused_ ? pausedAt_ : clock_(); }
    void layOut();
    QPixmap paintBackdrop() const;
    void paintColumns(QPainter &painter, const TrendColours &colours, qint64 leftColumn) const;
    qint64 controlsFrom(const TrendColumns &columns) const;
    void rebuild();
    void markDirty();
    void scroll();
    void setCursorColumn(int x);

    const TrendHistory *history_;
    std::function<qint64()> clock_;
    int span_ = 1;
    bool paused_ = false;
    qint64 pausedAt_ = 0;
    TrendColumns live_;
    TrendColumns frozen_;
    bool dirty_ = false;
    qint64 paintedEnd_ = -1; // the last column of the last repaint
    QTimer scroll_;
    int cursor_ = -1; // the cursor's column from the left, -1 for none

    TrendLayout layout_;
    std::vector<TrendGridLine> grid_; // of the layout and the span
    QPixmap backdrop_; // made again when the size, the span, the font or the palette change
};
