/*
 * Reports an error on stderr and, on a real display, in a box, then ends the process with status
 * 1. The flag reportBegun goes up first, so that guard starts no handler while a box runs its
 * event loop. A port failure has a way back: a device chosen in the box is returned and the flag
 * is lowered again.
 */
#include "ErrorReport.h"

#include "PortPicker.h"
#include "ProcessEnd.h"
#include "SerialDevices.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <utility>

namespace ErrorReport {

namespace {

bool reportBegun = false;

// A function-local static is made on first use, so a hook can be set whatever the order in which
// source files initialize their globals.
std::function<void()> &reportHook()
{
    static std::function<void()> hook;
    return hook;
}

void runReportHook()
{
    // The hook is taken out before it is called, so it runs once at most, even if it leads to
    // another report.
    if (const std::function<void()> hook = std::exchange(reportHook(), nullptr))
        hook();
}

void writeLines(const QStringList &lines)
{
    for (const QString &line : lines)
        std::fprintf(stderr, "demopanel: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Boxes are for a person at a screen: not on the offscreen or minimal platforms of tests and
// scripts.
bool onRealDisplay()
{
    const QString platform = QGuiApplication::platformName();
    // The cast gives null when there is no application object or only a QCoreApplication, and
    // neither can show a box.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
           && platform != QLatin1String("minimal");
}

} // namespace

void onReport(std::function<void()> hook)
{
    reportHook() = std::move(hook);
}

bool begun()
{
    return reportBegun;
}

void report(const QString &message)
{
    reportBegun = true;
    runReportHook();
    const QString line = QStringLiteral("error: ") + message;
    writeLines({line});
    // The box runs an event loop of its own; begun() keeps every handler out of it meanwhile.
    if (onRealDisplay())
        QMessageBox::critical(nullptr, QStringLiteral("demopanel"), QStringLiteral("demopanel: ") + line);
    endProcess(1);
}

QByteArray reportPortFailure(const QString &message)
{
    reportBegun = true;
    const QList<SerialDevice> devices = serialDevicesPresent();
    QStringList lines{QStringLiteral("error: ") + message};
    if (devices.isEmpty()) {
        lines << QStringLiteral("no serial devices found (a USB serial adapter shows up as /dev/ttyUSB0 or /dev/ttyACM0)");
    } else {
        lines << QStringLiteral("serial devices present:");
        for (const SerialDevice &d : devices)
            lines << QStringLiteral("  ") + describe(d);
    }
    lines << QStringLiteral("choose the board's device with --port DEVICE or DEMOPANEL_PORT1=DEVICE");
    writeLines(lines);
    if (onRealDisplay()) {
        QStringList shown = lines;
        shown.removeLast(); // the box itself is the way to choose
        shown.first().prepend(QLatin1String("demopanel: "));
        if (const std::optional<QByteArray> chosen = askForPort(shown.join(QLatin1Char('\n')), devices)) {
            // Handlers may run again from here. The hook has not run yet and stays set for a later
            // report.
            reportBegun = false;
            return *chosen;
        }
    }
    runReportHook();
    endProcess(1);
}

} // namespace ErrorReport
