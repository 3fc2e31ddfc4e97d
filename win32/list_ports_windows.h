#pragma once

// The serial ports present, as the system lists them in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (each
// value there is a driver's device path, its data the port's name). Every serial driver
// enters its ports there, USB adapters while they are plugged in, and so does Wine.
#include <string>
#include <vector>

namespace win32 {

struct ComPort
{
    std::string name;   // "COM3"
    std::string device; // the driver's device: "\Device\Serial0", "\Device\VCP0"
};

struct ComPorts
{
    std::vector<ComPort> ports; // by COM number; names that are no COMn last, by name
    std::string problem;        // why the list could not be read, or empty (no ports is no problem)
};

ComPorts comports();

} // namespace win32
