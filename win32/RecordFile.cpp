#include "RecordFile.h"

#include "MadeRecordFile.h"
#include "Platform.h"
#include "SeamText.h"
#include "StandardStreams.h"
#include "newfile_windows.h"

#include <QTimer>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The file create() made, until it is kept, removed or closed. The console's control handler may
// remove it from a thread of its own: the lock keeps it out while a create or a keep is under way.
struct MadeFile
{
    SRWLOCK lock = SRWLOCK_INIT;
    bool unkept = false;
    int handle = -1;        // the descriptor create() gave
    HANDLE file = nullptr;  // the system's handle behind it
};
MadeFile madeFile;

HANDLE systemHandle(int fd)
{
    const intptr_t h = fd >= 0 ? ::_get_osfhandle(fd) : -1;
    return h == -1 || h == -2 ? nullptr : reinterpret_cast<HANDLE>(h);
}

// The most that one write to a console is given.
constexpr qsizetype StreamPiece = 4096;

} // namespace

bool removeUnkeptRecordFile()
{
    ::AcquireSRWLockExclusive(&madeFile.lock);
    bool removed = false;
    if (madeFile.unkept) {
        madeFile.unkept = false;
        // Marked by its handle: the very file made, removed once its handles are closed.
        FILE_DISPOSITION_INFO gone{TRUE};
        removed = ::SetFileInformationByHandle(madeFile.file, FileDispositionInfo, &gone, sizeof gone) != 0;
    }
    ::ReleaseSRWLockExclusive(&madeFile.lock);
    return removed;
}

RecordFile::Made RecordFile::create(const QByteArray &path)
{
    // A stop request before anyone listens removes the file it finds noted: it may not come between
    // the create and the note.
    ::AcquireSRWLockExclusive(&madeFile.lock);
    const win32::NewFile made = win32::createNewFile(SeamText::coreName(path));
    int fd = -1;
    DWORD err = 0;
    if (made.handle) {
        fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(made.handle), _O_WRONLY | _O_BINARY);
        if (fd >= 0) {
            madeFile.handle = fd;
            madeFile.file = made.handle;
            madeFile.unkept = true;
        } else {
            err = ERROR_TOO_MANY_OPEN_FILES; // the C runtime's table of descriptors is full
            FILE_DISPOSITION_INFO gone{TRUE};
            ::SetFileInformationByHandle(made.handle, FileDispositionInfo, &gone, sizeof gone);
            ::CloseHandle(made.handle);
        }
    }
    ::ReleaseSRWLockExclusive(&madeFile.lock);
    if (fd >= 0)
        return {fd, Refusal::None, QString(), QByteArray()};

    const QByteArray folder = SeamText::seamName(made.folder);
    switch (made.refusal) {
    case win32::NewFile::Refusal::None:
        return {-1, Refusal::Other, Platform::errorText(int(err)), folder};
    case win32::NewFile::Refusal::Exists:
        return {-1, Refusal::Exists, SeamText::words(made.reason), folder};
    case win32::NewFile::Refusal::FolderMissing:
        return {-1, Refusal::FolderMissing, SeamText::words(made.reason), folder};
    case win32::NewFile::Refusal::FolderNotWritable:
        return {-1, Refusal::FolderNotWritable, SeamText::words(made.reason), folder};
    case win32::NewFile::Refusal::Other:
        break;
    }
    return {-1, Refusal::Other, SeamText::words(made.reason), folder};
}

// A pipe is refused: Windows gives its writer no way to learn whether a write fits (the room it
// reports counts a reader's pending read against it, Wine's is always none), and an anonymous pipe
// cannot be written overlapped, nor made non-blocking without changing it for the program it came
// from. A file and a console take every write at once.
RecordFile::Made RecordFile::standardOutput()
{
    const HANDLE out = systemHandle(1);
    if (Platform::standardStreamWasClosed(1) || !out)
        return {-1, Refusal::StandardOutputClosed, QString(), QByteArray()};
    if (::GetFileType(out) == FILE_TYPE_PIPE)
        return {-1, Refusal::Other,
                QStringLiteral("standard output is a pipe, which Windows lets no program write to without waiting; record "
                               "into a file instead"),
                QByteArray()};
    return {1, Refusal::None, QString(), QByteArray()};
}

struct RecordFile::Held
{
    HANDLE handle = nullptr;
    DWORD type = FILE_TYPE_UNKNOWN; // disk or character (a console)
    QTimer *retry = nullptr;
};

RecordFile::RecordFile(int handle, QObject *parent) : QObject(parent), handle_(handle), held_(std::make_unique<Held>())
{
    held_->handle = systemHandle(handle_);
    held_->type = held_->handle ? ::GetFileType(held_->handle) : FILE_TYPE_UNKNOWN;
    regularFile_ = held_->type == FILE_TYPE_DISK;
    if (regularFile_) {
        // Standard output may be a file that holds something already ("--record - >> log"): only
        // what this handle wrote is ever cut back.
        LARGE_INTEGER at{};
        start_ = ::SetFilePointerEx(held_->handle, LARGE_INTEGER{}, &at, FILE_CURRENT) ? qint64(at.QuadPart) : 0;
    }
}

RecordFile::~RecordFile()
{
    close();
}

qsizetype RecordFile::pieceLimit() const
{
    return regularFile_ ? std::numeric_limits<qsizetype>::max() : StreamPiece;
}

RecordFile::Written RecordFile::write(const char *data, qsizetype size)
{
    Written w;
    if (handle_ < 0 || !held_->handle) {
        w.error = ERROR_INVALID_HANDLE;
        return w;
    }
    // A file or a console (standardOutput() refuses a pipe): taken as the system takes it.
    while (w.bytes < size) {
        DWORD wrote = 0;
        const DWORD piece = DWORD(std::min<qsizetype>(size - w.bytes, 1 << 30));
        if (!::WriteFile(held_->handle, data + w.bytes, piece, &wrote, nullptr)) {
            w.error = int(::GetLastError());
            break;
        }
        if (wrote == 0) {
            w.error = ERROR_DISK_FULL;
            break;
        }
        w.bytes += wrote;
    }
    return w;
}

// Every write is taken at once or fails: writable() comes whenever watched, from the event loop.
void RecordFile::watchWritable(bool on)
{
    if (!held_->retry) {
        if (!on || handle_ < 0)
            return;
        held_->retry = new QTimer(this);
        held_->retry->setInterval(0);
        connect(held_->retry, &QTimer::timeout, this, &RecordFile::writable);
    }
    if (on)
        held_->retry->start();
    else
        held_->retry->stop();
}

bool RecordFile::cutTo(qint64 length)
{
    LARGE_INTEGER at{};
    at.QuadPart = start_ + length;
    return regularFile_ && handle_ >= 0 && ::SetFilePointerEx(held_->handle, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(held_->handle);
}

int RecordFile::sync()
{
    if (!regularFile_ || handle_ < 0)
        return 0;
    return ::FlushFileBuffers(held_->handle) ? 0 : int(::GetLastError());
}

void RecordFile::keep()
{
    ::AcquireSRWLockExclusive(&madeFile.lock);
    if (madeFile.handle == handle_)
        madeFile.unkept = false;
    ::ReleaseSRWLockExclusive(&madeFile.lock);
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
    delete held_->retry;
    held_->retry = nullptr;
    if (handle_ < 0)
        return;
    ::AcquireSRWLockExclusive(&madeFile.lock);
    if (madeFile.handle == handle_) {
        madeFile.unkept = false;
        madeFile.handle = -1;
        madeFile.file = nullptr;
    }
    ::ReleaseSRWLockExclusive(&madeFile.lock);
    if (handle_ != 1) // standard output stays open for the process
        ::_close(handle_);
    handle_ = -1;
    held_->handle = nullptr;
}
