// /proc/consoles text -> the system consoles. Every console read from a line keeps that line's
// name and device number; a line written as the kernel writes it, for any name and device number,
// reads back as that console.
#include "FuzzCheck.h"
#include "TerminalRules.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/sysmacros.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TerminalRules::Console> consoles = TerminalRules::parseConsoles(text);
    FUZZ_CHECK(consoles.size() <= text.count('\n') + 1, shown(text));
    for (const TerminalRules::Console &c : consoles) {
        FUZZ_CHECK(!c.name.isEmpty() && c.name.simplified() == c.name && !c.name.contains(' '), shown(text));
        FUZZ_CHECK(text.contains(c.name), shown(text));
    }

    // The kernel's own line for a console: name padded to 21 (with one blank at least), flags,
    // then major:minor.
    FuzzedDataProvider in(data, size);
    const unsigned maj = in.ConsumeIntegral<std::uint32_t>() & 0xFFF;
    const unsigned min = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFF;
    QByteArray name = QByteArray::fromStdString(in.ConsumeRandomLengthString(64)).simplified();
    name = name.left(name.indexOf(' ') < 0 ? name.size() : name.indexOf(' '));
    if (name.isEmpty())
        return 0;
    const QByteArray line = name.leftJustified(20, ' ') + " -W- (EC  p a)    " + QByteArray::number(maj) + ':'
        + QByteArray::number(min) + '\n';
    const QList<TerminalRules::Console> read = TerminalRules::parseConsoles(line);
    FUZZ_CHECK(read.size() == 1 && read[0].name == name && read[0].device == makedev(maj, min), shown(line));
    return 0;
}
