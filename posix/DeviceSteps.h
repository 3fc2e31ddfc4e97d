#pragma once

#include "LineFormat.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <termios.h>

// The steps of claiming a serial device on a POSIX system, in the order SerialLine::open takes
// them, each on its own so that each can be tried alone. Every step that refuses returns the
// reason in one line; a step that opened something has given it back by then.
namespace DeviceSteps {

// The node: it must exist, be a character device, and not a terminal of a person or of the
// kernel (TerminalRules). Its device number names the lock file.
struct Node
{
    dev_t number = 0;
    QString problem;
};
Node checkNode(const QByteArray &device);

// The device's own name, links resolved (the system's realpath); empty when it cannot be resolved,
// with the reason's error number in err.
QByteArray realPath(const QByteArray &device, int *err = nullptr);

// The same for a device to claim: every name of one device meets the same lock file, so the name
// must survive the way to text and back, as the lock file is named in text.
struct Resolved
{
    QByteArray path;
    QString problem;
};
Resolved resolve(const QByteArray &device);

// Opens the device for reading and writing, without making it the controlling terminal and
// without waiting; it must be a terminal. A device in another program's exclusive mode is told
// with its holder when its lock file names one.
struct Opened
{
    int fd = -1;
    QString problem;
};
Opened openDevice(const QByteArray &path);

// Honours the lock file of the device (removing a stale one) and then the flock of another
// program on it, and takes the flock. Returns why the device is held, or nothing.
QString claim(int fd, const QString &lockDevice);

// The termios that carries settings: raw bytes both ways (no echo, no line editing, no signals,
// no translation, no flow control), the receiver on, the modem's carrier ignored, and a read that
// gives what waits without waiting.
termios withSettings(const termios &from, const LineSettings &settings);

// Puts the settings on the line and reads them back: a device that takes the call but keeps other
// values (a pseudo-terminal keeps 8 data bits and no parity) does not support them. On refusal
// the line gets back what it had.
QString putSettings(int fd, const LineSettings &settings);

// The terminal's exclusive mode: further opens are refused (but root's) until it is cleared.
void takeExclusive(int fd);
void giveBackExclusive(int fd);

// DTR and RTS stay asserted, as the driver raises them on open: no edge that would reset a board.
// A pseudo-terminal has no modem lines and refuses the call, which is no failure.
void keepModemLinesUp(int fd);

} // namespace DeviceSteps
