// The settings file as the panel reads and writes it. The file is the user's and may be edited by
// hand, so any text comes in. The device read from it is a name (not empty, no NUL, not too long)
// or a one-line problem; where QSettings itself reads a device or a size from that text, the panel
// reads the same (the file is QSettings' format, and users have files QSettings wrote). Written
// again with the panel's device in it, the text keeps every other key's value, and both the panel
// and QSettings read the device back byte for byte; so they do a device remembered through the
// settings file's own writer.
#include "FuzzCheck.h"
#include "PortName.h"
#include "SettingsFile.h"
#include "SettingsText.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir &scratch()
{
    // In memory where there is a tmpfs.
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/fuzz_remembered-XXXXXX"));
    return dir;
}

// What QSettings reads under key from text.
QVariant qsettingsValue(const QByteArray &text, const QString &key)
{
    // A file of its own for every text: Qt keeps what it read of a file by its name and time.
    static quint64 count = 0;
    const QString file = scratch().filePath(QStringLiteral("text-%1.conf").arg(++count));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            std::abort();
    }
    const QVariant v = QSettings(file, QSettings::IniFormat).value(key);
    QFile::remove(file);
    return v;
}

// The device QSettings reads under ports/port1, as bytes; nothing when it reads no device.
std::optional<QByteArray> deviceOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

// Keys that QSettings itself does not write back as they were read (a first part "general" in any
// case comes back as "General", a key starting with or doubling '/' loses it, one ending with '/'
// is written with a backslash that takes its '=' along); they are left out of what must stay.
bool keptAsItIs(const QString &key)
{
    return !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) && !key.contains(QLatin1String("//"))
           && key.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("general"), Qt::CaseInsensitive) != 0;
}

const QString Port1 = QStringLiteral("ports/port1");

// QSettings turns every value of a file that reads "@Variant(...)" into a QVariant through
// QDataStream, which takes a length from the text and allocates it: gigabytes for a few bytes of
// input, in Qt's code. The panel decodes no such value (it reads text and numbers only), so
// QSettings is asked about a text only when none of its values is one.
bool qsettingsReadsSafely(const SettingsText::Entries &entries)
{
    const auto variant = [](const QString &text) { return text.startsWith(QLatin1String("@Variant(")); };
    for (const SettingsText::Entry &e : entries) {
        if (variant(e.value.text) || std::any_of(e.value.list.cbegin(), e.value.list.cend(), variant))
            return false;
    }
    return true;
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

    // The input as the settings file's text.
    const SettingsText::Entries entries = SettingsText::parse(bytes);
    const SettingsText::Device d = SettingsText::deviceOf(SettingsText::valueIn(entries, Port1), Port1);
    FUZZ_CHECK(!(d.device && !d.problem.isEmpty()), shown(bytes));
    FUZZ_CHECK(isOneLine(d.problem), d.problem);
    if (d.device) {
        FUZZ_CHECK(!d.device->isEmpty() && !d.device->contains('\0') && d.device->size() <= SettingsText::LongestDevice,
                   shown(bytes));
    }
    // Where QSettings reads a device, the panel reads that device. (The other way round it may read
    // one where QSettings does not: QSettings looks for ports/port1 in [ports] alone, the panel also
    // in [General] as "ports\port1", a form QSettings never writes.)
    const bool askQSettings = qsettingsReadsSafely(entries);
    if (d.problem.isEmpty() && askQSettings) {
        const QByteArray theirs = deviceOf(qsettingsValue(bytes, Port1)).value_or(QByteArray()), ours = d.device.value_or(QByteArray());
        FUZZ_CHECK(theirs.isEmpty() || theirs == ours,
                   QStringLiteral("%1: QSettings reads %2, the panel %3").arg(shown(bytes), shown(theirs), shown(ours)));
    }
    // A size the panel reads is the one QSettings reads.
    if (const std::optional<SettingsText::Value> v = SettingsText::valueIn(entries, QStringLiteral("trend/size"))) {
        if (const std::optional<QSize> ours = SettingsText::sizeIn(*v); ours && askQSettings) {
            const QVariant theirs = qsettingsValue(bytes, QStringLiteral("trend/size"));
            FUZZ_CHECK(theirs.typeId() == QMetaType::QSize && theirs.toSize() == *ours, shown(bytes));
        }
    }

    // The text written again with a device in it: every other key as it was, the device as it is.
    const QByteArray device = bytes.left(64).replace('\0', 'x');
    SettingsText::Entries changed = entries;
    SettingsText::put(changed, Port1, SettingsText::bytesValue(device));
    const QByteArray written = SettingsText::write(changed);
    const SettingsText::Entries reread = SettingsText::parse(written);
    for (const SettingsText::Entry &e : entries) {
        if (e.key == Port1 || !keptAsItIs(e.key))
            continue;
        const std::optional<SettingsText::Value> again = SettingsText::valueIn(reread, e.key);
        FUZZ_CHECK(again && again->text == e.value.text && again->list == e.value.list && again->isList == e.value.isList,
                   QStringLiteral("%1: %2 written as %3").arg(shown(bytes), visible(e.key), shown(written)));
    }
    if (!device.isEmpty()) {
        FUZZ_CHECK(SettingsText::deviceIn(written, Port1).device == device, shown(written));
        if (qsettingsReadsSafely(reread))
            FUZZ_CHECK(deviceOf(qsettingsValue(written, Port1)) == device, shown(written));
    }

    // The input as a device the user chose: remembered through the settings file, then read back
    // as the next run reads it.
    if (!bytes.isEmpty() && !bytes.contains('\0') && bytes.size() <= SettingsText::LongestDevice) {
        static quint64 count = 0;
        const QString home = scratch().filePath(QStringLiteral("home-%1").arg(++count));
        const QByteArray path = SettingsFile::pathIn(QFile::encodeName(home));
        SettingsFile settings(path);
        const QString notRemembered = rememberPortDevice(settings, 1, bytes);
        FUZZ_CHECK(notRemembered.isEmpty(), notRemembered);
        SettingsFile next(path);
        const RememberedDevice back = rememberedPortDevice(next, 1);
        FUZZ_CHECK(back.problem.isEmpty() && back.device == bytes,
                   QStringLiteral("%1 read back as %2 (%3)").arg(shown(bytes), shown(back.device.value_or("")), back.problem));
        QDir(home).removeRecursively();
    }
    return 0;
}
