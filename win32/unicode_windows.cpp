/*
 * Converts text between UTF-8 and UTF-16 with the Win32 calls, and escapes control characters for
 * one-line messages. Both conversions ask the system twice: first for the length, then to fill a
 * string of just that size.
 */
#include "unicode_windows.h"

#include <windows.h>

#include <climits>
#include <cstdio>

namespace win32 {

std::wstring widen(std::string_view utf8)
{
    // The Win32 calls take the length as an int and fail on 0, so empty text and text longer than
    // INT_MAX both give an empty string.
    if (utf8.empty() || utf8.size() > size_t(INT_MAX))
        return std::wstring();
    const int size = int(utf8.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(size_t(wide > 0 ? wide : 0), L'\0');
    if (wide > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), wide);
    return out;
}

std::string narrow(std::wstring_view utf16)
{
    if (utf16.empty() || utf16.size() > size_t(INT_MAX))
        return std::string();
    const int size = int(utf16.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            // Room for four characters and the terminating null: a tab (9) becomes \x09.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace win32
