#include "LockHolder.h"

#include "PortLock.h"

#include <QFile>

std::optional<qint64> liveLockHolder(const QString &device)
{
    const std::optional<qint64> holder = PortLock::readHolder(PortLock::path(device));
    if (!holder || !PortLock::processAlive(*holder))
        return std::nullopt;
    return holder;
}

QString describeProcess(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name;
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    // A command name is what the process chose to call itself: only its printable part is shown.
    name.removeIf([](QChar c) { return !c.isPrint(); });
    if (name.isEmpty())
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("process %1, %2").arg(pid).arg(name);
}
