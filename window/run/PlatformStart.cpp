/*
 * Holds a Qt message handler in place while the application object is created, and turns a fatal
 * message into one line on stderr and exit status 1. Other messages are not printed; the first is
 * kept as a possible reason. endPlatformWatch puts the earlier handler back.
 */
#include "PlatformStart.h"

#include "Platform.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

QtMessageHandler previous = nullptr;
QString firstWarning;

QString whyNoDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display to show the window on (DISPLAY is not set); run the panel in a desktop session");
    // With QT_QPA_PLATFORM=offscreen, say, DISPLAY plays no part, so the kept message is reported
    // instead.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && (platform.isEmpty() || platform.startsWith("xcb")))
        return QStringLiteral("cannot connect to the display %1").arg(qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("the window system could not be started (%1)")
        .arg(firstWarning.isEmpty() ? QStringLiteral("no platform plugin") : firstWarning);
}

void onStartMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        if (firstWarning.isEmpty())
            firstWarning = message.section(QLatin1Char('\n'), 0, 0);
        return;
    }
    std::fprintf(stderr, "demopanel: error: %s\n", whyNoDisplay().toLocal8Bit().constData());
    // Qt aborts when a handler returns from a fatal message, so the process must end here.
    Platform::endProcessNow(1);
}

} // namespace

void watchPlatformStart()
{
    previous = qInstallMessageHandler(onStartMessage);
}

void endPlatformWatch()
{
    qInstallMessageHandler(previous);
}
