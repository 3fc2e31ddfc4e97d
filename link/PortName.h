#pragma once

#include "DeviceName.h"

#include <QByteArray>
#include <QString>
#include <optional>

class SettingsFile;

// Which device serial port number n stands for. Device names stay bytes from where they are
// given until the device is opened: a file name need not be valid UTF-8, and it must reach the
// system unchanged.
// Where the device of a port came from, so that a report can say what to change.
enum class PortSource {
    CommandLine, // --port, or the virtual board of --demo
    Chosen,      // chosen in the error box during this run
    Environment, // DEMOPANEL_PORT<n>
    Remembered,  // chosen in the error box of an earlier run, kept in the settings file
    Default,     // the platform's n-th serial port
};

struct PortDevice
{
    QByteArray device; // empty when the port names no device (see problem)
    QString problem; // why the port names no usable device; empty when it does
    PortSource source = PortSource::Default;
};

// The device of serial port n, first to last: the device given to this run (the command line, or
// the demo's board), the path in DEMOPANEL_PORT<n> when that is set, the device the user chose
// for the port before and the panel remembered, the platform's n-th serial port
// (Platform::defaultSerialDevice). A variable that is set but empty names no device: it is
// refused, never taken as "unset", so it cannot fall back to a default port that may be the
// system console.
PortDevice resolvePortDevice(int n, const std::optional<QByteArray> &given, const std::optional<QByteArray> &environment,
                             const std::optional<QByteArray> &remembered);

// The same from this process's environment and the settings file, once for the run: the
// variable is read only when nothing was given, and the file only when neither names a device.
// A settings file that cannot be read, or whose value is no device name, is the port's problem.
PortDevice resolvePort(int n, const std::optional<QByteArray> &given, SettingsFile &settings);

// The name of DEMOPANEL_PORT<n>.
QByteArray portVariable(int n);

// The device the user chose for port n, kept in the panel's settings file, if any, or why the
// file or its value cannot be read; and remembering a new choice, which returns why it could not
// be remembered (a settings file that cannot be read is left as it is).
struct RememberedDevice
{
    std::optional<QByteArray> device;
    QString problem; // one line naming the settings file
};
RememberedDevice rememberedPortDevice(SettingsFile &settings, int n);
QString rememberPortDevice(SettingsFile &settings, int n, const QByteArray &device);
