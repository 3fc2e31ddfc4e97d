#include "ErrorReport.h"

#include "ErrorBox.h"
#include "Platform.h"
#include "PortPicker.h"
#include "ProcessEnd.h"
#include "SerialDevices.h"
#include "SettingsFile.h"

#include <QGuiApplication>

#include <cstdio>
#include <utility>

namespace ErrorReport {

namespace {

bool reportBegun = false;

std::function<void()> &reportHook()
{
    static std::function<void()> hook;
    return hook;
}

void runReportHook()
{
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
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
           && platform != QLatin1String("minimal");
}

// The report's lines after the error line that depend on where port n's device came from: what
// the name is (none when the user just gave it), and how to choose another.
QStringList portOrigin(int n, const PortDevice &port, const SettingsFile &settings)
{
    const QString device = displayDeviceName(port.device);
    switch (port.source) {
    case PortSource::CommandLine:
    case PortSource::Chosen:
        return {};
    case PortSource::Environment:
        if (port.device.isEmpty())
            return {QStringLiteral("the device comes from the environment variable %1, which is empty").arg(QString::fromLatin1(portVariable(n)))};
        return {QStringLiteral("%1 comes from the environment variable %2").arg(device, QString::fromLatin1(portVariable(n)))};
    case PortSource::Remembered:
        if (port.device.isEmpty())
            return {QStringLiteral("the device chosen in an earlier run is remembered in %1, which cannot be used").arg(settings.shownPath())};
        return {QStringLiteral("%1 is the device chosen in an earlier run, remembered in %2").arg(device, settings.shownPath())};
    case PortSource::Default:
        return {QStringLiteral("%1 is serial port %2's default; no device was chosen").arg(device).arg(n)};
    }
    return {};
}

QString portAdvice(int n, const PortDevice &port)
{
    const QString variable = QString::fromLatin1(portVariable(n));
    switch (port.source) {
    case PortSource::CommandLine:
    case PortSource::Chosen:
        return QStringLiteral("give the board's device with --port DEVICE");
    case PortSource::Environment:
        return QStringLiteral("set %1 to the board's device, or unset it and use --port DEVICE").arg(variable);
    case PortSource::Remembered:
        return QStringLiteral("choose the board's device with --port DEVICE or %1=DEVICE, or in the box on a desktop").arg(variable);
    case PortSource::Default:
        break;
    }
    return QStringLiteral("choose the board's device with --port DEVICE or %1=DEVICE").arg(variable);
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
        ErrorBox(message).run();
    endProcessClosingPorts(1);
}

void note(const QString &line)
{
    writeLines({line});
}

QByteArray reportPortFailure(const QString &message, const PortDevice &port, SettingsFile &settings, const QByteArray &chosenBefore)
{
    reportBegun = true;
    QString unlisted;
    const QList<SerialDevice> devices = serialDevicesPresent(&unlisted);
    // The report in its parts: the error, where the name came from, the devices present, a way to
    // try the panel without a board (where the virtual board runs), and how to choose another.
    const QStringList origin = portOrigin(1, port, settings);
    QStringList present;
    if (!unlisted.isEmpty())
        present << unlisted; // the system's list could not be read, or not whole
    if (devices.isEmpty()) {
        if (unlisted.isEmpty())
            present << QStringLiteral("no serial devices found (%1)").arg(Platform::whereAdaptersShowUp());
    } else {
        present << QStringLiteral("serial devices present:");
        for (const SerialDevice &d : devices)
            present << QStringLiteral("  ") + describe(d);
    }
    QStringList noBoard;
    if (Platform::virtualBoardRefusal().isEmpty())
        noBoard << QStringLiteral("no board at hand? demopanel --demo (or the menu entry \"DEMO Velkotri \u2014 virtual board\") "
                                  "tries the panel on a virtual one");
    writeLines(QStringList{QStringLiteral("error: ") + message} + origin + present + noBoard + QStringList{portAdvice(1, port)});
    if (onRealDisplay()) {
        // The box itself is the way to choose, so it leaves the advice out; its title names the
        // program. Its parts stand a little apart (ReportText).
        QStringList shown{message};
        if (!origin.isEmpty())
            shown << origin.join(QLatin1Char('\n'));
        shown << present.join(QLatin1Char('\n')) << noBoard;
        const QString problem = settings.keepProblem();
        const QString unsaved = problem.isEmpty() ? QString()
                                                  : QStringLiteral("The device chosen here will be used but not remembered for "
                                                                   "the next runs: %1.").arg(problem);
        if (const std::optional<QByteArray> chosen = askForPort(shown.join(QStringLiteral("\n\n")), devices, chosenBefore, unsaved)) {
            reportBegun = false;
            return *chosen;
        }
    }
    runReportHook();
    endProcessClosingPorts(1);
}

} // namespace ErrorReport
