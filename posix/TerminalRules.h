#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

// Terminals that are not a board's line. The panel writes a frame every 10 ms to whatever it
// opens, so it refuses the terminals of people and of the kernel, by device number, whatever name
// they are reached by: the terminal it was started from (its controlling terminal, /dev/tty which
// stands for it, the controlling terminal of its parent or any ancestor, and a terminal its
// standard streams are on), the system consoles (and /dev/console), the virtual terminals, and the
// pseudo-terminal multiplexer /dev/ptmx, whose every open makes a new pseudo-terminal master that
// nothing is attached to.
namespace TerminalRules {

struct Console
{
    QByteArray name; // "ttyS0"
    dev_t device = 0;
};

// The consoles in the text of /proc/consoles ("ttyS0 -W- (EC p a) 4:64" a line).
QList<Console> parseConsoles(const QByteArray &procConsoles);

// What the panel needs of the text of /proc/<pid>/stat: the parent's process id (its fourth
// field) and the controlling terminal (its seventh field, tty_nr), if any.
struct ProcessStat
{
    qint64 parent = 0;
    std::optional<dev_t> controllingTerminal;
};
std::optional<ProcessStat> parseProcessStat(const QByteArray &procStat);

// The controlling terminal in the text of /proc/<pid>/stat, or nothing when the process has none.
std::optional<dev_t> controllingTerminalOf(const QByteArray &procStat);

// Whether the device is a virtual terminal (major 4, minors 0 to 63; 0 is the one in front).
bool isVirtualTerminal(dev_t device);

// What the refusal depends on, besides the device itself.
struct Surroundings
{
    QList<dev_t> startedFrom; // the terminals this program was started from
    QList<Console> consoles;  // the system consoles, with the virtual terminal in front
};

// Why the character device may not be taken as a board's line, or nothing when it may.
std::optional<QString> refusalFor(dev_t device, const Surroundings &around);

// The same, with the surroundings of this process as /proc tells them.
std::optional<QString> refusalFor(dev_t device);

} // namespace TerminalRules
