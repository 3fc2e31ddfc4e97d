/*
 * Sets two Qt environment variables, leaving alone one that is already set, even to an empty
 * value.
 */
#include "QtBackends.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

void defaultEnvironment(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, QByteArray(value));
}

} // namespace

void chooseQtBackends()
{
    defaultEnvironment("QT_NO_GLIB", "1");
    defaultEnvironment("QT_XCB_NO_MITSHM", "1");
}
