#pragma once

// The system's own words for an error, for the reason part of a one-line refusal.
#include <string>

namespace win32 {

// What GetLastError (or an I/O completion) gave: "Access is denied." FormatMessage's text in
// English where the system has it, else in the system's language, on one line without its line
// break; "error N" for a number the system has no words for.
std::string systemErrorText(unsigned long code);

// The C runtime's words for an errno value.
std::string errnoText(int err);

} // namespace win32
