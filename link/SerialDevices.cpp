#include "SerialDevices.h"

#include "Platform.h"
#include "PortName.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSerialPortInfo>

namespace {

// The stable names under /dev/serial/by-id, by the device node each links to.
QHash<QByteArray, QByteArray> stableNames()
{
    QHash<QByteArray, QByteArray> names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString &entry : byId.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QByteArray link = QFile::encodeName(byId.filePath(entry));
        const QByteArray target = Platform::resolvedDevice(link);
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link);
    }
    return names;
}

} // namespace

QList<SerialDevice> serialDevicesPresent()
{
    const QHash<QByteArray, QByteArray> stable = stableNames();
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QByteArray node = QFile::encodeName(info.systemLocation());
        if (!Platform::deviceRefusal(node).isEmpty())
            continue;
        const QByteArray resolved = Platform::resolvedDevice(node);
        devices.append({stable.value(resolved, node), resolved.isEmpty() ? node : resolved, info.description()});
    }
    std::sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) { return a.device < b.device; });
    return devices;
}

QString describe(const SerialDevice &d)
{
    QStringList about;
    if (d.resolved != d.device)
        about << displayDeviceName(d.resolved);
    if (!d.description.isEmpty())
        about << d.description;
    return about.isEmpty() ? displayDeviceName(d.device)
                           : QStringLiteral("%1 (%2)").arg(displayDeviceName(d.device), about.join(QLatin1String(", ")));
}
