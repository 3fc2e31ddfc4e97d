#pragma once

#include "PortName.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

class SettingsFile;

// The program's error report: what ends the program when an error escapes an event handler.
namespace ErrorReport {

// Sets what runs once as a report begins, before its lines and its box, and before a failure to
// open the port at start ends the program: the last chance to end what the run keeps.
void onReport(std::function<void()> hook);

// True while a report is under way; then no handler runs.
bool begun();

// Writes "demopanel: error: <message>" to stderr, shows the message in a modal box when the
// program runs on a real display, and ends the process with status 1, closing the port on the
// way so that the line gets its settings back.
[[noreturn]] void report(const QString &message);

// The report of port 1 that cannot be opened at start: the error line, where the device's name
// came from when that is not plain (the environment, the remembered choice and the settings file,
// the default), the serial devices present, and how to choose one, on stderr; on a real display
// the same but the last in a box that also lets the user choose the device, starting from
// chosenBefore, and says beforehand when a choice cannot be remembered in settings. Returns the
// device chosen (the report is then over and the caller tries again with it); with no display,
// or when the box is closed, ends the process with status 1.
QByteArray reportPortFailure(const QString &message, const PortDevice &port, SettingsFile &settings,
                             const QByteArray &chosenBefore = QByteArray());

// One line on stderr, "demopanel: <line>", for what the program goes on after.
void note(const QString &line);

// Runs one event handler. Handlers trap nothing: an exception that leaves one ends the program
// through report(). Qt lets no exception cross its event loop, so the catch sits here, where the
// handler is called.
template <typename Handler>
void guard(Handler &&handler)
{
    if (begun())
        return;
    try {
        handler();
    } catch (const std::exception &e) {
        report(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace ErrorReport
