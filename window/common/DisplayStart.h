#pragma once

#include <QString>

#include <functional>

// A program's start on the window system, as the panel and the virtual board make it. Qt ends a
// program that finds no display with several lines of its own and an abort; watched, the program
// says instead in one line why there is no display, and ends with status 1.
namespace DisplayStart {

// Why the window system could not be started: no display named (DISPLAY and WAYLAND_DISPLAY are
// not set and no platform was chosen), a display that cannot be reached, or else what the toolkit
// said first.
struct Why
{
    QString text;          // "no display to show the window on (DISPLAY is not set)", ...
    bool displayNotSet = false;
};
Why whyNoDisplay(const QString &window, const QString &toolkitSaid);

// Watches from just before the application object is made (watch) until just after (end). A fatal
// message meanwhile calls say with why there is no display (for the one line), then ends the
// process with status 1. What the toolkit says before that is held back; once the start
// succeeded it is passed on where showHeldBack asks, else dropped. window is how the lines name
// the program's window ("the window", "the board's window").
void watch(const QString &window, std::function<void(const Why &)> say, bool showHeldBack);
void end();

// Drops, from now on, Qt's warning that XDG_RUNTIME_DIR is not set, and passes every other
// message on: for a run that keeps nothing in the runtime folder, where the warning only alarms.
void dropRuntimeDirWarning();

} // namespace DisplayStart
