#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

// The classic lock file of a serial device (LCK..ttyS0 in the system's lock directory), which
// holds the process id of its holder as ten right-aligned digits and a newline. Serial programs
// honour it so that two of them never share one device.
namespace PortLock {

// "LCK..ttyS0" for /dev/ttyS0, "LCK..pts_3" for /dev/pts/3: the path below /dev with '/' as '_'.
QString fileName(const QString &device);

// The device's name in the text of /sys/dev/char/MAJOR:MINOR/uevent (its DEVNAME line), if any.
std::optional<QByteArray> deviceNameIn(const QByteArray &uevent);

// The name under /dev of the character device with that number ("/dev/pts/3" for 136:3,
// "/dev/ttyUSB0" from the system's device list), so that every path to one device, a link or
// another node of the same number, meets one lock file; otherwise the path it was reached by.
QString lockDevice(dev_t device, const QString &reachedBy);

// "      1234\n" for process 1234.
QByteArray content(qint64 pid);

// The holder's process id in a lock file's content, in the text form any serial program writes
// (leading blanks, digits, optional newline) or the binary one of old Kermit and UUCP (the id as
// a 4-byte int); nothing when the content names no process, which includes numbers outside the
// range of process ids (they would wrap when checked).
std::optional<qint64> holderOf(const QByteArray &content);

// The holder named by the lock file at path when that is a regular file, read without following a
// link or waiting; nothing when it names none or cannot be read.
std::optional<qint64> readHolder(const QString &path);

// A lock is stale when it names no process or a process that is gone.
bool isStale(std::optional<qint64> holder, const std::function<bool(qint64)> &processAlive);

// The lock directory in use: the first of /var/lock, /run/lock and /tmp this process can write.
QString directory();

// Whether process pid exists on this machine.
bool processAlive(qint64 pid);

// What the lock file of a device says about it.
struct Check
{
    std::optional<qint64> holder; // another live process that holds the device
    QString problem;              // the lock file cannot be honoured: what is wrong with it
};

// Checks the lock file of device: removes it when stale, tells the holder when another live
// process holds it, and the problem when the file is not a lock file that can be read (a
// directory, a link, a special file, unreadable) or is stale but cannot be removed. The device is
// free only when both are empty.
//
// A stale lock is removed only under an exclusive flock of it, after checking that the path still
// names that very file with that very content: a program that took the device over meanwhile
// keeps its fresh lock. beforeTakeover runs between the first read and the takeover (for tests).
Check check(const QString &device, const std::function<void()> &beforeTakeover = {});

// The path of the lock file of device, and the same fit for a one-line message.
QString path(const QString &device);
QString displayPath(const QString &device);

// Writes this process's lock file for device, with link() so that no other program's lock is
// replaced (a lock file of this process's own, in whatever format, is), and reads it back.
// Returns why it could not, in one line.
QString stamp(const QString &device);

// Removes this process's lock file for device, if it is this process's.
void release(const QString &device);

} // namespace PortLock
