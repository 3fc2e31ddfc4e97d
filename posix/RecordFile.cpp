#include "RecordFile.h"

#include "MadeRecordFile.h"
#include "Platform.h"
#include "StandardStreams.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file create() made, until it is kept, removed or closed. Plain data that a signal handler
// may read: the path is copied in, as it was given to open().
struct MadeFile
{
    volatile sig_atomic_t unkept = 0;
    int handle = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char path[PATH_MAX] = {};
};
MadeFile madeFile;

// The folder a new file at path goes in, as the system reads the path: "." for a bare name.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

bool removeUnkeptRecordFile()
{
    if (!madeFile.unkept)
        return false;
    madeFile.unkept = 0;
    const int saved = errno;
    struct stat now {};
    const bool same = ::lstat(madeFile.path, &now) == 0 && now.st_dev == madeFile.device && now.st_ino == madeFile.inode;
    const bool removed = same && ::unlink(madeFile.path) == 0;
    errno = saved;
    return removed;
}

RecordFile::Made RecordFile::create(const QByteArray &path)
{
    // No signal may end the process between the open and the note of what it made: the file would
    // stay behind, empty. A stop signal that comes meanwhile is taken right after.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    // O_EXCL makes the check and the making one step: nothing that exists, not even a link to a
    // file elsewhere, is ever written over.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    const int err = errno;
    struct stat st {};
    if (fd >= 0 && path.size() < qsizetype(sizeof madeFile.path) && ::fstat(fd, &st) == 0) {
        madeFile.unkept = 0;
        madeFile.handle = fd;
        madeFile.device = st.st_dev;
        madeFile.inode = st.st_ino;
        std::memcpy(madeFile.path, path.constData(), size_t(path.size()) + 1);
        madeFile.unkept = 1;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd >= 0)
        return {fd, Refusal::None, QString(), QByteArray()};

    const QByteArray folder = folderOf(path);
    Refusal refusal = Refusal::Other;
    if (err == EEXIST) {
        refusal = Refusal::Exists;
    } else if (err == EACCES) {
        refusal = Refusal::FolderNotWritable;
    } else if (err == ENOENT) {
        // Either the folder is missing, or it is there and its file system makes no files (/proc).
        struct stat where {};
        const bool there = ::stat(folder.constData(), &where) == 0 && S_ISDIR(where.st_mode);
        refusal = there ? Refusal::FolderTakesNoFiles : Refusal::FolderMissing;
    }
    return {-1, refusal, Platform::errorText(err), folder};
}

RecordFile::Made RecordFile::standardOutput()
{
    if (Platform::standardStreamWasClosed(STDOUT_FILENO) || ::fcntl(STDOUT_FILENO, F_GETFL) < 0)
        return {-1, Refusal::StandardOutputClosed, QString(), QByteArray()};
    return {STDOUT_FILENO, Refusal::None, QString(), QByteArray()};
}

struct RecordFile::Held
{
    QSocketNotifier *writable = nullptr;
};

RecordFile::RecordFile(int handle, QObject *parent) : QObject(parent), handle_(handle), held_(std::make_unique<Held>())
{
    struct stat st {};
    regularFile_ = ::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode);
    if (regularFile_) {
        // Standard output may be a file that holds something already ("--record - >> log"):
        // only what this handle wrote is ever cut back.
        const int flags = ::fcntl(handle_, F_GETFL);
        start_ = flags >= 0 && (flags & O_APPEND) ? qint64(st.st_size) : qint64(::lseek(handle_, 0, SEEK_CUR));
        start_ = std::max<qint64>(start_, 0);
    }
}

RecordFile::~RecordFile()
{
    close();
}

qsizetype RecordFile::pieceLimit() const
{
    return regularFile_ ? std::numeric_limits<qsizetype>::max() : qsizetype(PIPE_BUF);
}

RecordFile::Written RecordFile::write(const char *data, qsizetype size)
{
    Written w;
    if (handle_ < 0) {
        w.error = EBADF;
        return w;
    }
    if (regularFile_) {
        while (w.bytes < size) {
            const ssize_t n = ::write(handle_, data + w.bytes, size_t(size - w.bytes));
            if (n > 0) {
                w.bytes += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            w.error = n < 0 ? errno : ENOSPC;
            break;
        }
        return w;
    }
    // A stream is written only once it polls writable, and no more than PIPE_BUF bytes at a time:
    // a pipe with room takes that much whole without waiting, even on a blocking descriptor.
    size = std::min<qsizetype>(size, PIPE_BUF);
    for (;;) {
        pollfd p{handle_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            w.error = errno;
            return w;
        }
        if (ready == 0)
            return w; // full: writable() tells when it takes more
        const ssize_t n = ::write(handle_, data, size_t(size));
        if (n >= 0) {
            w.bytes = n;
            return w;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) // a descriptor someone else made non-blocking
            w.error = errno;
        return w;
    }
}

void RecordFile::watchWritable(bool on)
{
    if (!held_->writable) {
        if (!on || handle_ < 0)
            return;
        held_->writable = new QSocketNotifier(handle_, QSocketNotifier::Write, this);
        connect(held_->writable, &QSocketNotifier::activated, this, &RecordFile::writable);
    }
    held_->writable->setEnabled(on);
}

bool RecordFile::cutTo(qint64 length)
{
    return regularFile_ && handle_ >= 0 && ::ftruncate(handle_, off_t(start_ + length)) == 0;
}

int RecordFile::sync()
{
    if (!regularFile_ || handle_ < 0)
        return 0;
    return ::fsync(handle_) == 0 ? 0 : errno;
}

void RecordFile::keep()
{
    if (madeFile.handle == handle_)
        madeFile.unkept = 0;
}

bool RecordFile::removeMade()
{
    if (handle_ < 0 || madeFile.handle != handle_ || !removeUnkeptRecordFile())
        return false;
    close();
    return true;
}

void RecordFile::close()
{
    delete held_->writable; // before its descriptor goes
    held_->writable = nullptr;
    if (handle_ < 0)
        return;
    if (madeFile.handle == handle_) {
        madeFile.unkept = 0;
        madeFile.handle = -1;
    }
    if (handle_ != STDOUT_FILENO)
        ::close(handle_);
    handle_ = -1;
}
