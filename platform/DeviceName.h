#pragma once

#include <QByteArray>
#include <QString>

// A device name fit for a one-line message: printable characters as they are, everything else
// (control characters, line separators, invisible format characters, bytes that are not UTF-8,
// the backslash itself) as C-style escapes of its bytes, so that a name can neither split a
// message nor hide what it holds.
QString displayDeviceName(const QByteArray &name);
