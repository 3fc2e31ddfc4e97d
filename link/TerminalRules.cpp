#include "TerminalRules.h"

#include <QFile>
#include <QStringList>

#include <sys/sysmacros.h>

namespace TerminalRules {

namespace {

constexpr unsigned TtyAuxMajor = 5; // /dev/tty 5:0, /dev/console 5:1, /dev/ptmx 5:2
constexpr unsigned VtMajor = 4;     // virtual terminals; 4:0 is /dev/tty0, the one in front

QByteArray readAll(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

std::optional<dev_t> controllingTerminalOf(const QByteArray &procStat)
{
    // The command name in parentheses may hold blanks and parentheses: fields count after the last ')'.
    const qsizetype close = procStat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = procStat.mid(close + 1).simplified().split(' ');
    // state ppid pgrp session tty_nr: tty_nr is the fifth after the name.
    if (fields.size() < 5)
        return std::nullopt;
    // The kernel prints tty_nr as a signed int, negative when the minor is 2^19 or more.
    bool ok = false;
    uint ttyNr = uint(fields[4].toInt(&ok));
    if (!ok)
        ttyNr = fields[4].toUInt(&ok);
    if (!ok || ttyNr == 0)
        return std::nullopt;
    const uint major = (ttyNr >> 8) & 0xFFF;
    const uint minor = (ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00);
    return makedev(major, minor);
}

std::optional<QString> refusalFor(dev_t device)
{
    if (device == makedev(TtyAuxMajor, 0) || device == controllingTerminalOf(readAll("/proc/self/stat")))
        return QStringLiteral("it is the terminal this program was started from, not a serial line");
    if (device == makedev(TtyAuxMajor, 1))
        return QStringLiteral("it is the system console, not the board's line");
    if (device == makedev(TtyAuxMajor, 2))
        return QStringLiteral("it is the pseudo-terminal multiplexer, which makes a new pseudo-terminal master at "
                              "every open; that is not a serial line");
    for (const Console &c : systemConsoles()) {
        if (c.device == device)
            return QStringLiteral("it is the system console (%1), where the kernel writes its messages, not the "
                                  "board's line")
                .arg(QString::fromLatin1(c.name));
    }
    return std::nullopt;
}

} // namespace TerminalRules
