#include "BeforeLook.h"

#include <QCoreApplication>
#include <QEvent>

BeforeLook::BeforeLook(QObject *parent) : QObject(parent)
{
}

BeforeLook::~BeforeLook()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// The filter is in place only while armed: an event that comes while nothing waits goes its way
// without it. Installed again, it is the application's first filter.
void BeforeLook::arm()
{
    if (armed_)
        return;
    armed_ = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool BeforeLook::eventFilter(QObject *watched, QEvent *event)
{
    if (armed_ && mayLook(watched, event)) {
        armed_ = false;
        QCoreApplication::instance()->removeEventFilter(this); // safe from within the filter
        emit lookComing();
    }
    return false;
}

bool BeforeLook::mayLook(const QObject *receiver, const QEvent *event) const
{
    switch (event->type()) {
    case QEvent::SockAct:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        return false;
    default:
        return receiver != feeder_;
    }
}

#include "moc_BeforeLook.cpp"
