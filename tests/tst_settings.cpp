// The settings file on a real file system: what its one writer writes and refuses, with whatever
// stands at its path or its lock file's, and that it reads the files QSettings wrote and writes
// files QSettings reads.
#include "Files.h"
#include "PortName.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void writesOnlyItsOwnRegularFile_data();
    void writesOnlyItsOwnRegularFile();
    void anotherProgramsChangesStay();
    void qsettingsFilesReadTheSame();
    void lockHonouredBothWays();
};

namespace {

const QString SpanKey = QStringLiteral("trend/span");

// What stands at a path, a link not followed, and what a regular file holds.
struct State
{
    mode_t mode = 0;
    dev_t rdev = 0;
    ino_t ino = 0;
    QByteArray content;

    friend bool operator==(const State &, const State &) = default;
};

State stateOf(const QByteArray &path)
{
    State s;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return s;
    s = {st.st_mode, st.st_rdev, st.st_ino, QByteArray::number(qint64(st.st_size))};
    if (S_ISREG(st.st_mode) && st.st_size <= 65536) {
        QFile f(QFile::decodeName(path));
        if (f.open(QIODevice::ReadOnly))
            s.content = f.readAll();
    }
    return s;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Whatever stands at the settings file's path or its lock file's, a save (here of the trend's span)
// writes only where the path is absent or is a regular file of this user's, never through a link,
// never opening a FIFO or a device, never waiting on the lock; what it refuses stays as it was, and
// the refusal is one line naming the file. Rows marked "(root)" make a device node (mknod 1:5, as
// /dev/zero, in the test's folder) or another user's file, and run as root. In the refusal <file>
// is the settings file, <lock> its lock file, <me> this process's id, <folder> its folder.
void TestSettings::writesOnlyItsOwnRegularFile_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("refusal"); // empty: written
    const QString notRegular = QStringLiteral("settings file <file> is not a regular file; remove it, or put the panel's settings there");
    const QString notWritten = QStringLiteral("settings file <file> cannot be written: ");
    QTest::newRow("nothing there yet, nor its folder") << "absent" << "";
    QTest::newRow("its own file, with other keys") << "own file" << "";
    QTest::newRow("a link to its own file") << "link to own file" << notWritten + "it is a symbolic link, which is never written through";
    QTest::newRow("a dangling link") << "dangling link" << notWritten + "it is a symbolic link, which is never written through";
    QTest::newRow("a FIFO") << "fifo" << notRegular;
    QTest::newRow("a folder") << "folder" << notRegular;
    QTest::newRow("3 GiB, sparse") << "sparse"
                                   << "settings file <file> is too large (3221225472 bytes; it holds a few settings, at most 16384 bytes); "
                                      "remove it";
    QTest::newRow("a device (root)") << "node" << notRegular;
    QTest::newRow("a link to a device (root)") << "link to node" << notRegular;
    QTest::newRow("a link to a root-only file (root)") << "link to root-only file" << notWritten + "it is a symbolic link, which is never written through";
    QTest::newRow("another user's file (root)") << "not mine" << notWritten + "it belongs to another user";
    const QString busy = QStringLiteral("settings file <file> is not written now: its lock file <lock> ");
    QTest::newRow("lock of a live process on another host") << "lock elsewhere" << busy + "is held by process <me> on elsewhere";
    QTest::newRow("lock a FIFO") << "lock fifo" << busy + "is not a regular file; remove it";
    QTest::newRow("lock a link") << "lock link" << busy + "is not a regular file; remove it";
    QTest::newRow("stale lock of a process gone") << "stale lock" << "";
    QTest::newRow("old lock of another host") << "old lock elsewhere" << "";
    QTest::newRow("read-only folder (not root)") << "read-only folder" << notWritten + "nothing can be made in <folder> (Permission denied)";
    QTest::newRow("no configuration folder") << "no home" << "no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute path";
}

void TestSettings::writesOnlyItsOwnRegularFile()
{
    QFETCH(QString, layout);
    QFETCH(QString, refusal);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag.endsWith(QLatin1String("(root)")) && ::geteuid() != 0)
        QSKIP("needs root, to make a device node or another user's file");
    if (tag.endsWith(QLatin1String("(not root)")) && ::geteuid() == 0)
        QSKIP("root may write where the permissions say no");

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/demopanel"));
    const QString file = folder + QStringLiteral("/demopanel.conf");
    const QString lock = file + QStringLiteral(".lock");
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray f = QFile::encodeName(file), l = QFile::encodeName(lock), t = QFile::encodeName(target);
    const QByteArray theirs = "[ports]\nport1=@ByteArray(/dev/ttyUSB0)\n";
    if (layout != QLatin1String("absent"))
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(target, theirs));
    if (layout == QLatin1String("own file") || layout.contains(QLatin1String("lock")) || layout == QLatin1String("read-only folder")) {
        QVERIFY(writeFile(file, "[other]\nlist=a, b\n[ports]\nport1=@ByteArray(/dev/ttyUSB0)\n"));
    } else if (layout == QLatin1String("link to own file")) {
        QCOMPARE(::symlink(t.constData(), f.constData()), 0);
    } else if (layout == QLatin1String("dangling link")) {
        QCOMPARE(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("nothing"))).constData(), f.constData()), 0);
    } else if (layout == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(f.constData(), 0600), 0);
    } else if (layout == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (layout == QLatin1String("sparse")) {
        QFile big(file);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(3LL << 30));
    } else if (layout == QLatin1String("node")) {
        QCOMPARE(::mknod(f.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
    } else if (layout == QLatin1String("link to node")) {
        QVERIFY(QFile::remove(target));
        QCOMPARE(::mknod(t.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
        QCOMPARE(::symlink(t.constData(), f.constData()), 0);
    } else if (layout == QLatin1String("link to root-only file")) {
        QCOMPARE(::chmod(t.constData(), 0600), 0); // root's, as the test runs
        QCOMPARE(::symlink(t.constData(), f.constData()), 0);
        QCOMPARE(::lchown(f.constData(), 65534, 65534), 0); // the user's link
    } else if (layout == QLatin1String("not mine")) {
        QVERIFY(writeFile(file, theirs));
        QCOMPARE(::chown(f.constData(), 65534, 65534), 0);
    }
    const QByteArray me = QByteArray::number(::getpid());
    if (layout == QLatin1String("lock elsewhere") || layout == QLatin1String("old lock elsewhere")) {
        QVERIFY(writeFile(lock, me + "\ndemopanel\nelsewhere\n"));
        if (layout.startsWith(QLatin1String("old"))) {
            const struct timespec old[2] = {{::time(nullptr) - 40, 0}, {::time(nullptr) - 40, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, l.constData(), old, 0), 0);
        }
    } else if (layout == QLatin1String("lock fifo")) {
        QCOMPARE(::mkfifo(l.constData(), 0600), 0);
    } else if (layout == QLatin1String("lock link")) {
        QCOMPARE(::symlink(t.constData(), l.constData()), 0);
    } else if (layout == QLatin1String("stale lock")) {
        QVERIFY(writeFile(lock, "2147483646\ndemopanel\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    } else if (layout == QLatin1String("read-only folder")) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    const State fileBefore = stateOf(f), lockBefore = stateOf(l), targetBefore = stateOf(t);
    const auto entries = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    const QStringList entriesBefore = entries();

    SettingsFile settings(layout == QLatin1String("no home") ? std::nullopt : std::optional(f));
    const QString why = settings.keep({{SpanKey, SettingsText::numberValue(2)}});
    QCOMPARE(why, QString(refusal)
                      .replace(QLatin1String("<file>"), file)
                      .replace(QLatin1String("<lock>"), lock)
                      .replace(QLatin1String("<me>"), QString::fromLatin1(me))
                      .replace(QLatin1String("<folder>"), folder));
    QCOMPARE(settings.keepProblem(), layout.contains(QLatin1String("lock")) ? QString() : why); // said before as after
    QCOMPARE(settings.value(SpanKey), SettingsText::numberValue(2)); // for the rest of the run all the same
    QCOMPARE(stateOf(t), targetBefore); // nothing written through a link
    if (!why.isEmpty()) {
        QCOMPARE(stateOf(f), fileBefore);
        QCOMPARE(stateOf(l), lockBefore);
        QCOMPARE(entries(), entriesBefore); // nothing left beside it
        return;
    }
    const QSettings written(file, QSettings::IniFormat);
    QCOMPARE(written.value(SpanKey).toInt(), 2);
    if (layout != QLatin1String("absent")) {
        QCOMPARE(written.value(QStringLiteral("ports/port1")).toByteArray(), QByteArray("/dev/ttyUSB0")); // the other keys stay
        QCOMPARE(written.value(QStringLiteral("other/list")).toStringList(), QStringList({"a", "b"}));
    } else {
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions()); // made for this user alone
    }
    QVERIFY(!QFile::exists(lock)); // taken, or taken over, and given back
    QCOMPARE(entries(), QStringList{QStringLiteral("demopanel.conf")});
}

// Under its lock the file is read again: what another program wrote since this run read it stays,
// with this run's own keys over it.
void TestSettings::anotherProgramsChangesStay()
{
    QTemporaryDir dir;
    const QByteArray path = SettingsFile::pathIn(QFile::encodeName(dir.path()));
    SettingsFile mine(path);
    QCOMPARE(mine.keep({{SpanKey, SettingsText::numberValue(3)}}), QString());
    {
        QSettings other(QFile::decodeName(path), QSettings::IniFormat);
        other.setValue(QStringLiteral("ports/port1"), QByteArray("/dev/ttyACM0"));
        other.setValue(SpanKey, 0);
    }
    QCOMPARE(mine.keep({{QStringLiteral("trend/size"), SettingsText::sizeValue(QSize(700, 420))}}), QString());
    const QSettings now(QFile::decodeName(path), QSettings::IniFormat);
    QCOMPARE(now.value(QStringLiteral("ports/port1")).toByteArray(), QByteArray("/dev/ttyACM0"));
    QCOMPARE(now.value(SpanKey).toInt(), 3); // this run's, kept again over the other's
    QCOMPARE(now.value(QStringLiteral("trend/size")).toSize(), QSize(700, 420));
}

// A file that QSettings wrote (as users have them, with keys of other programs or by hand) reads as
// QSettings reads it; written again with the panel's keys changed, QSettings reads every other key
// as it was.
void TestSettings::qsettingsFilesReadTheSame()
{
    QTemporaryDir dir;
    const QByteArray path = SettingsFile::pathIn(QFile::encodeName(dir.path()));
    QVERIFY(QDir().mkpath(QFile::decodeName(path.first(path.lastIndexOf('/')))));
    const QList<std::pair<QString, QVariant>> written{
        {QStringLiteral("ports/port1"), QByteArray("/dev/serial/by-id/usb-FTDI_\xff\x01-if00")},
        {QStringLiteral("ports/port2"), QStringLiteral("/dev/ttyS1")},
        {QStringLiteral("trend/size"), QSize(700, 420)},
        {QStringLiteral("trend/span"), 3},
        {QStringLiteral("top"), QStringLiteral("in [General]")},
        {QStringLiteral("General/x"), QStringLiteral("in [%General]")},
        {QStringLiteral("a b/c;d"), QStringLiteral("escaped key")},
        {QStringLiteral("deep/er/key"), QStringLiteral(" blanks, commas; \"quotes\" = \\ ")},
        {QStringLiteral("text/unicode"), QString::fromUtf8("pl\xc3\xa4tine \xf0\x9f\x98\x80 \x01")},
        {QStringLiteral("text/at"), QStringLiteral("@not a kind")},
        {QStringLiteral("list/texts"), QStringList{QStringLiteral("a"), QStringLiteral(" b,"), QString()}},
        {QStringLiteral("geometry/rect"), QRect(1, 2, 3, 4)},
    };
    {
        QSettings s(QFile::decodeName(path), QSettings::IniFormat);
        for (const auto &[key, value] : written)
            s.setValue(key, value);
    }
    SettingsFile settings(path);
    QCOMPARE(rememberedPortDevice(settings, 1).device, std::optional<QByteArray>(written[0].second.toByteArray()));
    QCOMPARE(rememberedPortDevice(settings, 2).device, std::optional<QByteArray>("/dev/ttyS1"));
    QCOMPARE(SettingsText::sizeIn(*settings.value(QStringLiteral("trend/size"))), std::optional<QSize>(QSize(700, 420)));
    QCOMPARE(settings.value(SpanKey), SettingsText::numberValue(3));
    QCOMPARE(settings.value(QStringLiteral("list/texts"))->list, written[10].second.toStringList());

    QCOMPARE(rememberPortDevice(settings, 1, "/dev/ttyACM0"), QString());
    QCOMPARE(settings.keep({{SpanKey, SettingsText::numberValue(0)}}), QString());
    const QSettings back(QFile::decodeName(path), QSettings::IniFormat);
    for (const auto &[key, value] : written) {
        if (key == QLatin1String("ports/port1"))
            QCOMPARE(back.value(key).toByteArray(), QByteArray("/dev/ttyACM0"));
        else if (key == SpanKey)
            QCOMPARE(back.value(key).toInt(), 0);
        else
            QCOMPARE(back.value(key), value);
    }
    QCOMPARE(back.allKeys().size(), written.size());
}

// The settings file's lock is the one QLockFile (and so QSettings) takes: a QLockFile held keeps
// the panel's save out, even one of this very process, and the panel's lock keeps QLockFile out.
void TestSettings::lockHonouredBothWays()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("demopanel.conf.lock")));
    {
        QLockFile theirs(QFile::decodeName(path));
        QVERIFY(theirs.tryLock(0));
        const Platform::FileLock mine(path);
        QVERIFY(!mine.held());
        QCOMPARE(mine.why(), QStringLiteral("its lock file %1 is held by process %2").arg(QFile::decodeName(path)).arg(::getpid()));
    }
    const Platform::FileLock mine(path);
    QVERIFY(mine.held());
    QLockFile theirs(QFile::decodeName(path));
    QVERIFY(!theirs.tryLock(0));
    qint64 pid = 0;
    QVERIFY(theirs.getLockInfo(&pid, nullptr, nullptr));
    QCOMPARE(pid, qint64(::getpid()));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
