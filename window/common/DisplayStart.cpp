/*
 * Takes over Qt's message handler while the application object is made, to explain a failed start
 * in one line. Between watch and end, onStartMessage collects ordinary messages in heldBack; a
 * fatal one has whyNoDisplay choose a reason from the environment and the first held message,
 * which goes to the caller's function before the process ends. The state is shared by the whole
 * file, so only one watch can run at a time.
 */
#include "DisplayStart.h"

#include "Platform.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <utility>

namespace DisplayStart {

namespace {

QtMessageHandler beforeWatch = nullptr;
QtMessageHandler beforeFilter = nullptr;
bool dropRuntimeDir = false;
QString watchedWindow;
std::function<void(const Why &)> sayWhy;
bool passHeldBack = false;
QStringList heldBack; // what the toolkit said while starting

bool isRuntimeDirWarning(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Without an earlier handler to call, the text goes to standard error.
void pass(QtMessageHandler next, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (next)
        next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void runtimeDirFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isRuntimeDirWarning(type, message))
        pass(beforeFilter, type, context, message);
}

void onStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        // During a watch this handler stands in place of runtimeDirFilter, so it has to drop the
        // warning itself.
        if (!(dropRuntimeDir && isRuntimeDirWarning(type, message)))
            heldBack << message;
        return;
    }
    Q_UNUSED(context);
    sayWhy(whyNoDisplay(watchedWindow, heldBack.isEmpty() ? QString() : heldBack.first().section(QLatin1Char('\n'), 0, 0)));
    std::fflush(stderr);
    // Qt aborts once a fatal message's handler returns, so the process ends here.
    Platform::endProcessNow(1);
}

} // namespace

Why whyNoDisplay(const QString &window, const QString &toolkitSaid)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {QStringLiteral("no display to show %1 on (DISPLAY is not set)").arg(window), true};
    // With DISPLAY=:0 and no platform chosen this gives "cannot connect to the display :0"; with
    // QT_QPA_PLATFORM=wayland the same DISPLAY is passed over and the toolkit's words are used.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && (platform.isEmpty() || platform.startsWith("xcb")))
        return {QStringLiteral("cannot connect to the display %1").arg(qEnvironmentVariable("DISPLAY")), false};
    return {QStringLiteral("the window system could not be started (%1)")
                .arg(toolkitSaid.isEmpty() ? QStringLiteral("no platform plugin") : toolkitSaid),
            false};
}

void watch(const QString &window, std::function<void(const Why &)> say, bool showHeldBack)
{
    watchedWindow = window;
    sayWhy = std::move(say);
    passHeldBack = showHeldBack;
    heldBack.clear();
    beforeWatch = qInstallMessageHandler(onStartMessage);
}

void end()
{
    qInstallMessageHandler(beforeWatch);
    const QStringList held = std::exchange(heldBack, {});
    if (passHeldBack) {
        for (const QString &message : held)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// Belongs before watch or after end: called in between, the filter would be lost when end puts
// back the handler from before the watch.
void dropRuntimeDirWarning()
{
    dropRuntimeDir = true;
    beforeFilter = qInstallMessageHandler(runtimeDirFilter);
}

} // namespace DisplayStart
