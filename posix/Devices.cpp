#include "Platform.h"

#include "DeviceSteps.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace Platform {

QByteArray defaultSerialDevice(int n)
{
    return "/dev/ttyS" + QByteArray::number(n - 1);
}

QString deviceRefusal(const QByteArray &device)
{
    return DeviceSteps::checkNode(device).problem;
}

QByteArray resolvedDevice(const QByteArray &device)
{
    char resolved[PATH_MAX];
    return ::realpath(device.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

QHash<QByteArray, QByteArray> stableDeviceNames()
{
    QHash<QByteArray, QByteArray> names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString &entry : byId.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QByteArray link = QFile::encodeName(byId.filePath(entry));
        const QByteArray target = resolvedDevice(link);
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link);
    }
    return names;
}

} // namespace Platform
