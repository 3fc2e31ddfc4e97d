#include "TrendPlot.h"

#include "Milliseconds.h"
#include "RepaintLimiter.h"
#include "TrendShapes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Each time the picture moves on, the X server copies what moves twice (the backing store
// scrolled, then the backing store onto the window): a plot larger than about 1920 x 1080 moves
// on less often than once a display refresh, so that this copying stays what such a plot costs.
constexpr qint64 MovedPixelsPerMs = 120'000;

} // namespace

TrendPlot::TrendPlot(const TrendHistory *history, std::function<qint64()> clock, QWidget *parent)
    : QWidget(parent), history_(history), clock_(std::move(clock)), live_(TrendSpans[1].ns, 1), frozen_(TrendSpans[1].ns, 1)
{
    setObjectName(QStringLiteral("trendPlot"));
    setAccessibleName(QStringLiteral("AN0 trend"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted; and only an opaque widget's scroll moves the backing store
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    follow_.setSingleShot(true);
    connect(&follow_, &QTimer::timeout, this, &TrendPlot::scrollToNow);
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
        follow_.stop();
        setCursorColumn(layout_.an0.width() - 1);
        update();
    } else {
        paused_ = false;
        cursor_ = -1;
        emit cursorChanged(QString());
        repaintWhole();
    }
}

void TrendPlot::take(const PanelEvent &event)
{
    if (!isVisible())
        return; // the columns are made again when the plot is shown
    const qint64 tNs = wholeMicrosecondNs(event.tNs); // as the history keeps it, to draw what it draws again
    if (event.kind == PanelEvent::Kind::An0)
        live_.addReading(tNs, event.value);
    else
        live_.setControls(tNs, history_->controls());
    if (!paused_) {
        changedFrom_ = std::min(changedFrom_, live_.columnOf(tNs));
        requestRepaint();
    }
}

// The window's repaint limiter moves the picture on just before it lets a repaint through, so
// marking the newest column asks for all of it; a window without one moves it on at once. Too
// soon after the last move, the timer moves it on once it may.
void TrendPlot::requestRepaint()
{
    const qint64 wait = moveMs_ - (moved_.isValid() ? moved_.elapsed() : moveMs_);
    if (wait > 0) {
        if (!follow_.isActive() || follow_.remainingTime() > wait)
            follow_.start(int(wait));
    } else if (limited_) {
        updateColumns(layout_.an0.right(), layout_.an0.right());
    } else {
        scrollToNow();
    }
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
    const QRect moving = layout_.moving();
    const qreal ratio = devicePixelRatioF();
    moveMs_ = std::max<qint64>(refreshIntervalMs(this), qint64(moving.width() * moving.height() * ratio * ratio) / MovedPixelsPerMs);
}

void TrendPlot::rebuild()
{
    backdrop_ = QPixmap();
    grid_ = layout_.grid(span_);
    const qint64 now = clock_();
    live_ = TrendColumns(TrendSpans[span_].ns, layout_.an0.width());
    live_.rebuild(*history_, now);
    if (paused_) {
        frozen_ = TrendColumns(TrendSpans[span_].ns, layout_.an0.width());
        frozen_.rebuild(*history_, pausedAt_);
        setCursorColumn(std::min(cursor_, layout_.an0.width() - 1));
    }
    shownEnd_ = live_.columnOf(now);
    changedFrom_ = NoChange;
    update();
}

// The whole picture again, its right edge now.
void TrendPlot::repaintWhole()
{
    shownEnd_ = live_.columnOf(clock_());
    changedFrom_ = NoChange;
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
    if (RepaintLimiter *limiter = limited_ ? nullptr : RepaintLimiter::of(window())) {
        connect(limiter, &RepaintLimiter::aboutToRepaint, this, &TrendPlot::scrollToNow);
        limited_ = true;
    }
    layOut();
    rebuild();
}

void TrendPlot::hideEvent(QHideEvent *)
{
    follow_.stop();
}

void TrendPlot::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        backdrop_ = QPixmap();
        if (isVisible() && !paused_)
            repaintWhole();
    }
    if (event->type() == QEvent::FontChange) {
        layOut();
        if (isVisible())
            rebuild();
    }
    QWidget::changeEvent(event);
}

void TrendPlot::updateColumns(int fromX, int toX)
{
    const QRect moving = layout_.moving();
    fromX = std::max(fromX, moving.left());
    toX = std::min(toX, moving.right());
    if (fromX <= toX)
        update(QRect(fromX, moving.top(), toX - fromX + 1, moving.height()));
}

// Brings the running picture up to now: what is drawn moves left by the columns that time has
// begun since, and what came in or changed is painted. Nothing moves while paused.
void TrendPlot::scrollToNow()
{
    if (paused_ || !isVisible())
        return;
    const int w = live_.width();
    const qint64 now = live_.columnOf(clock_());
    const qint64 shift = now - shownEnd_;
    if (shift < 0 || shift >= w) {
        repaintWhole();
        return;
    }
    if (shift == 0 && changedFrom_ > shownEnd_)
        return; // nothing on view has changed
    if (shift > 0 && moved_.isValid() && moved_.elapsed() < moveMs_) {
        requestRepaint(); // too soon to move on again
        return;
    }
    const bool changed = changedFrom_ != NoChange;
    const qint64 first = std::min(changedFrom_, shownEnd_ + 1); // the first column to paint
    changedFrom_ = NoChange;
    if (shift > 0) {
        QWidget::scroll(-int(shift), 0, layout_.moving());
        moved_.start();
        shownEnd_ = now;
        for (const TrendGridLine &line : grid_) {
            updateColumns(line.x - int(shift), line.x - int(shift));
            updateColumns(line.x, line.x);
        }
    }
    const qint64 leftColumn = shownEnd_ - w + 1;
    int fromX = layout_.an0.left() + int(std::max(first, leftColumn) - leftColumn);
    if (changed) {
        // A new reading is joined from the one before it: the line crosses the columns between.
        const TrendCarry carry = trendCarry(live_, *history_, layout_, {leftColumn, fromX, layout_.an0.right(), controlsFrom(live_)});
        if (carry.readingX >= 0)
            fromX = carry.readingX;
    }
    updateColumns(fromX, layout_.an0.right());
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

// The columns fromX to toX, as drawing them all would paint them there.
void TrendPlot::paintColumns(QPainter &p, const TrendColours &colours, int fromX, int toX) const
{
    const TrendColumns &cols = shown();
    const TrendStretch stretch{rightColumn() - cols.width() + 1, fromX, toX, controlsFrom(cols)};
    const TrendShapes shapes = trendShapes(cols, layout_, stretch, trendCarry(cols, *history_, layout_, stretch));
    // Each part clipped to the stretch's columns as well as to its area: a rectangle within the
    // region painted, which the painter clips to far faster than to the region itself.
    const auto clipTo = [&](const QRect &area) { p.setClipRect(QRect(fromX, area.top(), toX - fromX + 1, area.height())); };
    clipTo(layout_.moving());
    for (const QRect &r : shapes.lit)
        p.fillRect(r, colours.ledOn);
    clipTo(layout_.levels);
    p.setPen(colours.level2);
    p.drawLines(shapes.level2);
    p.setPen(colours.level1);
    p.drawLines(shapes.level1);
    clipTo(layout_.an0);
    p.setPen(colours.an0);
    p.drawLines(shapes.an0);
    p.setClipping(false);
}

// Paints what the event asks for and no more: the backdrop there, and the columns it touches.
void TrendPlot::paintEvent(QPaintEvent *event)
{
    if (backdrop_.isNull() || backdrop_.deviceIndependentSize().toSize() != size() || backdrop_.devicePixelRatio() != devicePixelRatioF())
        backdrop_ = paintBackdrop();
    const TrendColours colours = TrendColours::of(palette());
    QPainter p(this);
    const QRegion region = event->region();
    const qreal ratio = backdrop_.devicePixelRatio();
    for (const QRect &r : region) {
        p.setClipRect(r);
        p.drawPixmap(r.topLeft(), backdrop_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }
    p.setClipping(false);

    // The columns, in stretches of neighbouring ones.
    const QRect moving = layout_.moving();
    std::vector<std::pair<int, int>> stretches;
    for (const QRect &r : region)
        if (const QRect m = r & moving; !m.isEmpty())
            stretches.emplace_back(m.left(), m.right());
    std::sort(stretches.begin(), stretches.end());
    for (std::size_t i = 0; i < stretches.size();) {
        auto [from, to] = stretches[i];
        for (++i; i < stretches.size() && stretches[i].first <= to + 1; ++i)
            to = std::max(to, stretches[i].second);
        paintColumns(p, colours, from, to);
    }

    if (paused_ && cursor_ >= 0) {
        const int x = layout_.an0.left() + cursor_;
        p.setPen(QPen(colours.cursor, 1, Qt::DashLine));
        p.drawLine(x, layout_.an0.top(), x, layout_.lanes[6].bottom());
    }
    if (hasFocus() && !moving.contains(region.boundingRect())) { // the frame lies around what moves
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // Time moves the picture on while the span shows anything new; afterwards it would stay the same.
    const TrendColumns &cols = shown();
    if (!paused_ && history_->latestNs() >= cols.startOf(rightColumn() - cols.width() + 1) && !follow_.isActive()) {
        const qint64 columnMs = cols.spanNs() / cols.width() / 1'000'000;
        follow_.start(int(std::max<qint64>({2 * refreshIntervalMs(this), moveMs_, columnMs})));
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
    if (cursor_ >= 0)
        updateColumns(layout_.an0.left() + cursor_, layout_.an0.left() + cursor_);
    cursor_ = x;
    updateColumns(layout_.an0.left() + x, layout_.an0.left() + x);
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

#include "moc_TrendPlot.cpp"
