#include "BeforeLook.h"

#include <QCoreApplication>
#include <QEvent>

BeforeLook::BeforeLook(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

BeforeLook::~BeforeLook()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool BeforeLook::eventFilter(QObject *watched, QEvent *event)
{
    if (armed_ && mayLook(watched, event)) {
        armed_ = false;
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
