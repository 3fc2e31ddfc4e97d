#include "TrendPlot.h"

#include "RepaintLimiter.h"
#include "TrendShapes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TrendPlot::TrendPlot(const TrendHistory *history, std::function<qint64()> clock, QWidget *parent)
    : QWidget(parent), history_(history), clock_(std::move(clock)), live_(TrendSpans[1].ns, 1), frozen_(TrendSpans[1].ns, 1)
{
    setObjectName(QStringLiteral("trendPlot"));
    setAccessibleName(QStringLiteral("AN0 trend"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll_.setSingleShot(true);
    connect(&scroll_, &QTimer::timeout, this, &TrendPlot::scroll);
}

void TrendPlot::setSpan(int index)
{
    index = std::clamp(index, 0, int(TrendSpans.size()) - 1);
    if (index == span_)
        return;
    span_ = index;
    rebuild();
}

void TrendPlot::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    if (paused) {
        pausedAt_ = clock_();
        frozen_ = live_;
        paused_ = true;
        scroll_.stop();
        setCursorColumn(layout_.an0.width() - 1);
    } else {
        paused_ = false;
        cursor_ = -1;
        emit cursorChanged(QString());
    }
    update();
}

void TrendPlot::take(const PanelEvent &event)
{
    if (!isVisible())
        return; // the columns are made again when the plot is shown
    scroll_.stop(); // the event repaints: no need to scroll on a timer meanwhile
    if (event.kind == PanelEvent::Kind::An0)
        live_.addReading(event.tNs, event.value);
    else
        live_.setControls(event.tNs, history_->controls());
    if (!paused_)
        markDirty();
}

void TrendPlot::markDirty()
{
    if (dirty_)
        return;
    dirty_ = true;
    update();
}

qint64 TrendPlot::viewStartNs() const
{
    const TrendColumns &c = shown();
    return c.startOf(std::max<qint64>(c.columnOf(endNs()) - c.width() + 1, 0));
}

qint64 TrendPlot::viewEndNs() const
{
    return endNs();
}

TrendFigures TrendPlot::figures() const
{
    return shown().figures(endNs());
}

qint64 TrendPlot::controlsFrom(const TrendColumns &columns) const
{
    return history_->firstChangeNs() < 0 ? -1 : columns.columnOf(history_->firstChangeNs());
}

void TrendPlot::layOut()
{
    layout_ = TrendLayout::of(size(), font());
    grid_ = layout_.grid(span_);
}

void TrendPlot::rebuild()
{
    backdrop_ = QPixmap();
    grid_ = layout_.grid(span_);
    live_ = TrendColumns(TrendSpans[span_].ns, layout_.an0.width());
    live_.rebuild(*history_, clock_());
    if (paused_) {
        frozen_ = TrendColumns(TrendSpans[span_].ns, layout_.an0.width());
        frozen_.rebuild(*history_, pausedAt_);
        setCursorColumn(std::min(cursor_, layout_.an0.width() - 1));
    }
    update();
}

void TrendPlot::resizeEvent(QResizeEvent *)
{
    const int before = layout_.an0.width();
    layOut();
    if (layout_.an0.width() != before && isVisible())
        rebuild();
}

void TrendPlot::showEvent(QShowEvent *)
{
    layOut();
    rebuild();
}

void TrendPlot::hideEvent(QHideEvent *)
{
    scroll_.stop();
}

void TrendPlot::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        backdrop_ = QPixmap();
    if (event->type() == QEvent::FontChange) {
        layOut();
        if (isVisible())
            rebuild();
    }
    QWidget::changeEvent(event);
}

// Time moves on: the picture moves a column when a new column has begun and the span still
// shows something; otherwise it would look the same and is left alone.
void TrendPlot::scroll()
{
    if (paused_ || !isVisible())
        return;
    if (shown().columnOf(clock_()) != paintedEnd_)
        update();
}

// What stays the same from one repaint to the next: the areas, the scale, the time grid and the
// labels, made once for a size, span, font and palette.
QPixmap TrendPlot::paintBackdrop() const
{
    const TrendColours colours = TrendColours::of(palette());
    const TrendLayout &l = layout_;
    QPixmap pixmap(size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    QPainter p(&pixmap);
    p.setFont(font());
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (const QRect &r : {l.an0, l.levels})
        p.fillRect(r, palette().color(QPalette::Base));
    for (const QRect &r : l.lanes)
        p.fillRect(r, colours.ledOff);

    // The scale: 0 to 255, fixed.
    p.setPen(colours.grid);
    for (int v : {64, 128, 192})
        p.drawLine(l.an0.left(), TrendLayout::yOf(l.an0, v), l.an0.right(), TrendLayout::yOf(l.an0, v));
    p.drawLine(l.levels.left(), TrendLayout::yOf(l.levels, 128), l.levels.right(), TrendLayout::yOf(l.levels, 128));
    // The time grid, counted back from the right edge.
    for (const TrendGridLine &line : grid_) {
        p.setPen(colours.grid);
        for (const QRect &r : {l.an0, l.levels})
            p.drawLine(line.x, r.top(), line.x, r.bottom());
        p.setPen(colours.text);
        p.drawLine(line.x, l.axis.top(), line.x, l.axis.top() + 2);
        const int tw = fontMetrics().horizontalAdvance(line.label);
        const int lx = std::clamp(line.x - tw / 2, 0, width() - tw);
        p.drawText(QRect(lx, l.axis.top() + 3, tw, l.axis.height() - 3), Qt::AlignHCenter | Qt::AlignTop, line.label);
    }
    p.setPen(colours.text);
    for (int v : {0, 128, 255})
        p.drawText(QRect(0, TrendLayout::yOf(l.an0, v) - fontMetrics().height() / 2, l.an0.left() - 6, fontMetrics().height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    QFont small = font();
    small.setPixelSize(l.laneFontPx);
    p.setFont(small);
    p.setPen(colours.level1);
    p.drawText(QRect(0, l.levels.top(), l.levels.left() - 6, l.levels.height() / 2), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("L1"));
    p.setPen(colours.level2);
    p.drawText(QRect(0, l.levels.center().y(), l.levels.left() - 6, l.levels.height() / 2), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("L2"));
    p.setPen(colours.text);
    for (int i = 0; i < 7; ++i)
        p.drawText(QRect(0, l.lanes[i].top() - 1, l.lanes[i].left() - 6, l.lanes[i].height() + 2), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("LED%1").arg(i + 1));
    p.setFont(font());

    p.setPen(colours.frame);
    for (const QRect &r : {l.an0, l.levels})
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    p.drawRect(QRect(l.lanes[0].topLeft(), l.lanes[6].bottomRight()).adjusted(-1, -1, 0, 0));
    return pixmap;
}

// The columns on view, as lines and rectangles, each part clipped to its area.
void TrendPlot::paintColumns(QPainter &p, const TrendColours &colours, qint64 leftColumn) const
{
    const TrendColumns &cols = shown();
    const TrendStretch stretch{leftColumn, layout_.an0.left(), layout_.an0.right(), controlsFrom(cols)};
    const TrendShapes shapes = trendShapes(cols, layout_, stretch, trendCarry(cols, *history_, layout_, stretch));
    for (const QRect &r : shapes.lit)
        p.fillRect(r, colours.ledOn);
    p.setClipRect(layout_.levels);
    p.setPen(colours.level2);
    p.drawLines(shapes.level2);
    p.setPen(colours.level1);
    p.drawLines(shapes.level1);
    p.setClipRect(layout_.an0);
    p.setPen(colours.an0);
    p.drawLines(shapes.an0);
    p.setClipping(false);
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    dirty_ = false;
    const TrendColours colours = TrendColours::of(palette());
    const TrendColumns &cols = shown();
    const qint64 last = cols.columnOf(endNs());
    const qint64 first = last - cols.width() + 1;
    paintedEnd_ = last;

    if (backdrop_.isNull() || backdrop_.deviceIndependentSize().toSize() != size() || backdrop_.devicePixelRatio() != devicePixelRatioF())
        backdrop_ = paintBackdrop();
    QPainter p(this);
    p.drawPixmap(0, 0, backdrop_);
    paintColumns(p, colours, first);

    if (paused_ && cursor_ >= 0) {
        const int x = layout_.an0.left() + cursor_;
        p.setPen(QPen(colours.cursor, 1, Qt::DashLine));
        p.drawLine(x, layout_.an0.top(), x, layout_.lanes[6].bottom());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // Time moves the picture while the span shows anything new; afterwards it would stay the same.
    if (!paused_ && history_->latestNs() >= cols.startOf(first) && !scroll_.isActive()) {
        const qint64 columnMs = cols.spanNs() / cols.width() / 1'000'000;
        scroll_.start(int(std::max<qint64>(2 * refreshIntervalMs(this), columnMs)));
    }
}

QString TrendPlot::cursorText() const
{
    if (!paused_ || cursor_ < 0)
        return QString();
    const TrendColumns &c = shown();
    const qint64 k = c.columnOf(pausedAt_) - c.width() + 1 + cursor_;
    const qint64 from = c.startOf(k), to = std::min(c.startOf(k + 1) - 1, pausedAt_);
    const auto at = [](qint64 tNs) { return QStringLiteral("%1 s").arg(double(tNs) / 1e9, 0, 'f', 3); };
    // The newest reading at or before the column's end: the one whose value the line shows there.
    const qsizetype i = history_->firstReadingFrom(to + 1) - 1;
    if (i >= 0 && history_->reading(i).tNs >= std::min(from, to - TrendJoinNs)) {
        const TrendReading r = history_->reading(i);
        return QStringLiteral("Cursor at %1: AN0 %2").arg(at(r.tNs)).arg(r.value);
    }
    if (const TrendColumn *col = c.at(k); col && col->count > 0) // the history has let it go
        return QStringLiteral("Cursor at %1: AN0 %2").arg(at(to)).arg(col->last);
    return QStringLiteral("Cursor at %1: no reading").arg(at(std::max<qint64>(to, 0)));
}

void TrendPlot::setCursorColumn(int x)
{
    x = std::clamp(x, 0, std::max(layout_.an0.width() - 1, 0));
    if (x == cursor_)
        return;
    cursor_ = x;
    update();
    emit cursorChanged(cursorText());
}

void TrendPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (paused_ && layout_.an0.width() > 0) {
        const int x = int(event->position().x()) - layout_.an0.left();
        if (x >= 0 && x < layout_.an0.width())
            setCursorColumn(x);
    }
    QWidget::mouseMoveEvent(event);
}

void TrendPlot::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    mouseMoveEvent(event);
}

void TrendPlot::keyPressEvent(QKeyEvent *event)
{
    const int by = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Space:
        emit toggleRequested();
        return;
    case Qt::Key_Left:
        if (paused_)
            setCursorColumn(cursor_ - by);
        return;
    case Qt::Key_Right:
        if (paused_)
            setCursorColumn(cursor_ + by);
        return;
    case Qt::Key_Home:
        if (paused_)
            setCursorColumn(0);
        return;
    case Qt::Key_End:
        if (paused_)
            setCursorColumn(layout_.an0.width() - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
