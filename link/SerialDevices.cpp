#include "SerialDevices.h"

#include "Platform.h"
#include "PortName.h"

#include <QFile>
#include <QHash>
#include <QSerialPortInfo>

QList<SerialDevice> serialDevicesPresent()
{
    const QHash<QByteArray, QByteArray> stable = Platform::stableDeviceNames();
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
