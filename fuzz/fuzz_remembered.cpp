// The remembered device as the settings file holds it. The file is the user's and may have been
// edited by hand, so any text comes in: the device read from it, if any, is remembered and read
// back unchanged; and any device, remembered, is read back byte for byte.
#include "FuzzCheck.h"
#include "PortName.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <vector>

namespace {

// A settings file of its own for every use: Qt keeps what it read of a file by its name.
QString freshFile()
{
    // In memory where there is a tmpfs: writing settings syncs the file to disk.
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/fuzz_remembered-XXXXXX"));
    static quint64 count = 0;
    return dir.filePath(QStringLiteral("demopanel-%1.conf").arg(++count));
}

std::optional<QByteArray> rememberedAndReadBack(const QByteArray &device)
{
    const QString file = freshFile();
    {
        QSettings s(file, QSettings::IniFormat);
        rememberPortDevice(s, 1, device);
    }
    std::optional<QByteArray> back = rememberedPortDevice(QSettings(file, QSettings::IniFormat), 1);
    QFile::remove(file);
    return back;
}

} // namespace

// Qt keeps every settings file it has read in a cache of its own, so a run ends with more blocks
// allocated than freed; libFuzzer would then stop the process for a leak check after every run
// (a hundred times slower). The check at the end still runs; nothing here holds memory past a run
// but that bounded cache.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> args(*argv, *argv + *argc);
    static char noLeakCheckEachRun[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakCheckEachRun);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString file = freshFile();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    const std::optional<QByteArray> device = rememberedPortDevice(QSettings(file, QSettings::IniFormat), 1);
    QFile::remove(file);
    if (device)
        FUZZ_CHECK(rememberedAndReadBack(*device) == device, shown(bytes));

    FUZZ_CHECK(rememberedAndReadBack(bytes) == bytes, shown(bytes));
    return 0;
}
