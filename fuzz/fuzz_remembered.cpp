// The remembered device as the settings file holds it. The file is the user's and may be edited
// by hand, so any text comes in. The device read from it is a name (not empty, no NUL, not too
// long) or a one-line problem; where QSettings itself reads a device from that text, it is that
// device (the file is written by QSettings, so the two must agree); and any device the panel
// remembers is read back byte for byte.
#include "FuzzCheck.h"
#include "PortName.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir &scratch()
{
    // In memory where there is a tmpfs: writing settings syncs the file to disk.
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/fuzz_remembered-XXXXXX"));
    return dir;
}

// What QSettings reads under ports/port1 from text, as bytes; nothing when it reads no device.
std::optional<QByteArray> qsettingsDevice(const QByteArray &text)
{
    // A file of its own for every text: Qt keeps what it read of a file by its name and time.
    static quint64 count = 0;
    const QString file = scratch().filePath(QStringLiteral("text-%1.conf").arg(++count));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            std::abort();
    }
    const QVariant v = QSettings(file, QSettings::IniFormat).value(QStringLiteral("ports/port1"));
    QFile::remove(file);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

} // namespace

// Qt keeps every settings file it has read in a cache of its own, so a run ends with more blocks
// allocated than freed; libFuzzer would then stop the process for a leak check after every run
// (a hundred times slower). The check at the end still runs; nothing here holds memory past a run
// but that bounded cache. The panel's settings file goes to a folder of the target's own.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> args(*argv, *argv + *argc);
    static char noLeakCheckEachRun[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakCheckEachRun);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(scratch().path()).constData(), 1);
    QDir().mkpath(scratch().filePath(QStringLiteral("demopanel")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The input as the settings file's text.
    const SettingsFile::Device d = SettingsFile::deviceIn(bytes, QStringLiteral("ports/port1"));
    FUZZ_CHECK(!(d.device && !d.problem.isEmpty()), shown(bytes));
    FUZZ_CHECK(isOneLine(d.problem), d.problem);
    if (d.device) {
        FUZZ_CHECK(!d.device->isEmpty() && !d.device->contains('\0') && d.device->size() <= SettingsFile::LongestDevice,
                   shown(bytes));
    }
    // Where QSettings reads a device, the panel reads that device. (The other way round it may read
    // one where QSettings does not: QSettings looks for ports/port1 in [ports] alone, the panel also
    // in [General] as "ports\port1", a form QSettings never writes.)
    if (d.problem.isEmpty()) {
        const QByteArray theirs = qsettingsDevice(bytes).value_or(QByteArray()), ours = d.device.value_or(QByteArray());
        FUZZ_CHECK(theirs.isEmpty() || theirs == ours,
                   QStringLiteral("%1: QSettings reads %2, the panel %3").arg(shown(bytes), shown(theirs), shown(ours)));
    }

    // The input as a device the user chose: remembered, then read back as the panel reads it.
    if (!bytes.isEmpty() && !bytes.contains('\0') && bytes.size() <= SettingsFile::LongestDevice) {
        const QString notRemembered = rememberPortDevice(1, bytes);
        FUZZ_CHECK(notRemembered.isEmpty(), notRemembered);
        const RememberedDevice back = rememberedPortDevice(1);
        FUZZ_CHECK(back.problem.isEmpty() && back.device == bytes,
                   QStringLiteral("%1 read back as %2 (%3)").arg(shown(bytes), shown(back.device.value_or("")), back.problem));
    }
    return 0;
}
