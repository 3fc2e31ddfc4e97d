#include "DisplayStart.h"

#include "Platform.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace {

bool starting = false;
QStringList heldBack; // what Qt said while starting, shown once it started

QString whyNoDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display to show the board's window on (DISPLAY is not set)");
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && (platform.isEmpty() || platform.startsWith("xcb")))
        return QStringLiteral("cannot connect to the display %1").arg(qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("the window system could not be started");
}

void onMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg && starting) {
        std::fprintf(stderr, "demoboard: %s; run it in a desktop session, or with --headless\n",
                     whyNoDisplay().toLocal8Bit().constData());
        Platform::endProcessNow(1);
    }
    // The board keeps nothing in the runtime folder.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // What Qt says before a fatal message (which plugin it tried) would only repeat the one line;
    // when the start succeeds it is shown after all.
    if (starting && type != QtFatalMsg) {
        heldBack << message;
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        ::abort();
}

} // namespace

void watchDisplayStart()
{
    starting = true;
    qInstallMessageHandler(onMessage);
}

void endDisplayWatch()
{
    starting = false;
    for (const QString &message : std::as_const(heldBack))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    heldBack.clear();
}
