#pragma once

#include <QString>
#include <exception>

// The program's error report: what ends the program when an error escapes an event handler.
namespace ErrorReport {

// True once a report has begun; from then on no handler runs any more.
bool begun();

// Writes "demopanel: error: <message>" to stderr, shows the same text in a modal box when the
// program runs on a real display, and ends the process with status 1.
[[noreturn]] void report(const QString &message);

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
