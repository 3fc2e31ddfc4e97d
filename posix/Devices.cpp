/*
 * Answers the platform's questions about serial devices with fixed names and with fresh lookups in
 * the file system; node checks and link resolving go through DeviceSteps, so the rules match those
 * for claiming.
 */
#include "Platform.h"

#include "DeviceSteps.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace Platform {

QByteArray defaultSerialDevice(int n)
{
    // Ports count from 1, device names from 0: n = 1 gives /dev/ttyS0.
    return "/dev/ttyS" + QByteArray::number(n - 1);
}

QByteArray exampleSerialDevice()
{
    return "/dev/ttyUSB0";
}

QString whereAdaptersShowUp()
{
    return QStringLiteral("a USB serial adapter shows up as /dev/ttyUSB0 or /dev/ttyACM0");
}

QString virtualBoardRefusal()
{
    return QString();
}

bool backslashSeparatesFolders()
{
    return false;
}

QString deviceRefusal(const QByteArray &device)
{
    // Nothing is opened, so an empty answer does not mean that the device is free.
    return DeviceSteps::checkNode(device).problem;
}

QByteArray resolvedDevice(const QByteArray &device)
{
    return DeviceSteps::realPath(device);
}

bool isCharacterDevice(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

QHash<QByteArray, QByteArray> stableDeviceNames()
{
    QHash<QByteArray, QByteArray> names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // QDir::System lets links to device nodes be listed.
    for (const QString &entry : byId.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QByteArray link = QFile::encodeName(byId.filePath(entry));
        const QByteArray target = resolvedDevice(link);
        // Of several links to one device, the first by name is kept; a dangling link resolves to
        // nothing and is passed over.
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link);
    }
    return names;
}

} // namespace Platform
