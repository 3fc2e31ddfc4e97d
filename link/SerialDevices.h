#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The serial devices present on this machine, for a person choosing the board's port. Never used
// to pick a port on its own: frames would go to whatever is there.
struct SerialDevice
{
    QByteArray device;   // the name to use: its stable name where it has one (on Linux its
                         // /dev/serial/by-id link), which stays the same from one plug-in to the next
    QByteArray resolved; // the device node it stands for ("/dev/ttyUSB0")
    QString description; // what the device says it is, where it says
};

// The devices the system lists as serial ports (Platform::serialPortsPresent), less those the
// panel refuses to take (consoles, terminals), sorted by name; problem tells why the system's list
// could not be read, where it could not.
QList<SerialDevice> serialDevicesPresent(QString *problem = nullptr);

// "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0 (/dev/ttyUSB0, FT232R USB UART)"
QString describe(const SerialDevice &d);
