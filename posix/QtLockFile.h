#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

// The lock file Qt's QLockFile writes beside a file (QSettings takes one for its settings file):
// lines with the holder's process id, its program's name, its machine's host name, the machine's
// unique id and the id of the boot it runs in. The panel writes the same, so that a program that
// writes the file through QSettings honours the panel's lock, and takes over a stale one as
// QLockFile does.
namespace QtLockFile {

struct Holder
{
    qint64 pid = 0;
    QByteArray program;
    QByteArray host;
    QByteArray machineId;
    QByteArray bootId;
};

// The holder a lock file's text names, read as QLockFile reads it; nothing when the first line is
// no process id (a lock file being written, or not one of QLockFile's), or one outside the range of
// process ids.
std::optional<Holder> holderIn(QByteArrayView text);

// The text of the lock file of holder.
QByteArray textOf(const Holder &holder);

// This process and its machine, as a lock file names them.
Holder thisProcess();

// Whether a lock is stale: it names a process of this machine (by machine id where both have one,
// else by host name) that is gone, or this very process, which holds no lock outside a save, or
// one of an earlier boot; or it is older than staleMs, whoever it names (QLockFile's own rule).
bool isStale(const std::optional<Holder> &holder, const Holder &here, qint64 ageMs, qint64 staleMs,
             const std::function<bool(qint64)> &processAlive);

} // namespace QtLockFile
