#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// Runs a program to its end (killed after timeoutMs); returns what it printed on stdout, less the
// trailing newline, or nothing when it did not end in time. The end-to-end tests drive and read
// the X server with it.
QString tool(const QString &program, const QStringList &args, int timeoutMs = 10000);

// xdotool with the given arguments.
QString xdo(const QStringList &args);

// The first visible window whose name matches the pattern, once there is one (xdotool search
// --sync, for up to 30 s): its id, or nothing.
QString waitForWindow(const QString &namePattern);

// The top-left corner of a window's client area on the screen.
QPoint windowOrigin(const QString &id);

// A left click at a point of a window's client area, as a person's mouse makes it.
void clickIn(const QString &id, QPoint at);
