#pragma once

// Text between the panel (UTF-8) and the system's wide-character calls (UTF-16). A sequence that
// does not convert becomes U+FFFD, so a message is never cut short.
#include <string>
#include <string_view>

namespace win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text fit for a one-line message: control characters (a line break in a file name) become
// C-style escapes (\x0a), so that a name cannot split the line. The backslash stays as it is: it
// is the path separator here.
std::string oneLine(std::string_view text);

} // namespace win32
