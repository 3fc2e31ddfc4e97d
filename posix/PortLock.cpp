#include "PortLock.h"

#include "DeviceName.h"
#include "Platform.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PortLock {

namespace {

constexpr unsigned FirstPtsMajor = 136; // pseudo-terminal slaves: /dev/pts/N is 136:N
constexpr unsigned LastPtsMajor = 143;
constexpr int TakeoverTries = 4;        // a lock that changes under the takeover this often is left alone

// The first bytes of an open lock file, from its start.
QByteArray readFrom(int fd)
{
    char buf[64];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

} // namespace

std::optional<qint64> readHolder(const QString &path)
{
    // Only a regular file is opened: opening a device can act on it.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray content = readFrom(fd);
    ::close(fd);
    return holderOf(content);
}

namespace {

QString ownerName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// Why a stale lock file could not be removed, and what to do about it.
QString cannotRemove(const QString &device, const struct stat &file, int err)
{
    const QString shown = displayPath(device);
    struct stat dir {};
    const bool sticky = ::stat(QFile::encodeName(directory()).constData(), &dir) == 0 && (dir.st_mode & S_ISVTX);
    if ((err == EPERM || err == EACCES) && sticky && file.st_uid != ::geteuid())
        return QStringLiteral("lock file %1 is stale (its process is gone), but it belongs to %2 and the lock folder %3 "
                              "lets only its owner remove it: remove it with sudo rm %1, or restart the machine")
            .arg(shown, ownerName(file.st_uid), displayDeviceName(QFile::encodeName(directory())));
    return QStringLiteral("lock file %1 is stale but cannot be removed (%2)").arg(shown, Platform::errorText(err));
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

std::optional<QByteArray> deviceNameIn(const QByteArray &uevent)
{
    for (const QByteArray &line : uevent.split('\n')) {
        if (line.startsWith("DEVNAME=")) {
            const QByteArray name = line.mid(8);
            // A name under /dev: no way up, nothing empty.
            if (name.isEmpty() || name.startsWith('/') || name.contains("..") || name.contains('\0'))
                return std::nullopt;
            return name;
        }
    }
    return std::nullopt;
}

QString lockDevice(dev_t device, const QString &reachedBy)
{
    const unsigned maj = major(device);
    if (maj >= FirstPtsMajor && maj <= LastPtsMajor)
        return QStringLiteral("/dev/pts/%1").arg((quint64(maj - FirstPtsMajor) << 20) | minor(device));
    QFile uevent(QStringLiteral("/sys/dev/char/%1:%2/uevent").arg(maj).arg(minor(device)));
    if (uevent.open(QIODevice::ReadOnly)) {
        if (const std::optional<QByteArray> name = deviceNameIn(uevent.read(4096)))
            return QStringLiteral("/dev/") + QFile::decodeName(*name);
    }
    return reachedBy;
}

QByteArray content(qint64 pid)
{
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
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || first.startsWith('+'))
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

QString path(const QString &device)
{
    return directory() + QLatin1Char('/') + fileName(device);
}

QString displayPath(const QString &device)
{
    return displayDeviceName(QFile::encodeName(path(device)));
}

Check check(const QString &device, const std::function<void()> &beforeTakeover)
{
    const QByteArray name = QFile::encodeName(path(device));
    const auto problem = [&](const QString &what) {
        return Check{std::nullopt, QStringLiteral("lock file %1 %2").arg(displayPath(device), what)};
    };

    for (int attempt = 0; attempt < TakeoverTries; ++attempt) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                return {};
            return problem(QStringLiteral("cannot be checked (%1)").arg(Platform::errorText(errno)));
        }
        // Only a plain file is a lock file; anything else is refused rather than followed or removed.
        if (S_ISLNK(st.st_mode))
            return problem(QStringLiteral("is a symbolic link, not a lock file"));
        if (S_ISDIR(st.st_mode))
            return problem(QStringLiteral("is a directory, not a lock file"));
        if (!S_ISREG(st.st_mode))
            return problem(QStringLiteral("is not a regular file"));
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed meanwhile: look again
            return problem(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(errno)));
        }
        struct stat opened {};
        const QByteArray first = readFrom(fd);
        const std::optional<qint64> holder = holderOf(first);
        if (::fstat(fd, &opened) != 0 || !isStale(holder, processAlive)) {
            ::close(fd);
            return {holder, QString()};
        }
        if (beforeTakeover)
            beforeTakeover();

        // Stale. Whoever removes it holds its flock, and removes it only while the path still
        // names this file with this content: a fresh lock put in its place is never removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                continue; // another program is taking it over: look again
            return problem(QStringLiteral("is stale but cannot be locked for the takeover (%1)").arg(Platform::errorText(err)));
        }
        struct stat now {};
        const bool same = ::lstat(name.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino
                          && readFrom(fd) == first;
        if (!same) {
            ::close(fd);
            continue;
        }
        if (::unlink(name.constData()) != 0) {
            const int err = errno;
            ::close(fd);
            return {std::nullopt, cannotRemove(device, opened, err)};
        }
        ::close(fd);
        return {};
    }
    return problem(QStringLiteral("keeps changing while it is checked; try again"));
}

QString stamp(const QString &device)
{
    const QString file = path(device);
    const QByteArray name = QFile::encodeName(file);
    const QByteArray mine = content(::getpid());
    const auto failed = [&](const QString &why) {
        return QStringLiteral("cannot write the lock file %1 (%2)").arg(displayPath(device), why);
    };

    // This process's pid in a file of its own beside the lock, then linked or renamed into place.
    const QByteArray temporary = name + ".demopanel-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData()); // left by a process of the same pid that was killed
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(Platform::errorText(errno));
    const ssize_t written = ::write(fd, mine.constData(), size_t(mine.size()));
    const int writeErr = errno;
    const bool closed = ::close(fd) == 0;
    const int closeErr = errno;
    const auto removeTemporary = qScopeGuard([&] { ::unlink(temporary.constData()); });
    if (written != mine.size())
        return failed(written < 0 ? Platform::errorText(writeErr) : QStringLiteral("the disk is full"));
    if (!closed)
        return failed(Platform::errorText(closeErr));

    if (::link(temporary.constData(), name.constData()) != 0) {
        if (errno != EEXIST)
            return failed(Platform::errorText(errno));
        // A lock file is there already: one of this process's own (then it is replaced), or one
        // that another program made since the check (then the device is its).
        const std::optional<qint64> holder = readHolder(file);
        if (holder != qint64(::getpid()))
            return QStringLiteral("held by another program (process %1, lock file %2)")
                .arg(holder ? QString::number(*holder) : QStringLiteral("unknown"), displayPath(device));
        if (::rename(temporary.constData(), name.constData()) != 0)
            return failed(Platform::errorText(errno));
    }
    if (readHolder(file) != qint64(::getpid()))
        return failed(QStringLiteral("it does not hold this program's process id after writing"));
    return QString();
}

void release(const QString &device)
{
    const QString file = path(device);
    if (readHolder(file) == qint64(::getpid()))
        QFile::remove(file);
}

} // namespace PortLock
