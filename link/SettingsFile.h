#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The panel's settings file, demopanel/demopanel.conf in the user's configuration folder, in the
// INI format that QSettings writes; it holds the device the user chose for each serial port
// ("[ports]" and "port1=@ByteArray(/dev/ttyUSB0)"). It is read without QSettings: only a regular
// file, opened without blocking and checked after the open, and only as much as a few device names
// take, so that a FIFO, a device or a huge file in its place can neither stop nor swamp the panel.
// Reading is split in two: the bytes (readText) and what they say (deviceIn), which is a pure
// function of the bytes.
namespace SettingsFile {

// More than this and the file is refused: it holds a few short device names.
constexpr qsizetype MostBytes = 16 * 1024;
// A device name longer than this is refused: no path the system opens is longer.
constexpr qsizetype LongestDevice = 4095;

// The file's path: $XDG_CONFIG_HOME/demopanel/demopanel.conf where that variable is an absolute
// path, else $HOME/.config/demopanel/demopanel.conf (a relative value is ignored, as the XDG rule
// says); nothing when there is no absolute home either.
std::optional<QByteArray> pathFor(const std::optional<QByteArray> &xdgConfigHome, const std::optional<QByteArray> &home);

// The same for this process's environment (and the user's home from the password database when
// HOME is not an absolute path).
std::optional<QByteArray> path();

struct Text
{
    bool exists = false;
    QByteArray text;
    QString problem; // why the file cannot be read, naming it, in one line; empty when it was read
};

// The bytes of the settings file at path: nothing when it does not exist; a problem when it is not
// a regular file, cannot be read or is larger than MostBytes.
Text readText(const QByteArray &path);

struct Device
{
    std::optional<QByteArray> device; // nothing when the key is absent or holds no device
    QString problem;                  // why the value cannot be taken as a device name
};

// The device under key ("ports/port1") in the text of a settings file, decoded as QSettings
// decodes it: a byte array (@ByteArray(...)), a text (in UTF-8) or nothing (@Invalid()). Any other
// kind of value, a list, a name with a NUL byte or one longer than LongestDevice is a problem.
Device deviceIn(const QByteArray &text, const QString &key);

} // namespace SettingsFile
