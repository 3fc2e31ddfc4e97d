#include "QtLockFile.h"

#include <QSysInfo>

#include <climits>
#include <cstdlib>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace QtLockFile {

std::optional<Holder> holderIn(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < text.size() && lines.size() < 5;) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    while (lines.size() < 5)
        lines.append(QByteArrayView());
    bool ok = false;
    const qint64 pid = lines[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return Holder{pid, lines[1].toByteArray(), lines[2].toByteArray(), lines[3].toByteArray(), lines[4].toByteArray()};
}

QByteArray textOf(const Holder &holder)
{
    return QByteArray::number(holder.pid) + '\n' + holder.program + '\n' + holder.host + '\n' + holder.machineId + '\n'
           + holder.bootId + '\n';
}

Holder thisProcess()
{
    // QLockFile names a process by its executable's file name, and compares it when it checks one.
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    QByteArray program = n > 0 ? QByteArray(exe, n) : QByteArray();
    if (program.endsWith(" (deleted)"))
        program.chop(10);
    program = program.mid(program.lastIndexOf('/') + 1);
    return {::getpid(), program, QSysInfo::machineHostName().toUtf8(), QSysInfo::machineUniqueId(), QSysInfo::bootUniqueId()};
}

bool isStale(const std::optional<Holder> &holder, const Holder &here, qint64 ageMs, qint64 staleMs,
             const std::function<bool(qint64)> &processAlive)
{
    if (holder) {
        bool sameMachine = holder->host.isEmpty() || holder->host == here.host;
        if (!holder->machineId.isEmpty() && !here.machineId.isEmpty())
            sameMachine = holder->machineId == here.machineId;
        if (sameMachine) {
            if (!holder->bootId.isEmpty() && !here.bootId.isEmpty() && holder->bootId != here.bootId)
                return true;
            if (holder->pid == here.pid || !processAlive(holder->pid))
                return true;
        }
    }
    return std::abs(ageMs) > staleMs;
}

} // namespace QtLockFile
