// The command line as bytes (arguments split at NUL, as argv holds them) -> the options or a
// refusal. A refusal is one line; a port is never empty and is the device exactly as given, so
// that giving it again, alone, in either form, yields the same port.
#include "CommandLine.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList args = size == 0 ? QByteArrayList() : bytes.split('\0');
    const CommandLine cl = parseCommandLine(args);
    switch (cl.action) {
    case CommandLine::Action::Refuse:
        FUZZ_CHECK(!cl.error.isEmpty() && isOneLine(cl.error), cl.error);
        return 0;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        FUZZ_CHECK(cl.error.isEmpty(), shown(bytes));
        FUZZ_CHECK(args.contains("--help") || args.contains("-h") || args.contains("--version") || args.contains("-v"), shown(bytes));
        return 0;
    case CommandLine::Action::Run:
        FUZZ_CHECK(cl.error.isEmpty(), shown(bytes));
        break;
    }
    if (!cl.port)
        return 0;
    FUZZ_CHECK(!cl.port->isEmpty(), shown(bytes));
    FUZZ_CHECK(args.contains(*cl.port) || args.contains("--port=" + *cl.port), shown(bytes));
    for (const QByteArrayList &again : {QByteArrayList{"--port", *cl.port}, QByteArrayList{"--port=" + *cl.port}}) {
        const CommandLine alone = parseCommandLine(again);
        FUZZ_CHECK(alone.action == CommandLine::Action::Run && alone.port == cl.port, shown(bytes));
    }
    return 0;
}
