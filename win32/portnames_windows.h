#pragma once

// The names of serial ports on Windows: COM1 to COM256, written "COM3", "com3" or as the device
// path "\\.\COM3". Anything else is no serial port; the refusal is one line, in the words the
// Linux side uses for a name that is no serial device.
#include <string>
#include <string_view>

namespace win32 {

inline constexpr int FirstComPort = 1;
inline constexpr int LastComPort = 256;

struct PortName
{
    int number = 0;      // 1 to 256; 0 when refused
    std::string problem; // why the name is no serial port, or empty
};
PortName parsePortName(std::string_view name);

// "COM3": the name the panel shows and remembers.
std::string portName(int number);

// L"\\.\COM3": the path CreateFile opens. COM10 and above can be opened only so, and the prefix
// does no harm below.
std::wstring devicePath(int number);

// The device of serial port n when nothing else names one: "COM1" for port 1.
std::string defaultSerialDevice(int n);

} // namespace win32
