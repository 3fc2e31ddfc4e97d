#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

// Terminals that are not a board's line. The panel writes a frame every 10 ms to whatever it
// opens, so it refuses the terminals of people and of the kernel, by device number, whatever name
// they are reached by: the controlling terminal (and /dev/tty, which stands for it), the system
// consoles (and /dev/console), and the pseudo-terminal multiplexer /dev/ptmx, whose every open
// makes a new pseudo-terminal master that nothing is attached to.
namespace TerminalRules {

struct Console
{
    QByteArray name; // "ttyS0"
    dev_t device = 0;
};

// The consoles in the text of /proc/consoles ("ttyS0 -W- (EC p a) 4:64" a line).
QList<Console> parseConsoles(const QByteArray &procConsoles);

// The controlling terminal in the text of /proc/<pid>/stat (its seventh field, tty_nr), or
// nothing when the process has none.
std::optional<dev_t> controllingTerminalOf(const QByteArray &procStat);

// Why the character device may not be taken as a board's line, or nothing when it may.
std::optional<QString> refusalFor(dev_t device);

} // namespace TerminalRules
