#include "TerminalRules.h"

#include <QFile>
#include <QStringList>

#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace TerminalRules {

namespace {

constexpr unsigned TtyAuxMajor = 5; // /dev/tty 5:0, /dev/console 5:1, /dev/ptmx 5:2
constexpr unsigned VtMajor = 4;     // virtual terminals; 4:0 is /dev/tty0, the one in front
constexpr unsigned LastVtMinor = 63; // 4:64 and up are the serial ports ttyS0...

// Ancestors followed at most: a chain of parents is never longer on a real system, and a /proc
// that loops cannot keep the panel from starting.
constexpr int MostAncestors = 4096;

// The start of a file of /proc or /sys; what these rules read of them is short.
QByteArray readAll(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
}

// The terminals this program was started from: the controlling terminal of this process, of its
// parent and of every ancestor, and the terminal its standard streams are on (a program started
// with setsid from a shell has no controlling terminal, and its parent may be gone, but it still
// writes to the user's terminal).
QList<dev_t> terminalsStartedFrom()
{
    QList<dev_t> terminals;
    QSet<qint64> seen;
    QByteArray pid = "self";
    for (int step = 0; step < MostAncestors; ++step) {
        const std::optional<ProcessStat> stat = parseProcessStat(readAll(("/proc/" + pid + "/stat").constData()));
        if (!stat)
            break;
        if (stat->controllingTerminal)
            terminals.append(*stat->controllingTerminal);
        if (stat->parent <= 0 || seen.contains(stat->parent))
            break;
        seen.insert(stat->parent);
        pid = QByteArray::number(stat->parent);
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st {};
        if (::isatty(fd) && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode))
            terminals.append(st.st_rdev);
    }
    return terminals;
}

// "4:64" as a device number.
std::optional<dev_t> deviceNumber(const QByteArray &text)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    bool okMajor = false, okMinor = false;
    if (parts.size() != 2)
        return std::nullopt;
    const uint major = parts[0].toUInt(&okMajor);
    const uint minor = parts[1].toUInt(&okMinor);
    if (!okMajor || !okMinor)
        return std::nullopt;
    return makedev(major, minor);
}

// The consoles of this machine. A console on /dev/tty0 is whichever virtual terminal is in front.
QList<Console> systemConsoles()
{
    QList<Console> consoles = parseConsoles(readAll("/proc/consoles"));
    for (const Console &c : std::as_const(consoles)) {
        if (c.device == makedev(VtMajor, 0)) {
            const QByteArray vt = readAll("/sys/class/tty/tty0/active").trimmed();
            const QByteArray dev = readAll(("/sys/class/tty/" + vt + "/dev").constData());
            if (const std::optional<dev_t> d = deviceNumber(dev); d && !vt.contains('/'))
                consoles.append({vt, *d});
            break;
        }
    }
    return consoles;
}

} // namespace

QList<Console> parseConsoles(const QByteArray &procConsoles)
{
    QList<Console> consoles;
    for (const QByteArray &line : procConsoles.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (const std::optional<dev_t> d = deviceNumber(fields.last()))
            consoles.append({fields.first(), *d});
    }
    return consoles;
}

std::optional<ProcessStat> parseProcessStat(const QByteArray &procStat)
{
    // The command name in parentheses may hold blanks and parentheses: fields count after the last ')'.
    const qsizetype close = procStat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = procStat.mid(close + 1).simplified().split(' ');
    // state ppid pgrp session tty_nr: ppid is the second after the name, tty_nr the fifth.
    if (fields.size() < 5)
        return std::nullopt;
    bool okParent = false, okTty = false;
    const qint64 parent = fields[1].toLongLong(&okParent);
    const int ttyNr = fields[4].toInt(&okTty);
    if (!okParent || !okTty || parent < 0)
        return std::nullopt;
    ProcessStat stat;
    stat.parent = parent;
    if (ttyNr != 0) {
        const uint nr = uint(ttyNr);
        const uint major = (nr >> 8) & 0xFFF;
        const uint minor = (nr & 0xFF) | ((nr >> 12) & 0xFFF00);
        stat.controllingTerminal = makedev(major, minor);
    }
    return stat;
}

std::optional<dev_t> controllingTerminalOf(const QByteArray &procStat)
{
    const std::optional<ProcessStat> stat = parseProcessStat(procStat);
    return stat ? stat->controllingTerminal : std::nullopt;
}

bool isVirtualTerminal(dev_t device)
{
    return major(device) == VtMajor && minor(device) <= LastVtMinor;
}

std::optional<QString> refusalFor(dev_t device)
{
    return refusalFor(device, {terminalsStartedFrom(), systemConsoles()});
}

std::optional<QString> refusalFor(dev_t device, const Surroundings &around)
{
    if (device == makedev(TtyAuxMajor, 0) || around.startedFrom.contains(device))
        return QStringLiteral("it is the terminal this program was started from, not a serial line");
    if (device == makedev(TtyAuxMajor, 1))
        return QStringLiteral("it is the system console, not the board's line");
    if (device == makedev(TtyAuxMajor, 2))
        return QStringLiteral("it is the pseudo-terminal multiplexer, which makes a new pseudo-terminal master at "
                              "every open; that is not a serial line");
    if (isVirtualTerminal(device))
        return minor(device) == 0
                   ? QStringLiteral("it is the virtual terminal in front (tty0), a console a person looks at, not the board's line")
                   : QStringLiteral("it is the virtual terminal tty%1, a console a person looks at, not the board's line")
                         .arg(minor(device));
    for (const Console &c : around.consoles) {
        if (c.device == device)
            return QStringLiteral("it is the system console (%1), where the kernel writes its messages, not the "
                                  "board's line")
                .arg(QString::fromLatin1(c.name));
    }
    return std::nullopt;
}

} // namespace TerminalRules
