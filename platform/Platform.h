#pragma once

// What a platform gives the panel and the virtual board: everything that differs between
// operating systems is behind these declarations, and nothing above them (link/, window/, board/)
// calls the system for it. posix/ gives them on Linux; docs/porting.md tells, piece by piece,
// what Windows and macOS would put here and what it costs.
//
// - SerialLine: the serial device, claimed for this process alone (SerialLine.h);
// - ExactTimer: a timer that fires when its time is up, not up to a millisecond late (ExactTimer.h);
// - StopSignals: a request to stop from outside (SIGTERM, Ctrl+C, a closed terminal) delivered by
//   the event loop (StopSignals.h);
// - RecordFile: where a recording goes, written without ever waiting on its reader (RecordFile.h);
// - the standard streams: closed ones filled first thing, output never waited for, input through
//   the event loop (StandardStreams.h);
// - for the virtual board: PseudoTerminal, the board's side of a pseudo-terminal pair
//   (PseudoTerminal.h); OwnLink, a symbolic link removed only while it is still its own
//   (OwnLink.h);
// - the free functions below.

#include "DeviceName.h"
#include "ExactTimer.h"
#include "LineFormat.h"
#include "OwnLink.h"
#include "PseudoTerminal.h"
#include "RecordFile.h"
#include "SerialLine.h"
#include "StandardStreams.h"
#include "StopSignals.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>

namespace Platform {

// The device of serial port n when nothing else names one: "/dev/ttyS0" for port 1.
QByteArray defaultSerialDevice(int n);

// Why the device may not be taken as a board's line (missing, not a serial device, a terminal of
// a person or of the kernel), or nothing when it may; the first check of SerialLine::open, for
// lists of devices to choose from.
QString deviceRefusal(const QByteArray &device);

// An example of a board's device, for hints: "/dev/ttyUSB0", "COM3".
QByteArray exampleSerialDevice();

// Where a person finds a board's device, for the report that lists none: "a USB serial adapter
// shows up as /dev/ttyUSB0 or /dev/ttyACM0".
QString whereAdaptersShowUp();

// The device's own name, links resolved; empty when it cannot be resolved.
QByteArray resolvedDevice(const QByteArray &device);

// Whether path names a character device (a serial line, a terminal, ...), links followed.
bool isCharacterDevice(const QByteArray &path);

// Names of devices that stay the same from one plug-in to the next (on Linux the links in
// /dev/serial/by-id), by the device's own name; the first in name order where several name one.
// None on Windows: a COM number is what stays.
QHash<QByteArray, QByteArray> stableDeviceNames();

// The serial ports the system lists as present (on Linux the devices Qt Serial Port finds, on
// Windows the ports in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), in no order, and why the list could
// not be read, if it could not: for a person choosing the board's port, never to pick one.
struct SerialPortsPresent
{
    struct Port
    {
        QByteArray device;   // its name: "/dev/ttyUSB0", "COM3"
        QString description; // what it says it is, where it says
    };
    QList<Port> ports;
    QString problem;
};
SerialPortsPresent serialPortsPresent();

// Ends the process at once with status: standard output and error are flushed, and no handler,
// destructor or further event runs. What the process held outside itself must be given back
// before (SerialLine::releaseAllHeld). A recording's file that the run made but never kept is
// removed (RecordFile).
[[noreturn]] void endProcessNow(int status);

// The system's own words for an error number of the platform (errno on Linux: "No such file or
// directory"; on Windows the system's error code, GetLastError's: "The system cannot find the file
// specified.").
QString errorText(int err);

// Why the virtual board of --demo cannot run on this platform, in one line that says what to use
// instead; nothing where it can (Linux: it stands on a pseudo-terminal pair).
QString virtualBoardRefusal();

// A child program that ends when this process ends, however that ends (it gets SIGTERM).
struct TiedChild
{
    qint64 id = 0;        // its process id; 0 when it could not be started
    QByteArray firstLine; // the first line it printed on its standard output, without the newline
    QString error;        // why it could not be started (the system's reason)
};

// Starts program with arguments, waits at most timeoutMs for its first line (that line, then its
// standard output is closed on this side), and returns it.
TiedChild startTiedChild(const QByteArray &program, const QByteArrayList &arguments, int timeoutMs);

// Asks a child started so to end.
void stopChild(qint64 id);

} // namespace Platform
