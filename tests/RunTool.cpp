#include "RunTool.h"

#include <QProcess>
#include <QRegularExpression>

QString tool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString xdo(const QStringList &args)
{
    return tool(QStringLiteral("xdotool"), args);
}

QString waitForWindow(const QString &namePattern)
{
    // Up to 30 s: a panel under the sanitizers on a busy machine can take more than 10 to map a
    // window, and the search ends as soon as the window is there.
    return tool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern},
                30000)
        .section(QLatin1Char('\n'), 0, 0);
}

QPoint windowOrigin(const QString &id)
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto at = [&](const char *axis) {
        return QRegularExpression(QStringLiteral("Absolute upper-left %1:\\s+(-?\\d+)").arg(QLatin1String(axis)))
            .match(info)
            .captured(1)
            .toInt();
    };
    return {at("X"), at("Y")};
}

void clickIn(const QString &id, QPoint at)
{
    const QPoint p = windowOrigin(id) + at;
    xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
}
