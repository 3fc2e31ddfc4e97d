/*
 * Sets QT_NO_GLIB to 1 unless the variable exists already, even if empty.
 */
#include "EventLoop.h"

#include <QByteArray>
#include <QtGlobal>

void chooseEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
}
