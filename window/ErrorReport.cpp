#include "ErrorReport.h"

#include "ProcessEnd.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace ErrorReport {

namespace {
bool reportBegun = false;
}

bool begun()
{
    return reportBegun;
}

void report(const QString &message)
{
    reportBegun = true;
    const QString line = QStringLiteral("demopanel: error: ") + message;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);

    // The box runs an event loop of its own; begun() keeps every handler out of it meanwhile.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("demopanel"), line);

    endProcess(1);
}

} // namespace ErrorReport
