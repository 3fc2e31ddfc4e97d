#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QAbstractEventDispatcher;
class QWidget;

// The time between two refreshes of the screen a widget is on, in whole milliseconds (16 at 60 Hz,
// and where the screen does not say).
int refreshIntervalMs(const QWidget *widget);

// Lets a top-level window repaint at most once per display refresh. Controls may change far more
// often than anyone can see (the readout takes up to 960 bytes a second); each change still marks
// its control for repainting, and the repaint itself follows once the refresh slot has come.
//
// A repaint that has come due is made just before the event loop next goes to sleep, in whatever
// woke it (a tick, a read of the line), so that it costs no wake-up of its own; only if nothing
// else wakes the panel does a timer of the limiter's own make it, MayWaitMs after the slot. The
// last change is thus on the screen at most one refresh plus MayWaitMs after it was made.
class RepaintLimiter : public QObject
{
    Q_OBJECT

public:
    // How long past its slot a repaint may wait for a wake-up the panel makes anyway: while bytes
    // stream in, the line is read every 5 ms and the board is sent a frame every 10 ms.
    static constexpr int MayWaitMs = 4;

    // intervalMs 0: one refresh of the window's screen (16 ms at 60 Hz).
    explicit RepaintLimiter(QWidget *window, int intervalMs = 0);

    // The limiter of a window, or nullptr where it has none.
    static RepaintLimiter *of(const QWidget *window);

signals:
    // A repaint is let through now: what a control changes in a slot of this is painted in it.
    void aboutToRepaint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintIfDue();
    void repaintNow();

    QWidget *window_;
    int intervalMs_;
    QElapsedTimer sinceRepaint_;
    QTimer latest_;       // the repaint's last moment, should nothing else wake the panel
    QAbstractEventDispatcher *dispatcher_ = nullptr;
    QMetaObject::Connection dueCheck_; // to the loop's "about to sleep" while a repaint is held
    bool held_ = false;   // a repaint request waits for its slot
    bool repainting_ = false;
};
