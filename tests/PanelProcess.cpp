/*
 * Starts the panel program for the tests and picks its report out of stderr. The port goes through
 * the test's own environment, which the child inherits, so a value set by one start stays until
 * the next call sets or unsets it.
 */
#include "PanelProcess.h"

#include "PortLock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

QString lockPathOf(const QString &device)
{
    return PortLock::path(QFileInfo(device).canonicalFilePath());
}

const QStringList asNobody{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")};

bool canRunAsNobody()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

void startPanel(QProcess &panel, const std::optional<QByteArray> &device, const QStringList &wrapper, const QStringList &args,
                const QStringList &environment)
{
    if (device)
        qputenv("DEMOPANEL_PORT1", *device);
    else
        qunsetenv("DEMOPANEL_PORT1");
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &assignment : environment)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        panel.setProcessEnvironment(env);
    }
    const QString bin = qEnvironmentVariable("DEMOPANEL_BIN");
    QVERIFY2(QFileInfo(bin).isExecutable(), "DEMOPANEL_BIN names the panel");
    // With asNobody this runs setpriv with its three options, then the panel's path, then args:
    // the wrapper's first word is the program and the rest are arguments.
    if (wrapper.isEmpty())
        panel.start(bin, args);
    else
        panel.start(wrapper.first(), wrapper.mid(1) << bin << args);
    QVERIFY(panel.waitForStarted());
}

bool defaultPortIsAConsole()
{
    QFile consoles(QStringLiteral("/proc/consoles"));
    return consoles.open(QIODevice::ReadOnly) && consoles.readAll().startsWith("ttyS0 ");
}

QByteArray reportIn(const QByteArray &err)
{
    // Only a report at the start of a line counts, not the name in the middle of one. When there
    // is none, the whole text comes back, so a failed comparison shows it.
    const qsizetype at = err.startsWith("demopanel:") ? 0 : err.indexOf("\ndemopanel:");
    return at < 0 ? err : err.mid(at == 0 ? 0 : at + 1);
}
