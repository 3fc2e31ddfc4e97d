// A lock file's content -> the process that holds the device, and whether the lock is stale.
// Any local user can write a lock file in the lock directory, so any bytes come in. A holder, when
// there is one, is a process id in range; the staleness decision follows the holder alone; and a
// lock file that a serial program writes for a process, in any of the formats in use, reads back
// as that process.
#include "FuzzCheck.h"
#include "PortLock.h"

#include <cstring>
#include <limits>
#include <sys/types.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint64> holder = PortLock::holderOf(content);
    if (holder)
        FUZZ_CHECK(*holder > 0 && *holder <= std::numeric_limits<pid_t>::max(), shown(content));

    // Stale when there is no holder or it is gone, whatever else the file holds; the liveness
    // check is asked about the holder and nothing else.
    qint64 asked = 0;
    const auto alive = [&](qint64 pid) { asked = pid; return true; };
    const auto gone = [&](qint64 pid) { asked = pid; return false; };
    FUZZ_CHECK(PortLock::isStale(holder, alive) == !holder, shown(content));
    FUZZ_CHECK(!holder || asked == *holder, shown(content));
    FUZZ_CHECK(PortLock::isStale(holder, gone), shown(content));

    // The first bytes as a process id: written in each format, it reads back as itself.
    if (size >= 4) {
        std::int32_t raw = 0;
        std::memcpy(&raw, data, 4);
        const qint64 pid = qint64(std::uint32_t(raw) % std::uint32_t(std::numeric_limits<pid_t>::max())) + 1;
        // Linux's PID_MAX_LIMIT: the binary form is written for process ids up to it.
        const std::int32_t binaryPid = std::int32_t((pid - 1) % (4 * 1024 * 1024) + 1);
        const QByteArray formats[] = {
            PortLock::content(pid),                                        // this panel's, and the usual "%10d\n"
            QByteArray::number(pid) + '\n',                                // left-aligned with a newline
            QByteArray::number(pid) + "\nsomeapp\nsomehost\n",             // Qt's QLockFile
        };
        for (const QByteArray &lock : formats)
            FUZZ_CHECK(PortLock::holderOf(lock) == pid, QStringLiteral("%1 for process %2").arg(shown(lock)).arg(pid));
        // Old Kermit and UUCP: the int itself.
        const QByteArray binary(reinterpret_cast<const char *>(&binaryPid), 4);
        FUZZ_CHECK(PortLock::holderOf(binary) == binaryPid, QStringLiteral("%1 for process %2").arg(shown(binary)).arg(binaryPid));
    }
    return 0;
}
