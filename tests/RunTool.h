#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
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

// A window's client area on the screen.
QRect clientOf(const QString &id);
QSize clientSizeOf(const QString &id);

// A top-level window's rectangle on the screen with the window manager's frame around it (its
// client area alone when the window manager gives no frame).
QRect frameOf(const QString &id);

// Keys pressed in a window, which is made the active one first (xdotool's names: "ctrl+t").
void keysTo(const QString &id, const QString &keys);

// Select all and copy in the focused widget, as a person would; what the clipboard then holds.
QString copyAll();

// A picture of a window as the X server shows it.
QImage grabWindow(const QString &id);

// What a screen reader sees of a running program (tests/atspi-names.py): one line per accessible
// object, "role<TAB>name<TAB>text".
QString accessibleNames(const QString &application);
