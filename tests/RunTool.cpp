/*
 * Drives and inspects windows from outside by running X command-line programs and reading what
 * they print. A test gets a window's id from waitForWindow and passes it to the other functions,
 * which go through tool(). Failures are not reported as such: a program that does not start or end
 * in time gives an empty string, and a number that is not found reads as 0.
 */
#include "RunTool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

QString tool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    // False also when the program could not be started, for example because it is not installed.
    // The exit status is not looked at: a program that fails still gives what it printed.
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
    // window, and the search ends as soon as the window is there. xdotool's search ends with an X
    // error when a window it looks at goes away meanwhile (another program's, closing), so it is
    // asked again until the time is up; its last complaint goes to the log.
    QDeadlineTimer deadline(30000);
    QByteArray said;
    do {
        QProcess p;
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern});
        // Each round gets only what is left of the 30 s, so that all of them together keep to the
        // limit.
        if (!p.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            p.kill();
            p.waitForFinished();
            break;
        }
        const QString found = QString::fromLocal8Bit(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        if (!found.isEmpty())
            return found;
        said = p.readAllStandardError();
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    qWarning("no window named /%s/ came in 30 s%s%s", qPrintable(namePattern), said.isEmpty() ? "" : "; xdotool: ", said.trimmed().constData());
    return QString();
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

QRect clientOf(const QString &id)
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto number = [&](const char *label) {
        // The label is matched with its case, so Width does not take xwininfo's "Border width"
        // line.
        return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

QSize clientSizeOf(const QString &id)
{
    return clientOf(id).size();
}

QRect frameOf(const QString &id)
{
    const QRect client = clientOf(id);
    // The property lists left, right, top, bottom, but QMargins takes left, top, right, bottom.
    // With 1, 1, 24, 1 a client of 480 by 300 at (101, 124) gives a frame of 482 by 325 at (100,
    // 100).
    const QStringList e = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")})
                              .section(QLatin1Char('='), 1)
                              .split(QLatin1Char(','));
    if (e.size() != 4)
        return client;
    return client.marginsAdded(QMargins(e[0].toInt(), e[2].toInt(), e[1].toInt(), e[3].toInt()));
}

void keysTo(const QString &id, const QString &keys)
{
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    // No window is named here, so the keys go to the one that has the focus; hence the activation
    // with --sync first.
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

QString copyAll()
{
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    // Gives the application time to take the clipboard before xclip asks for it.
    QTest::qWait(100);
    return tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

QImage grabWindow(const QString &id)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("w.png"));
    tool(QStringLiteral("import"), {QStringLiteral("-window"), id, png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

QString accessibleNames(const QString &application)
{
    return tool(QFINDTESTDATA("atspi-names.py"), {application, QStringLiteral("10")}, 20000);
}
