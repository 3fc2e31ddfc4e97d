#pragma once

#include <QObject>

// Brings a view up to date just before anything could look at it. A control that is given data
// faster than anyone can see (TextIn takes up to 960 readings a second) keeps the newest aside and
// puts it on view only when somebody may look: before its window repaints (RepaintLimiter's
// aboutToRepaint) and, through this application-wide event filter, before any event that could
// look at it reaches any object: a key, a mouse press, an input method's or a screen reader's
// question (they come as events too), a timer, a paint that did not come through the limiter.
//
// Three kinds of event pass without it, because they never look: a descriptor's readiness (the
// serial line, the ticks and the read windows are descriptors), a request to repaint a window or
// a widget (the repaint itself comes as paints, which do look), and events to the feeder, the
// object whose handlers give the control its data. While nothing waits, the filter is not
// installed and an event costs nothing here.
class BeforeLook : public QObject
{
    Q_OBJECT

public:
    explicit BeforeLook(QObject *parent = nullptr);
    ~BeforeLook() override;

    // Events to feeder never look.
    void setFeeder(const QObject *feeder) { feeder_ = feeder; }

    // Something waits to be put on view: lookComing() is emitted before the next event that could
    // look, once.
    void arm();

signals:
    void lookComing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mayLook(const QObject *receiver, const QEvent *event) const;

    bool armed_ = false;
    const QObject *feeder_ = nullptr;
};
