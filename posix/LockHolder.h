#pragma once

#include <QString>
#include <optional>

// Who holds a serial device according to its lock file, for a refusal that has no other way to
// name the holder (a device in exclusive mode, which says only "busy").

// The live process that the lock file of device names, if any. Only reads: a stale or odd lock
// file is the open's to deal with.
std::optional<qint64> liveLockHolder(const QString &device);

// "process 1234, minicom": the process id and, where /proc lets this user read it, its command
// name.
QString describeProcess(qint64 pid);
