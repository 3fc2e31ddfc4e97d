#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Lets a top-level window repaint at most once per display refresh. Controls may change far more
// often than anyone can see (the readout takes up to 960 bytes a second); each change still marks
// its control for repainting, and the repaint itself follows at the next refresh slot, so the
// last change is on the screen at most one refresh after it was made.
class RepaintLimiter : public QObject
{
    Q_OBJECT

public:
    // intervalMs 0: one refresh of the window's screen (16 ms at 60 Hz).
    explicit RepaintLimiter(QWidget *window, int intervalMs = 0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintNow();

    QWidget *window_;
    int intervalMs_;
    QElapsedTimer sinceRepaint_;
    QTimer deferred_;
    bool repainting_ = false;
};
