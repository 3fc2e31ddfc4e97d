#include "TrendPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Readings closer in time than this are joined by a line; farther apart they stand alone.
constexpr qint64 JoinNs = 250'000'000;

// A grid step per span, in milliseconds, and the labels' decimals.
struct AxisStep
{
    qint64 ms;
    int decimals;
};
constexpr std::array<AxisStep, 4> AxisSteps{{{200, 1}, {2000, 0}, {10000, 0}, {120000, 0}}};

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

int refreshMs(const QWidget *w)
{
    const QScreen *screen = w->screen();
    const qreal hz = screen ? screen->refreshRate() : 0;
    return hz >= 20 ? int(1000.0 / hz) : 16;
}

} // namespace

TrendColours TrendColours::of(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const bool dark = base.lightnessF() < 0.5;
    TrendColours c;
    c.an0 = dark ? QColor(0x64, 0xb5, 0xf6) : QColor(0x15, 0x65, 0xc0);
    c.level1 = dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0xe6, 0x51, 0x00);
    c.level2 = dark ? QColor(0x81, 0xc7, 0x84) : QColor(0x2e, 0x7d, 0x32);
    c.ledOn = dark ? QColor(0xef, 0x53, 0x50) : QColor(0xd3, 0x2f, 0x2f);
    c.ledOff = mix(base, text, 0.07);
    c.grid = mix(base, text, 0.14);
    c.frame = mix(base, text, 0.4);
    c.cursor = text;
    c.text = palette.color(QPalette::WindowText);
    return c;
}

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
        setCursorColumn(an0_.width() - 1);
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
    const TrendColumns &c = shown();
    const qint64 end = endNs();
    const qint64 last = c.columnOf(end);
    TrendFigures f;
    quint64 sum = 0;
    int lo = 255, hi = 0;
    for (qint64 k = last - c.width() + 1; k <= last; ++k) {
        const TrendColumn *col = c.at(k);
        if (!col || col->count == 0)
            continue;
        f.count += col->count;
        sum += col->sum;
        lo = std::min<int>(lo, col->min);
        hi = std::max<int>(hi, col->max);
        f.last = col->last;
    }
    if (f.count > 0) {
        f.min = lo;
        f.max = hi;
        f.mean = double(sum) / double(f.count);
        const qint64 seen = std::min(c.spanNs(), std::max<qint64>(end, 1));
        f.perSecond = double(f.count) * 1e9 / double(seen);
    }
    return f;
}

void TrendPlot::layoutAreas()
{
    const QFontMetrics fm = fontMetrics();
    QFont small = font();
    laneFontPx_ = std::clamp(fm.height() * 2 / 3, 7, 12);
    small.setPixelSize(laneFontPx_);
    const QFontMetrics sfm(small);
    const int left = std::max(fm.horizontalAdvance(QStringLiteral("255")), sfm.horizontalAdvance(QStringLiteral("LED7"))) + 10;
    const int right = fm.horizontalAdvance(QStringLiteral("0 s")) / 2 + 4;
    const int top = fm.height() / 2 + 2;
    const int axisH = fm.height() + 6;
    const int laneH = laneFontPx_ + 2;
    const int lanesH = 7 * laneH;
    const int gap = std::max(4, fm.height() / 3);
    const int w = std::max(width() - left - right, 1);
    const int rest = std::max(height() - top - axisH - lanesH - 2 * gap, 20);
    const int levelsH = std::max(rest / 4, 14);
    const int an0H = std::max(rest - levelsH, 10);
    an0_ = QRect(left, top, w, an0H);
    levels_ = QRect(left, an0_.bottom() + 1 + gap, w, levelsH);
    for (int i = 0; i < 7; ++i)
        lanes_[i] = QRect(left, levels_.bottom() + 1 + gap + i * laneH, w, laneH - 1);
    axis_ = QRect(left, lanes_[6].bottom() + 2, w, axisH);
}

void TrendPlot::rebuild()
{
    backdrop_ = QPixmap();
    live_ = TrendColumns(TrendSpans[span_].ns, an0_.width());
    live_.rebuild(*history_, clock_());
    if (paused_) {
        frozen_ = TrendColumns(TrendSpans[span_].ns, an0_.width());
        frozen_.rebuild(*history_, pausedAt_);
        setCursorColumn(std::min(cursor_, an0_.width() - 1));
    }
    update();
}

void TrendPlot::resizeEvent(QResizeEvent *)
{
    const int before = an0_.width();
    layoutAreas();
    if (an0_.width() != before && isVisible())
        rebuild();
}

void TrendPlot::showEvent(QShowEvent *)
{
    layoutAreas();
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
        layoutAreas();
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

int TrendPlot::yOf(const QRect &area, int value) const
{
    return area.bottom() - (value * (area.height() - 1) + 127) / 255;
}

// What stays the same from one repaint to the next: the areas, the scale, the time grid and the
// labels, made once for a size, span, font and palette.
QPixmap TrendPlot::paintBackdrop() const
{
    const TrendColours colours = TrendColours::of(palette());
    QPixmap pixmap(size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    QPainter p(&pixmap);
    p.setFont(font());
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (const QRect &r : {an0_, levels_})
        p.fillRect(r, palette().color(QPalette::Base));
    for (const QRect &r : lanes_)
        p.fillRect(r, colours.ledOff);

    // The scale: 0 to 255, fixed.
    p.setPen(colours.grid);
    for (int v : {64, 128, 192})
        p.drawLine(an0_.left(), yOf(an0_, v), an0_.right(), yOf(an0_, v));
    p.drawLine(levels_.left(), yOf(levels_, 128), levels_.right(), yOf(levels_, 128));
    // The time grid, counted back from the right edge.
    const AxisStep step = AxisSteps[std::size_t(span_)];
    const qint64 spanMs = TrendSpans[std::size_t(span_)].ns / 1'000'000;
    const int w = an0_.width();
    for (qint64 back = 0; back <= spanMs; back += step.ms) {
        const int x = an0_.right() - int((back * w + spanMs / 2) / spanMs);
        if (x < an0_.left() - 1)
            break;
        p.setPen(colours.grid);
        for (const QRect &r : {an0_, levels_})
            p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(colours.text);
        p.drawLine(x, axis_.top(), x, axis_.top() + 2);
        const QString label = back == 0 ? QStringLiteral("0 s") : QStringLiteral("-%1 s").arg(double(back) / 1000.0, 0, 'f', step.decimals);
        const int tw = fontMetrics().horizontalAdvance(label);
        const int lx = std::clamp(x - tw / 2, 0, width() - tw);
        p.drawText(QRect(lx, axis_.top() + 3, tw, axis_.height() - 3), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setPen(colours.text);
    for (int v : {0, 128, 255})
        p.drawText(QRect(0, yOf(an0_, v) - fontMetrics().height() / 2, an0_.left() - 6, fontMetrics().height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    QFont small = font();
    small.setPixelSize(laneFontPx_);
    p.setFont(small);
    p.setPen(colours.level1);
    p.drawText(QRect(0, levels_.top(), levels_.left() - 6, levels_.height() / 2), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("L1"));
    p.setPen(colours.level2);
    p.drawText(QRect(0, levels_.center().y(), levels_.left() - 6, levels_.height() / 2), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("L2"));
    p.setPen(colours.text);
    for (int i = 0; i < 7; ++i)
        p.drawText(QRect(0, lanes_[i].top() - 1, lanes_[i].left() - 6, lanes_[i].height() + 2), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("LED%1").arg(i + 1));
    p.setFont(font());

    p.setPen(colours.frame);
    for (const QRect &r : {an0_, levels_})
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    p.drawRect(QRect(lanes_[0].topLeft(), lanes_[6].bottomRight()).adjusted(-1, -1, 0, 0));
    return pixmap;
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    dirty_ = false;
    const TrendColours colours = TrendColours::of(palette());
    const TrendColumns &cols = shown();
    const int w = cols.width();
    const qint64 end = endNs();
    const qint64 last = cols.columnOf(end);
    const qint64 first = last - w + 1;
    paintedEnd_ = last;

    if (backdrop_.isNull() || backdrop_.deviceIndependentSize().toSize() != size() || backdrop_.devicePixelRatio() != devicePixelRatioF())
        backdrop_ = paintBackdrop();
    QPainter p(this);
    p.drawPixmap(0, 0, backdrop_);

    // The columns: AN0 as each column's span from lowest to highest, joined to the reading before;
    // the levels as steps; the LED lanes lit where the LED was on.
    QList<QLine> an0, level1, level2;
    an0.reserve(2 * w);
    std::array<int, 7> litFrom;
    litFrom.fill(-1);
    const qint64 controlsFrom = history_->firstChangeNs() < 0 ? -1 : cols.columnOf(history_->firstChangeNs());
    TrendControls state = history_->controlsAt(cols.startOf(std::max<qint64>(first, 0)) - 1);
    int lastX = -1, lastY = 0;
    struct Step
    {
        int from = -1, y = 0;
    } step1, step2;
    const auto stepTo = [&](QList<QLine> &lines, Step &s, int x, int yLow, int yHigh) {
        if (yLow == yHigh && s.from >= 0 && s.y == yLow)
            return; // the run goes on
        if (s.from >= 0)
            lines.append(QLine(s.from, s.y, x - 1, s.y));
        lines.append(QLine(x, yLow, x, yHigh));
        s = {x, yLow == yHigh ? yLow : -1};
        if (s.y < 0)
            s.from = -1;
    };
    const auto flush = [&](QList<QLine> &lines, Step &s, int x) {
        if (s.from >= 0)
            lines.append(QLine(s.from, s.y, x, s.y));
    };
    int lastControlX = -1;
    for (int i = 0; i < w; ++i) {
        const qint64 k = first + i;
        const int x = an0_.left() + i;
        if (k < 0)
            continue;
        const TrendColumn *c = cols.at(k);
        if (c && c->count > 0) {
            if (lastX >= 0 && qint64(x - lastX) * cols.spanNs() <= std::max<qint64>(JoinNs, 2 * cols.spanNs() / w) * w)
                an0.append(QLine(lastX, lastY, x, yOf(an0_, c->first)));
            an0.append(QLine(x, yOf(an0_, c->max), x, yOf(an0_, c->min)));
            lastX = x;
            lastY = yOf(an0_, c->last);
        }
        if (controlsFrom < 0 || k < controlsFrom)
            continue;
        const quint8 l1Low = c ? c->level1Min : state.level1, l1High = c ? c->level1Max : state.level1;
        const quint8 l2Low = c ? c->level2Min : state.level2, l2High = c ? c->level2Max : state.level2;
        const quint8 lit = c ? c->ledsOn : state.leds;
        if (c)
            state = c->end;
        stepTo(level1, step1, x, yOf(levels_, l1Low), yOf(levels_, l1High));
        stepTo(level2, step2, x, yOf(levels_, l2Low), yOf(levels_, l2High));
        for (int led = 0; led < 7; ++led) {
            const bool on = lit & (1 << led);
            if (on && litFrom[led] < 0)
                litFrom[led] = x;
            if (!on && litFrom[led] >= 0) {
                p.fillRect(QRect(QPoint(litFrom[led], lanes_[led].top()), QPoint(x - 1, lanes_[led].bottom())), colours.ledOn);
                litFrom[led] = -1;
            }
        }
        lastControlX = x;
    }
    if (lastControlX >= 0) {
        flush(level1, step1, lastControlX);
        flush(level2, step2, lastControlX);
        for (int led = 0; led < 7; ++led)
            if (litFrom[led] >= 0)
                p.fillRect(QRect(QPoint(litFrom[led], lanes_[led].top()), QPoint(lastControlX, lanes_[led].bottom())), colours.ledOn);
    }
    p.setClipRect(levels_);
    p.setPen(colours.level2);
    p.drawLines(level2);
    p.setPen(colours.level1);
    p.drawLines(level1);
    p.setClipRect(an0_);
    p.setPen(colours.an0);
    p.drawLines(an0);
    p.setClipping(false);

    if (paused_ && cursor_ >= 0) {
        const int x = an0_.left() + cursor_;
        p.setPen(QPen(colours.cursor, 1, Qt::DashLine));
        p.drawLine(x, an0_.top(), x, lanes_[6].bottom());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // Time moves the picture while the span shows anything new; afterwards it would stay the same.
    if (!paused_ && history_->latestNs() >= cols.startOf(first) && !scroll_.isActive()) {
        const qint64 columnMs = cols.spanNs() / w / 1'000'000;
        scroll_.start(int(std::max<qint64>(2 * refreshMs(this), columnMs)));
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
    if (i >= 0 && history_->reading(i).tNs >= std::min(from, to - JoinNs)) {
        const TrendReading r = history_->reading(i);
        return QStringLiteral("Cursor at %1: AN0 %2").arg(at(r.tNs)).arg(r.value);
    }
    if (const TrendColumn *col = c.at(k); col && col->count > 0) // the history has let it go
        return QStringLiteral("Cursor at %1: AN0 %2").arg(at(to)).arg(col->last);
    return QStringLiteral("Cursor at %1: no reading").arg(at(std::max<qint64>(to, 0)));
}

void TrendPlot::setCursorColumn(int x)
{
    x = std::clamp(x, 0, std::max(an0_.width() - 1, 0));
    if (x == cursor_)
        return;
    cursor_ = x;
    update();
    emit cursorChanged(cursorText());
}

void TrendPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (paused_ && an0_.width() > 0) {
        const int x = int(event->position().x()) - an0_.left();
        if (x >= 0 && x < an0_.width())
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
            setCursorColumn(an0_.width() - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
