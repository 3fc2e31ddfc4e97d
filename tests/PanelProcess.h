#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

// The real program ($DEMOPANEL_BIN) as the tests start it, and what it leaves on a device.

// The panel's lock file for a device, which it names by the device's canonical path.
QString lockPathOf(const QString &device);

// A wrapper that runs the panel as the user nobody, without groups: for refusals that root, whom
// permissions and exclusive mode do not stop, would never see.
extern const QStringList asNobody;

// Whether the test can use asNobody: it runs as root and setpriv is installed.
bool canRunAsNobody();

// Starts the panel with DEMOPANEL_PORT1 set to device, byte for byte (the environment is inherited
// as it is, so names that are not UTF-8 arrive unchanged), or unset; through the wrapper when one
// is given; with the NAME=value assignments of environment besides (NAME= sets it empty). A failure
// to start fails the running test.
void startPanel(QProcess &panel, const std::optional<QByteArray> &device, const QStringList &wrapper = {},
                const QStringList &args = {}, const QStringList &environment = {});

// Whether the machine's default port 1, /dev/ttyS0, is its system console (then the panel refuses
// it, and a test may start the panel on the default without writing to a board).
bool defaultPortIsAConsole();

// The panel's own report from what it wrote to stderr: from its first line on, less whatever the
// toolkit said before it.
QByteArray reportIn(const QByteArray &err);
