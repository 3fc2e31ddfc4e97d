/*
 * Installs a message handler that drops one warning, matched by its opening words, and hands other
 * messages to the handler installed before it, or to stderr.
 */
#include "RuntimeDirWarning.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

QtMessageHandler next = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (next)
        next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

void silenceRuntimeDirWarning()
{
    next = qInstallMessageHandler(filter);
}
