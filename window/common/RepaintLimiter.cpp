#include "RepaintLimiter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

int refreshIntervalMs(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    const qreal hz = screen ? screen->refreshRate() : 0;
    return hz >= 20 ? int(1000.0 / hz) : 16;
}

RepaintLimiter::RepaintLimiter(QWidget *window, int intervalMs)
    : QObject(window), window_(window), intervalMs_(intervalMs > 0 ? intervalMs : refreshIntervalMs(window))
{
    latest_.setSingleShot(true);
    latest_.setTimerType(Qt::PreciseTimer);
    connect(&latest_, &QTimer::timeout, this, &RepaintLimiter::repaintNow);
    dispatcher_ = QAbstractEventDispatcher::instance(window->thread());
    sinceRepaint_.start();
    window->installEventFilter(this);
}

RepaintLimiter *RepaintLimiter::of(const QWidget *window)
{
    return window->findChild<RepaintLimiter *>(QString(), Qt::FindDirectChildrenOnly);
}

// Qt asks a window to repaint its marked controls with an UpdateRequest event. One that comes
// within a refresh of the last repaint is held back until its slot has come.
bool RepaintLimiter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::UpdateRequest || repainting_)
        return false;
    const qint64 since = sinceRepaint_.elapsed();
    if (!held_ && since >= intervalMs_) {
        sinceRepaint_.restart();
        emit aboutToRepaint();
        return false;
    }
    held_ = true;
    // Only a held repaint needs the loop's "about to sleep": at rest no pass of the loop calls here.
    if (dispatcher_ && !dueCheck_)
        dueCheck_ = connect(dispatcher_, &QAbstractEventDispatcher::aboutToBlock, this, &RepaintLimiter::repaintIfDue);
    if (!latest_.isActive())
        latest_.start(int(qMax<qint64>(intervalMs_ - since, 0)) + MayWaitMs);
    return true;
}

// The event loop is about to sleep: a held repaint whose slot has come is made now.
void RepaintLimiter::repaintIfDue()
{
    if (held_ && sinceRepaint_.elapsed() >= intervalMs_)
        repaintNow();
}

void RepaintLimiter::repaintNow()
{
    held_ = false;
    latest_.stop();
    disconnect(dueCheck_);
    dueCheck_ = {};
    sinceRepaint_.restart();
    repainting_ = true;
    emit aboutToRepaint();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    repainting_ = false;
}

#include "moc_RepaintLimiter.cpp"
