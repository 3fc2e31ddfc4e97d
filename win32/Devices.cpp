/*
 * Answers the Platform questions for Windows by handing them to the win32 core, with SeamText
 * converting names and texts between Qt's types and the core's. The core's parsing and port
 * listing report failure in a problem text, empty on success; the functions here pass that text on
 * or test it for emptiness. No state is kept between calls.
 */
#include "Platform.h"

#include "SeamText.h"
#include "errors_windows.h"
#include "list_ports_windows.h"
#include "portnames_windows.h"

namespace Platform {

QByteArray defaultSerialDevice(int n)
{
    return SeamText::seamName(win32::defaultSerialDevice(n));
}

QByteArray exampleSerialDevice()
{
    return "COM3";
}

QString whereAdaptersShowUp()
{
    return QStringLiteral("a USB serial adapter shows up as a COM port, COM3 or above; the Device Manager lists it under "
                          "Ports (COM & LPT)");
}

QString virtualBoardRefusal()
{
    return QStringLiteral("--demo is not available on Windows: the virtual board stands on a Linux pseudo-terminal, which "
                          "Windows has no counterpart of without a null-modem driver; connect the board and give its port, "
                          "as in --port COM3");
}

bool backslashSeparatesFolders()
{
    return true;
}

// A COM port's name says all: COM1 to COM256, with or without \\.\; that a port by the name is
// there, and is a serial line, the open finds out.
QString deviceRefusal(const QByteArray &device)
{
    return SeamText::words(win32::parsePortName(SeamText::coreName(device)).problem);
}

QByteArray resolvedDevice(const QByteArray &device)
{
    const win32::PortName name = win32::parsePortName(SeamText::coreName(device));
    // Rebuilt from the parsed number, so differing spellings of one port give the same name; a
    // name that does not parse gives an empty array.
    return name.problem.empty() ? SeamText::seamName(win32::portName(name.number)) : QByteArray();
}

bool isCharacterDevice(const QByteArray &path)
{
    // Only the name is parsed, so true does not mean that the port exists.
    return win32::parsePortName(SeamText::coreName(path)).problem.empty();
}

QHash<QByteArray, QByteArray> stableDeviceNames()
{
    return {};
}

SerialPortsPresent serialPortsPresent()
{
    const win32::ComPorts found = win32::comports();
    SerialPortsPresent present;
    for (const win32::ComPort &port : found.ports)
        present.ports.append({SeamText::seamName(port.name), SeamText::words(port.device)});
    // Set whether or not ports were found: a list and a problem can come back together.
    present.problem = SeamText::words(found.problem);
    return present;
}

QString errorText(int err)
{
    // Files.cpp casts its DWORD errors to int; this cast restores the same 32-bit value.
    return SeamText::words(win32::systemErrorText(static_cast<unsigned long>(err)));
}

} // namespace Platform
