// /proc/<pid>/stat text -> the process's controlling terminal. Any text: nothing or a device. And
// the line the kernel writes, for any command name (which its owner chooses and which may hold
// blanks, parentheses and newlines) and any tty_nr, reads back as the device tty_nr encodes.
#include "FuzzCheck.h"
#include "TerminalRules.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/sysmacros.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<dev_t> tty = TerminalRules::controllingTerminalOf(text))
        FUZZ_CHECK(*tty != 0, shown(text));

    FuzzedDataProvider in(data, size);
    const std::uint32_t ttyNr = in.ConsumeIntegral<std::uint32_t>();
    // The kernel keeps the command name in 16 bytes with its terminating NUL.
    const QByteArray comm = QByteArray::fromStdString(in.ConsumeRandomLengthString(15)).left(15);
    // fs/proc/array.c: "%d (%s) %c %d %d %d %d ...", tty_nr printed as a signed int.
    const QByteArray line = "4242 (" + comm + ") S 1 4242 4242 " + QByteArray::number(std::int32_t(ttyNr))
        + " 4242 4194560 1027 0 0 0 3 1 0 0 20 0 1 0 12345 8757248 1340\n";
    const std::optional<dev_t> tty = TerminalRules::controllingTerminalOf(line);
    if (ttyNr == 0) {
        FUZZ_CHECK(!tty, shown(line));
    } else {
        FUZZ_CHECK(tty.has_value(), shown(line));
        // The kernel's new_encode_dev(): minor bits 0-7, major bits 8-19, the minor's rest above.
        const unsigned maj = major(*tty), min = minor(*tty);
        FUZZ_CHECK(((min & 0xFF) | (maj << 8) | ((min & ~0xFFu) << 12)) == ttyNr, shown(line));
    }
    return 0;
}
