/*
 * Builds the list of ports a person can choose from by joining two Platform lookups, the ports
 * present and a map of stable names. describe() turns one entry of that list into a line of text.
 */
#include "SerialDevices.h"

#include "Platform.h"
#include "PortName.h"

#include <QHash>

QList<SerialDevice> serialDevicesPresent(QString *problem)
{
    const QHash<QByteArray, QByteArray> stable = Platform::stableDeviceNames();
    const Platform::SerialPortsPresent present = Platform::serialPortsPresent();
    if (problem)
        *problem = present.problem;
    QList<SerialDevice> devices;
    for (const Platform::SerialPortsPresent::Port &port : present.ports) {
        const QByteArray &node = port.device;
        if (!Platform::deviceRefusal(node).isEmpty())
            continue;
        const QByteArray resolved = Platform::resolvedDevice(node);
        // Stable names are looked up by resolved node; a port without one keeps its listed name,
        // and an unresolved port stands for itself.
        devices.append({stable.value(resolved, node), resolved.isEmpty() ? node : resolved, port.description});
    }
    std::sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) { return a.device < b.device; });
    return devices;
}

QString describe(const SerialDevice &d)
{
    QStringList about;
    // Shown only where it differs, so that a port without a stable name is not named twice.
    if (d.resolved != d.device)
        about << displayDeviceName(d.resolved);
    if (!d.description.isEmpty())
        about << d.description;
    return about.isEmpty() ? displayDeviceName(d.device)
                           : QStringLiteral("%1 (%2)").arg(displayDeviceName(d.device), about.join(QLatin1String(", ")));
}
