#include "list_ports_windows.h"

#include "errors_windows.h"
#include "portnames_windows.h"
#include "unicode_windows.h"

#include <windows.h>

#include <algorithm>
#include <tuple>

namespace win32 {

ComPorts comports()
{
    ComPorts found;
    HKEY key = nullptr;
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
    // The key is made when the first serial driver starts: no key, no ports.
    if (opened == ERROR_FILE_NOT_FOUND)
        return found;
    if (opened != ERROR_SUCCESS) {
        found.problem = "cannot read the serial ports present (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM): " + systemErrorText(DWORD(opened));
        return found;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t value[256];
        wchar_t data[256];
        DWORD valueSize = DWORD(std::size(value));
        DWORD dataSize = DWORD(sizeof data - sizeof(wchar_t)); // room for the terminator added below
        DWORD type = 0;
        const LSTATUS read = ::RegEnumValueW(key, index, value, &valueSize, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataSize);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read == ERROR_MORE_DATA)
            continue; // no name of a port is that long
        if (read != ERROR_SUCCESS) {
            found.problem = "cannot read the serial ports present (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM): " + systemErrorText(DWORD(read));
            break;
        }
        if (type != REG_SZ)
            continue;
        // Registry strings need not end in a terminator; the size says where it ends.
        size_t length = dataSize / sizeof(wchar_t);
        data[length] = L'\0';
        while (length > 0 && data[length - 1] == L'\0')
            --length;
        found.ports.push_back({narrow(std::wstring_view(data, length)), narrow(std::wstring_view(value, valueSize))});
    }
    ::RegCloseKey(key);

    const auto order = [](const ComPort &port) {
        const int number = parsePortName(port.name).number;
        return std::make_tuple(number == 0, number, port.name);
    };
    std::sort(found.ports.begin(), found.ports.end(), [&](const ComPort &a, const ComPort &b) { return order(a) < order(b); });
    return found;
}

} // namespace win32
