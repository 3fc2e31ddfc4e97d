#pragma once

#include <QByteArray>
#include <QString>

// A device name fit for a one-line message: printable characters as they are, everything else
// (control characters, line separators, invisible format characters, bytes that are not UTF-8,
// the backslash itself where it is no separator of folders) as C-style escapes of its bytes, so
// that a name can neither split a message nor hide what it holds.
QString displayDeviceName(const QByteArray &name);

namespace Platform {

// Whether a backslash separates the folders of a path (Windows: "C:\Users", "\\.\COM10"), so
// that a name shows it as it is; there no name holds a control character to be confused with.
bool backslashSeparatesFolders();

} // namespace Platform
