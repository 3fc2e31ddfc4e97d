#include "RepaintLimiter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

int refreshIntervalMs(const QWidget *window)
{
    const QScreen *screen = window->screen();
    const qreal hz = screen ? screen->refreshRate() : 0;
    return hz >= 20 ? int(1000.0 / hz) : 16;
}

} // namespace

RepaintLimiter::RepaintLimiter(QWidget *window, int intervalMs)
    : QObject(window), window_(window), intervalMs_(intervalMs > 0 ? intervalMs : refreshIntervalMs(window))
{
    deferred_.setSingleShot(true);
    deferred_.setTimerType(Qt::PreciseTimer);
    connect(&deferred_, &QTimer::timeout, this, &RepaintLimiter::repaintNow);
    sinceRepaint_.start();
    window->installEventFilter(this);
}

// Qt asks a window to repaint its marked controls with an UpdateRequest event. One that comes
// within a refresh of the last repaint is held back and delivered when the refresh slot comes.
bool RepaintLimiter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::UpdateRequest || repainting_)
        return false;
    const qint64 since = sinceRepaint_.elapsed();
    if (since >= intervalMs_ && !deferred_.isActive()) {
        sinceRepaint_.restart();
        return false;
    }
    if (!deferred_.isActive())
        deferred_.start(int(intervalMs_ - since));
    return true;
}

void RepaintLimiter::repaintNow()
{
    sinceRepaint_.restart();
    repainting_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    repainting_ = false;
}
