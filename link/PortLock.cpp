/*
 * Marks a serial device as in use by a lock file that holds a process id. check() reports a live
 * holder or clears a stale file away, and stamp() writes this process's id. Call check() first,
 * since stamp() replaces the file without looking at what it holds. The paths stamped are kept in
 * one set, which release() and releaseAllHeld() work from.
 */
#include "PortLock.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace PortLock {

namespace {

QSet<QString> &heldFiles()
{
    static QSet<QString> held;
    return held;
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
    // /dev/ttyS0 gives LCK..ttyS0 and /dev/pts/3 gives LCK..pts_3; a slash left in would name a
    // folder.
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QByteArray content(qint64 pid)
{
    // Process id 1234 comes out as six blanks, 1234 and a line end: 11 bytes.
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

std::optional<qint64> holderOf(const QByteArray &content)
{
    // Old Kermit and UUCP wrote the process id as this machine's 4-byte int. A process id is below
    // 2^22, so that form always holds a 0 byte, and no text form does.
    if (content.size() == 4 && content.contains('\0')) {
        std::int32_t pid = 0;
        std::memcpy(&pid, content.constData(), 4);
        if (pid <= 0)
            return std::nullopt;
        return pid;
    }
    const qsizetype end = content.indexOf('\n');
    const QByteArray first = (end < 0 ? content : content.first(end)).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    // toLongLong accepts a leading plus sign, so that is refused by hand. The range matters to
    // processAlive(): kill() takes 0 and negative ids as process groups, and a larger number would
    // change in the cast to pid_t.
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || first.startsWith('+'))
        return std::nullopt;
    return pid;
}

bool isStale(std::optional<qint64> holder, const std::function<bool(qint64)> &alive)
{
    // A file with no usable process id, an empty one for example, counts as stale too.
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
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may
    // not be signalled by this user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString path(const QString &device)
{
    return directory() + QLatin1Char('/') + fileName(device);
}

Check check(const QString &device)
{
    const QString file = path(device);
    const QByteArray name = QFile::encodeName(file);
    const auto problem = [&](const QString &what) { return Check{std::nullopt, QStringLiteral("lock file %1 %2").arg(file, what)}; };

    struct stat st {};
    // lstat looks at the link itself; stat would report its target, and the test for a link below
    // would never match.
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return problem(QStringLiteral("cannot be checked (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Only a plain file is a lock file; anything else is refused rather than followed or removed.
    if (S_ISLNK(st.st_mode))
        return problem(QStringLiteral("is a symbolic link, not a lock file"));
    if (S_ISDIR(st.st_mode))
        return problem(QStringLiteral("is a directory, not a lock file"));
    if (!S_ISREG(st.st_mode))
        return problem(QStringLiteral("is not a regular file"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return problem(QStringLiteral("cannot be read (%1)").arg(f.errorString()));
    const std::optional<qint64> holder = holderOf(f.read(64));
    // The holder can be this process itself, when it has stamped the device already.
    if (!isStale(holder, processAlive))
        return {holder, QString()};
    if (!f.remove())
        return problem(QStringLiteral("is stale but cannot be removed (%1)").arg(f.errorString()));
    return {};
}

bool stamp(const QString &device)
{
    const QString file = path(device);
    QSaveFile f(file);
    // QSaveFile writes a temporary file and renames it at commit, so a reader does not find a
    // half-written id.
    if (!f.open(QIODevice::WriteOnly) || f.write(content(::getpid())) < 0 || !f.commit())
        return false;
    heldFiles().insert(file);
    return true;
}

void release(const QString &device)
{
    const QString file = path(device);
    // A file this process did not stamp is left alone. The id is read again because another
    // program may have replaced the file since.
    if (heldFiles().remove(file) && readHolder(file) == qint64(::getpid()))
        QFile::remove(file);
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
