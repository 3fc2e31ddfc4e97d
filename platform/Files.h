#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Files the panel keeps for the user (its settings file) or writes at the user's word (the trend's
// CSV and picture): where a user's configuration lives, a bounded read that cannot block, and a
// replace that never writes through a link, never into anything but a regular file, and never
// waits on a lock. Paths are bytes, as the system takes them; the reasons returned are one clause
// each, without the file's own path, for the caller's line that names it.
namespace Platform {

// The user's configuration folder by the platform's rules (on Linux $XDG_CONFIG_HOME where it is
// an absolute path, else $HOME/.config, else .config in the home the password database gives; on
// Windows the roaming application data, %APPDATA%, written with '/' as Qt writes paths there);
// nothing when there is no absolute home either.
std::optional<QByteArray> configFolder();

// The same in words, for --help: "$XDG_CONFIG_HOME or ~/.config", "%APPDATA%".
QString configFolderInWords();

// A small file, read whole.
struct SmallFile
{
    enum class Outcome { Read, Absent, NotRegular, TooLarge, Failed };
    Outcome outcome = Outcome::Absent;
    QByteArray bytes; // Read: the file's bytes
    qint64 size = 0;  // TooLarge: how large it is
    int error = 0;    // Failed: the platform's error number, for errorText
};

// Reads the file at path (a link is followed) when it is a regular file of at most most bytes. It
// is checked before it is opened, so that no FIFO or device is opened at all, opened without
// blocking, and checked again on what was opened, in case the name was given to something else
// meanwhile.
SmallFile readSmallFile(const QByteArray &path, qsizetype most);

// What stands at a path, a link not followed.
enum class FileKind { Absent, Regular, Link, Folder, Fifo, Device, Socket };

// Whose regular file may be replaced: anyone's the process may write, or only its own user's.
enum class Owners { Anyone, ThisUser };

// Why what stands at a path may not be replaced by a new file, or nothing when it may: only
// nothing or a regular file (of this user, for Owners::ThisUser) may; a link never, so that nothing
// is ever written through one.
QString replaceRefusal(FileKind kind, bool ownedByUser, Owners owners);

// Writes bytes as the file at path, where replaceRefusal lets it and the file (when there is one)
// is writable: into a new file made exclusively beside it, which then is renamed over it. A reader
// finds the old file or the new one, whole; the path ends as a regular file with the old one's
// permissions, and whatever stood there before is never written to. The folder must exist.
// Returns why nothing was written, or nothing when the file was.
QString replaceFile(const QByteArray &path, const QByteArray &bytes, Owners owners);

// Why replaceFile(path, ..., owners) would not write now, found out without writing anything: as
// replaceFile checks, and where the path is absent, whether its folder (or the nearest one on the
// way that exists, for makeFolders) is a folder this process can make a file in.
QString replaceProblem(const QByteArray &path, Owners owners);

// Makes the folder at path, and the folders on the way that are missing, for this user alone.
// Returns why it could not, or nothing when the folder is there.
QString makeFolders(const QByteArray &path);

// The lock file of a file that more than one program may replace (PATH.lock, in the form Qt's
// QLockFile writes, which QSettings takes for the same purpose), so that each reads the file and
// writes it back without another's write between. It is taken at once or not at all: a lock held
// by a live process is never waited for. A lock whose holder is a process of this machine that is
// gone, or one older than StaleMs, is taken over under a flock of it, so that a holder that is
// still there (it holds that flock) keeps it. On Windows a holder keeps its lock file open without
// letting it be deleted, so a lock file that can be deleted is stale. Released, and its file
// removed, when this goes.
class FileLock
{
public:
    static constexpr qint64 StaleMs = 30'000; // QLockFile's age for a stale lock

    explicit FileLock(const QByteArray &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return held_ != nullptr; }
    // Whether it is not held because of what is at its path (another's lock, or no lock file at
    // all), rather than because none can be made there.
    bool busy() const { return busy_; }
    // Why it is not held: its holder, or what is wrong with its lock file, naming it; or why none
    // can be made.
    QString why() const { return why_; }

private:
    bool takeOverStale();

    QByteArray path_;
    struct Held; // the platform's handle of the lock file
    std::unique_ptr<Held> held_;
    bool busy_ = false;
    QString why_;
};

} // namespace Platform
