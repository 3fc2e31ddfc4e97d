#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Where a recording's rows go: a new file this run makes, or standard output; the one owner of its
// handle while the recording writes. A handle is a descriptor of the C runtime (on Windows one made
// for the system's handle), so that it passes as a number on every platform. Nothing here ever makes the caller wait on a reader: a
// regular file is written whole as the disk takes it, and a stream (a pipe, a terminal, a socket)
// gets only what it takes at once, in pieces it takes whole, and says writable() when it can take
// more. Standard output is never made non-blocking for this: its open file description is shared
// with the shell and the other programs on it.
//
// A file that create() made stays this run's to take back until keep(): a run that ends before
// (a stop signal before anyone listens, Platform::endProcessNow, removeMade()) removes it, as
// long as its path still names that same file; a file put there meanwhile is never removed. One
// such file at a time.
class RecordFile : public QObject
{
    Q_OBJECT

public:
    // Why no handle could be had.
    enum class Refusal
    {
        None,
        Exists,               // the path names something already (a link too)
        FolderMissing,        // its folder does not exist
        FolderNotWritable,    // its folder may not be written
        FolderTakesNoFiles,   // its folder is there but makes no new files (/proc)
        StandardOutputClosed, // standard output was closed when the process started
        Other,
    };
    struct Made
    {
        int handle = -1; // -1 when refused
        Refusal refusal = Refusal::None;
        QString reason;    // the system's words for a refused create
        QByteArray folder; // the folder the file would have gone in
    };

    // Makes path (bytes to the system) as a new file, exclusively: nothing that exists is
    // replaced or written through, not even a link.
    static Made create(const QByteArray &path);

    // Standard output as a recording's handle.
    static Made standardOutput();

    // Takes handle (from create() or standardOutput(), or any handle open for writing).
    explicit RecordFile(int handle, QObject *parent = nullptr);
    ~RecordFile() override; // closes

    bool isRegularFile() const { return regularFile_; }

    // The most that one write() may be given: for a stream the size it takes whole without
    // waiting once it is writable; for a regular file, no limit.
    qsizetype pieceLimit() const;

    // What a write did: bytes taken, and the platform's error number when it failed (errno; on
    // Windows the system's error code), for Platform::errorText; neither when a stream takes
    // nothing now.
    struct Written
    {
        qsizetype bytes = 0;
        int error = 0;
    };
    // Writes the first size bytes of data, size at most pieceLimit(): a regular file takes them all
    // unless it fails; a pipe takes all of them, or none while it is full (a terminal may take
    // part); what is not taken is for the next write.
    Written write(const char *data, qsizetype size);

    // writable() comes while watched and a stream can take more. Off at first.
    void watchWritable(bool on);

    // Cuts a regular file back to length bytes of what this handle wrote. Returns whether it could.
    bool cutTo(qint64 length);

    // Puts a regular file's contents on its disk; returns the platform's error number of a failure,
    // or 0.
    int sync();

    // The run has something in its file: from now on it stays, however the run ends.
    void keep();

    // Removes the file that create() made if keep() has not come and its path still names that
    // same file, and closes it then. Returns whether the file was removed; a file that was not
    // stays open for its writer.
    bool removeMade();

    // Closes the handle (standard output stays open for the process).
    void close();

signals:
    void writable();

private:
    int handle_;
    bool regularFile_ = false;
    qint64 start_ = 0; // where in a regular file this handle's writing began
    struct Held;       // the platform's watch for writable()
    std::unique_ptr<Held> held_;
};
