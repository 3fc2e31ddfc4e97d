#include "PortName.h"

#include <QtGlobal>

QString portDevice(int n, const std::optional<QString> &override)
{
    if (override && !override->isEmpty())
        return *override;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

QString portDevice(int n)
{
    const QByteArray name = "DEMOPANEL_PORT" + QByteArray::number(n);
    if (!qEnvironmentVariableIsSet(name.constData()))
        return portDevice(n, std::nullopt);
    return portDevice(n, qEnvironmentVariable(name.constData()));
}
