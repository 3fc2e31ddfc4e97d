// /proc/<pid>/stat text -> the parent's process id and the controlling terminal. Any text: nothing,
// or a parent that is no negative number and a terminal that is a device. And the line the kernel
// writes, for any command name (which its owner chooses and which may hold blanks, parentheses
// and newlines), any parent and any tty_nr, reads back as that parent and the device tty_nr
// encodes.
#include "FuzzCheck.h"
#include "TerminalRules.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <sys/sysmacros.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<TerminalRules::ProcessStat> any = TerminalRules::parseProcessStat(text);
    if (any) {
        FUZZ_CHECK(any->parent >= 0, shown(text));
        FUZZ_CHECK(!any->controllingTerminal || *any->controllingTerminal != 0, shown(text));
    }
    FUZZ_CHECK(TerminalRules::controllingTerminalOf(text) == (any ? any->controllingTerminal : std::nullopt), shown(text));

    FuzzedDataProvider in(data, size);
    const std::uint32_t ttyNr = in.ConsumeIntegral<std::uint32_t>();
    // pid_t, and 0 for a process the kernel started.
    const std::int32_t parent = in.ConsumeIntegralInRange<std::int32_t>(0, std::numeric_limits<std::int32_t>::max());
    // The kernel keeps the command name in 16 bytes with its terminating NUL.
    const QByteArray comm = QByteArray::fromStdString(in.ConsumeRandomLengthString(15)).left(15);
    // fs/proc/array.c: "%d (%s) %c %d %d %d %d ...", tty_nr printed as a signed int.
    const QByteArray line = "4242 (" + comm + ") S " + QByteArray::number(parent) + " 4242 4242 "
        + QByteArray::number(std::int32_t(ttyNr)) + " 4242 4194560 1027 0 0 0 3 1 0 0 20 0 1 0 12345 8757248 1340\n";
    const std::optional<TerminalRules::ProcessStat> stat = TerminalRules::parseProcessStat(line);
    FUZZ_CHECK(stat && stat->parent == parent, shown(line));
    if (ttyNr == 0) {
        FUZZ_CHECK(!stat->controllingTerminal, shown(line));
    } else {
        FUZZ_CHECK(stat->controllingTerminal.has_value(), shown(line));
        // The kernel's new_encode_dev(): minor bits 0-7, major bits 8-19, the minor's rest above.
        const unsigned maj = major(*stat->controllingTerminal), min = minor(*stat->controllingTerminal);
        FUZZ_CHECK(((min & 0xFF) | (maj << 8) | ((min & ~0xFFu) << 12)) == ttyNr, shown(line));
    }
    return 0;
}
