#include "Platform.h"

#include <QFile>
#include <QSerialPortInfo>

namespace Platform {

// Qt Serial Port knows where Linux lists its serial devices (udev, /sys/class/tty) and what each
// says it is; the device itself is SerialLine's.
SerialPortsPresent serialPortsPresent()
{
    SerialPortsPresent present;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        present.ports.append({QFile::encodeName(info.systemLocation()), info.description()});
    return present;
}

} // namespace Platform
