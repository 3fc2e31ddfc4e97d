#pragma once

#include "TrendColours.h"
#include "TrendColumns.h"
#include "TrendLayout.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <limits>
#include <vector>

// AN0 against time on a fixed 0 to 255 scale, and beneath it on the same time axis both levels as
// step lines and the seven LEDs as lanes, lit where the LED was on. Its right edge is now, or
// while paused the moment of the pause. It draws from one column per pixel (TrendColumns), kept
// as the events come, and repaints only when something new falls in the span: the events mark
// it, and while the span shows anything a timer moves it on by whole columns.
//
// A strip chart: as time goes on, what it has drawn is scrolled left (QWidget::scroll, which
// moves what the window's backing store holds, on the X server where there is one) and only the
// columns that came in or changed are painted and sent, not the whole plot, however wide. The time
// grid stays where it is counted back from the right edge: the scrolled copy of each of its lines
// is painted over, and the line painted again. It moves on just before its window repaints, at
// most once a display refresh (its window's RepaintLimiter), whatever the rate of the events, and
// a plot larger than about 1920 x 1080 less often: each move has the X server copy it twice.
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
    static constexpr qint64 NoChange = std::numeric_limits<qint64>::max();

    const TrendColumns &shown() const { return paused_ ? frozen_ : live_; }
    qint64 endNs() const { return paused_ ? pausedAt_ : clock_(); }
    // The column of time at the right edge of the picture.
    qint64 rightColumn() const { return paused_ ? frozen_.columnOf(pausedAt_) : shownEnd_; }
    void layOut();
    QPixmap paintBackdrop() const;
    void paintColumns(QPainter &painter, const TrendColours &colours, int fromX, int toX) const;
    qint64 controlsFrom(const TrendColumns &columns) const;
    void rebuild();
    void repaintWhole();
    void requestRepaint();
    void scrollToNow();
    void updateColumns(int fromX, int toX);
    void setCursorColumn(int x);

    const TrendHistory *history_;
    std::function<qint64()> clock_;
    int span_ = 1;
    bool paused_ = false;
    qint64 pausedAt_ = 0;
    TrendColumns live_;
    TrendColumns frozen_;
    qint64 shownEnd_ = 0;          // running: the column of time at the right edge of what is on screen
    qint64 changedFrom_ = NoChange; // the first column an event changed since the picture last moved on
    bool limited_ = false;          // the window's repaint limiter moves the picture on
    QTimer follow_;                 // moves the picture on while no events come, or once it may
    QElapsedTimer moved_;           // since the picture last moved on
    qint64 moveMs_ = 16;            // the least time between two moves, from the plot's size
    int cursor_ = -1; // the cursor's column from the left, -1 for none

    TrendLayout layout_;
    std::vector<TrendGridLine> grid_; // of the layout and the span
    QPixmap backdrop_; // made again when the size, the span, the font or the palette change
};
