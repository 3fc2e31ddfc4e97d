#include "Platform.h"

#include "DeviceSteps.h"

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

} // namespace Platform
