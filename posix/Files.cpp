#include "Files.h"

#include "ConfigFolder.h"
#include "Platform.h"
#include "PortLock.h"
#include "QtLockFile.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> configFolderFor(const std::optional<QByteArray> &xdgConfigHome, const std::optional<QByteArray> &home)
{
    if (xdgConfigHome && xdgConfigHome->startsWith('/'))
        return *xdgConfigHome;
    if (home && home->startsWith('/'))
        return *home + "/.config";
    return std::nullopt;
}

namespace Platform {

namespace {

std::optional<QByteArray> variable(const char *name)
{
    const char *value = ::getenv(name);
    return value && *value ? std::optional(QByteArray(value)) : std::nullopt;
}

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Device;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.first(slash);
}

QString shown(const QByteArray &path)
{
    return displayDeviceName(path);
}

// Whether this process (by its effective ids, as the write will be made) may do what mode says.
int accessError(const QByteArray &path, int mode)
{
    return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

QString cannotMakeIn(const QByteArray &folder, int err)
{
    return QStringLiteral("nothing can be made in %1 (%2)").arg(shown(folder), errorText(err));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

std::optional<QByteArray> configFolder()
{
    std::optional<QByteArray> home = variable("HOME");
    if (!home || !home->startsWith('/')) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = QByteArray(pw->pw_dir);
    }
    return configFolderFor(variable("XDG_CONFIG_HOME"), home);
}

QString configFolderInWords()
{
    return QStringLiteral("$XDG_CONFIG_HOME or ~/.config");
}

SmallFile readSmallFile(const QByteArray &path, qsizetype most)
{
    SmallFile file;
    const auto fail = [&](int err) {
        file.outcome = SmallFile::Outcome::Failed;
        file.error = err;
        return file;
    };
    const auto tooLarge = [&](qint64 size) {
        file.outcome = SmallFile::Outcome::TooLarge;
        file.size = size;
        return file;
    };
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return file;
        return fail(errno);
    }
    file.outcome = SmallFile::Outcome::NotRegular;
    if (!S_ISREG(st.st_mode))
        return file;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return file;
    if (st.st_size > most)
        return tooLarge(st.st_size);
    QByteArray bytes(most + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        got += n;
    }
    if (got > most) // it grew after the check
        return tooLarge(got);
    bytes.truncate(got);
    file.outcome = SmallFile::Outcome::Read;
    file.bytes = bytes;
    return file;
}

QString replaceProblem(const QByteArray &path, Owners owners)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (const QString why = replaceRefusal(kindOf(st.st_mode), st.st_uid == ::geteuid(), owners); !why.isEmpty())
            return why;
        if (const int err = accessError(path, W_OK))
            return errorText(err);
        const QByteArray folder = folderOf(path);
        if (const int err = accessError(folder, W_OK | X_OK))
            return cannotMakeIn(folder, err);
        return QString();
    }
    if (errno != ENOENT && errno != ENOTDIR)
        return errorText(errno);
    // The folders on the way that are missing are made: the nearest one there must be a folder
    // this process can make one in.
    for (QByteArray folder = folderOf(path);; folder = folderOf(folder)) {
        if (::stat(folder.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return QStringLiteral("%1 is not a folder").arg(shown(folder));
            if (const int err = accessError(folder, W_OK | X_OK))
                return cannotMakeIn(folder, err);
            return QString();
        }
        if (folder == folderOf(folder))
            return QString(); // nothing exists up to the root; let the write say
    }
}

QString makeFolders(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? QString() : QStringLiteral("%1 is not a folder").arg(shown(path));
    if (errno != ENOENT && errno != ENOTDIR)
        return QStringLiteral("%1 cannot be reached (%2)").arg(shown(path), errorText(errno));
    const QByteArray parent = folderOf(path);
    if (parent != path) {
        if (const QString why = makeFolders(parent); !why.isEmpty())
            return why;
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return cannotMakeIn(parent, errno);
    return QString();
}

QString replaceFile(const QByteArray &path, const QByteArray &bytes, Owners owners)
{
    struct stat st {};
    const bool exists = ::lstat(path.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return errorText(errno);
    if (exists) {
        if (const QString why = replaceRefusal(kindOf(st.st_mode), st.st_uid == ::geteuid(), owners); !why.isEmpty())
            return why;
        if (const int err = accessError(path, W_OK))
            return errorText(err); // a file made read-only stays as it is
    }

    // The new file, made beside it under a name no other file has: it is never one that is there.
    const QByteArray folder = folderOf(path);
    const QByteArray base = path.mid(path.lastIndexOf('/') + 1);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno == EACCES || errno == EROFS ? cannotMakeIn(folder, errno) : errorText(errno);
    }
    if (fd < 0)
        return errorText(EEXIST);
    bool written = writeAll(fd, bytes);
    int err = written ? 0 : errno;
    if (written && exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        written = false;
        err = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    // No fsync: the rename alone makes the change whole for every reader, which finds the old file
    // or the new one, and a crash of the whole system right after costs at most this save of a
    // small file; syncing a busy disk from the window's thread could take seconds.
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        if (written)
            err = errno;
        ::unlink(temporary.constData());
        return errorText(err);
    }
    return QString();
}

struct FileLock::Held
{
    int fd = -1;
};

FileLock::FileLock(const QByteArray &path) : path_(path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made, never opened where something stands: a FIFO or a device there is left alone.
        const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // QLockFile holds a flock of its lock as well, and removes a stale lock only under one.
            ::flock(fd, LOCK_EX | LOCK_NB);
            if (writeAll(fd, QtLockFile::textOf(QtLockFile::thisProcess()))) {
                held_ = std::make_unique<Held>(Held{fd});
                return;
            }
            why_ = QStringLiteral("its lock file %1 cannot be written (%2)").arg(shown(path_), errorText(errno));
            ::unlink(path_.constData());
            ::close(fd);
            return;
        }
        if (errno != EEXIST) {
            why_ = errno == EACCES || errno == EROFS ? cannotMakeIn(folderOf(path_), errno)
                                                     : QStringLiteral("its lock file %1 cannot be made (%2)").arg(shown(path_), errorText(errno));
            return;
        }
        if (!takeOverStale())
            return;
    }
    busy_ = true;
    why_ = QStringLiteral("its lock file %1 is taken by another program").arg(shown(path_));
}

FileLock::~FileLock()
{
    if (!held_)
        return;
    // Only this lock's own file: had another program taken it over meanwhile, it keeps its own.
    struct stat mine {}, there {};
    if (::fstat(held_->fd, &mine) == 0 && ::lstat(path_.constData(), &there) == 0 && mine.st_dev == there.st_dev
        && mine.st_ino == there.st_ino)
        ::unlink(path_.constData());
    ::close(held_->fd);
}

// The lock file that is there: true when it was stale and is gone now (or went meanwhile), so that
// a new one may be made; false with why_ set when it stays.
bool FileLock::takeOverStale()
{
    const auto busy = [&](const QString &what) {
        busy_ = true;
        why_ = QStringLiteral("its lock file %1 %2").arg(shown(path_), what);
        return false;
    };
    struct stat st {};
    if (::lstat(path_.constData(), &st) != 0)
        return errno == ENOENT ? true : busy(QStringLiteral("cannot be checked (%1)").arg(errorText(errno)));
    if (!S_ISREG(st.st_mode))
        return busy(QStringLiteral("is not a regular file; remove it"));
    const int fd = ::open(path_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? true : busy(QStringLiteral("cannot be read (%1)").arg(errorText(errno)));
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return busy(QStringLiteral("is not a regular file; remove it"));
    char text[512];
    ssize_t n;
    do
        n = ::read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    const std::optional<QtLockFile::Holder> holder = QtLockFile::holderIn(QByteArrayView(text, n > 0 ? n : 0));
    const QtLockFile::Holder here = QtLockFile::thisProcess();
    const qint64 ageMs = QDateTime::currentMSecsSinceEpoch() - (qint64(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1'000'000);
    const auto held = [&] {
        if (!holder)
            return busy(QStringLiteral("is held by another program"));
        const QString process = QStringLiteral("process %1").arg(holder->pid);
        return busy(holder->host.isEmpty() || holder->host == here.host
                        ? QStringLiteral("is held by %1").arg(process)
                        : QStringLiteral("is held by %1 on %2").arg(process, displayDeviceName(holder->host)));
    };
    if (!QtLockFile::isStale(holder, here, ageMs, StaleMs, &PortLock::processAlive))
        return held();
    // A holder that is still there holds a flock of it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return held();
    struct stat now {};
    if (::lstat(path_.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        ::unlink(path_.constData());
    return true;
}

} // namespace Platform
