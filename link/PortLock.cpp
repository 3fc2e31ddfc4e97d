#include "PortLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace PortLock {

namespace {

QSet<QString> &heldFiles()
{
    static QSet<QString> held;
    return held;
}

QString lockPath(const QString &device)
{
    return directory() + QLatin1Char('/') + fileName(device);
}

std::optional<qint64> readHolder(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return holderOf(f.read(64));
}

} // namespace

QString fileName(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QByteArray content(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

std::optional<qint64> holderOf(const QByteArray &content)
{
    const qsizetype end = content.indexOf('\n');
    const QByteArray first = (end < 0 ? content : content.first(end)).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    if (!ok || pid <= 0 || first.startsWith('+'))
        return std::nullopt;
    return pid;
}

bool isStale(std::optional<qint64> holder, const std::function<bool(qint64)> &alive)
{
    return !holder || !alive(*holder);
}

QString directory()
{
    for (const char *dir : {"/var/lock", "/run/lock", "/tmp"}) {
        if (::access(dir, W_OK | X_OK) == 0)
            return QString::fromLatin1(dir);
    }
    return QStringLiteral("/tmp");
}

bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::optional<qint64> foreignHolder(const QString &device)
{
    const QString path = lockPath(device);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::optional<qint64> holder = readHolder(path);
    if (isStale(holder, processAlive)) {
        QFile::remove(path);
        return std::nullopt;
    }
    return holder;
}

bool stamp(const QString &device)
{
    const QString path = lockPath(device);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content(::getpid())) < 0 || !f.commit())
        return false;
    heldFiles().insert(path);
    return true;
}

void release(const QString &device)
{
    const QString path = lockPath(device);
    if (heldFiles().remove(path) && readHolder(path) == qint64(::getpid()))
        QFile::remove(path);
}

void releaseAllHeld()
{
    for (const QString &path : std::as_const(heldFiles())) {
        if (readHolder(path) == qint64(::getpid()))
            QFile::remove(path);
    }
    heldFiles().clear();
}

} // namespace PortLock
