/*
 * Turns what a user may write for a serial port into its number, and a number back into the name
 * shown or the path opened. Only parsePortName checks the range; the functions that build names
 * take the number as it is.
 */
#include "portnames_windows.h"

namespace win32 {

namespace {

// The prefix must be in capitals, as only the text's ASCII letters are raised.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

PortName parsePortName(std::string_view name)
{
    const PortName refused{0, "not a serial device (serial ports are named COM1 to COM256)"};
    // "\\.\com12" becomes "com12", then the digits "12" and the number 12.
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    if (!startsWithNoCase(name, "COM"))
        return refused;
    const std::string_view digits = name.substr(3);
    // Digits only, no sign, no leading zero ("COM01" is no device), at most three.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0')
        return refused;
    // Three digits reach 999 at most, so this cannot overflow; "COM257" is refused by the range
    // check below.
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return refused;
        number = number * 10 + (c - '0');
    }
    if (number < FirstComPort || number > LastComPort)
        return refused;
    return {number, std::string()};
}

std::string portName(int number)
{
    return "COM" + std::to_string(number);
}

std::wstring devicePath(int number)
{
    return L"\\\\.\\COM" + std::to_wstring(number);
}

std::string defaultSerialDevice(int n)
{
    return portName(n);
}

} // namespace win32
