// The settings file on a real file system: what its one writer writes and refuses, with whatever
// stands at its path or its lock file's, and that it reads the files QSettings wrote and writes
// files QSettings reads.
#include "Files.h"
#include "PortName.h"
#include "PanelProcess.h"
#include "PtyBoard.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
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
    void unreadableSettingsFile_data();
    void unreadableSettingsFile();
    void relativeConfigFolderIsIgnored();
    void settingsFileNeverStopsTheTrend_data();
    void settingsFileNeverStopsTheTrend();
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

// A settings file that is not a regular file, too large or holds a value that is no device name
// ends the panel at once with one line that names the file, never a hang or a flood; nothing is
// opened or written.
void TestSettings::unreadableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("FIFO") << "fifo" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("link to a FIFO") << "link to fifo" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("directory") << "directory" << "is not a regular file; remove it, or put the panel's settings there";
    QTest::newRow("64 MB value") << "huge" << "is too large (67108880 bytes; it holds a few settings, at most 16384 bytes); remove it";
    QTest::newRow("a value Qt cannot load") << "variant" << ": the value of ports/port1 is a value of kind @Variant, not a device name";
}

void TestSettings::unreadableSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("demopanel")));
    const QString file = config.path() + QStringLiteral("/demopanel/demopanel.conf");
    const QByteArray f = QFile::encodeName(file);
    if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(f.constData(), 0600) == 0);
    } else if (kind == QLatin1String("link to fifo")) {
        const QByteArray fifo = QFile::encodeName(config.path()) + "/fifo";
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        QVERIFY(::symlink(fifo.constData(), f.constData()) == 0);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(file));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("huge"))
            out.write("[ports]\nport1=/" + QByteArray(64 * 1024 * 1024, 'a') + "\n");
        else
            out.write("[ports]\nport1=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3QX)\n");
    }
    PtyBoard board;
    QProcess panel;
    startPanel(panel, std::nullopt);
    QVERIFY2(panel.waitForFinished(10000), "the panel does not hang");
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 1);
    const QByteArray err = reportIn(panel.readAllStandardError());
    const QByteArray first = err.left(err.indexOf('\n') + 1);
    QCOMPARE(first, QStringLiteral("demopanel: error: cannot open serial port 1: settings file %1%2%3\n")
                        .arg(file, problem.startsWith(QLatin1Char(':')) ? QString() : QStringLiteral(" "), problem)
                        .toLocal8Bit());
    QVERIFY2(err.size() < 4096, "a short report"); // no 64 MB line
    QVERIFY2(!err.contains("QVariant"), err.constData()); // the panel's words, not the toolkit's
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rule says: the settings come from
// $HOME/.config, never from whatever folder the panel was started in.
void TestSettings::relativeConfigFolderIsIgnored()
{
    PtyBoard homeBoard, hereBoard;
    QTemporaryDir home, here;
    const auto choose = [](const QString &folder, const PtyBoard &board) {
        QVERIFY(QDir(folder).mkpath(QStringLiteral("demopanel")));
        QFile choice(folder + QStringLiteral("/demopanel/demopanel.conf"));
        QVERIFY(choice.open(QIODevice::WriteOnly));
        choice.write("[ports]\nport1=@ByteArray(" + board.slavePath().toLocal8Bit() + ")\n");
    };
    choose(home.path() + QStringLiteral("/.config"), homeBoard);
    choose(here.path() + QStringLiteral("/cfg"), hereBoard);
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", "cfg");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
    });
    QProcess panel;
    panel.setWorkingDirectory(here.path());
    startPanel(panel, std::nullopt);
    QVERIFY2(homeBoard.collectAtLeast(8, 3000).startsWith(QByteArray::fromHex("80808000")), panel.readAllStandardError().constData());
    QCOMPARE(hereBoard.collect(50), QByteArray());
    panel.kill();
    panel.waitForFinished();
}

// Nothing at the settings file's path, or at its lock file's, or in the system-wide folders that
// QSettings would read, stops the trend or the frames: with the trend open the panel sends its
// frames, a stop signal ends it at once, what is there stays as it was, and a file that cannot be
// read is said once on stderr. "<node 1:5>" is a link to a device node of that number (as /dev/zero)
// made in the test's folder, as root; "relative" puts the file under a relative XDG_CONFIG_HOME,
// which the panel ignores, "system" under XDG_CONFIG_DIRS, which it never reads.
void TestSettings::settingsFileNeverStopsTheTrend_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("said"); // the line on stderr, after "the trend's size and span are not remembered: "
    const QString notRegular = QStringLiteral("settings file <file> is not a regular file; remove it, or put the panel's settings there");
    QTest::newRow("FIFO") << "fifo" << notRegular;
    QTest::newRow("FIFO under XDG_CONFIG_DIRS") << "system fifo" << "";
    QTest::newRow("FIFO under a relative XDG_CONFIG_HOME") << "relative fifo" << "";
    QTest::newRow("3 GiB, sparse") << "sparse"
                                   << "settings file <file> is too large (3221225472 bytes; it holds a few settings, at most 16384 bytes); "
                                      "remove it";
    QTest::newRow("link to a device node") << "<node 1:5>" << notRegular;
    QTest::newRow("lock of a live process on another host") << "lock elsewhere" << "";
    QTest::newRow("lock a FIFO") << "lock fifo" << "";
}

void TestSettings::settingsFileNeverStopsTheTrend()
{
    QFETCH(QString, layout);
    QFETCH(QString, said);
    if (layout.startsWith(QLatin1Char('<')) && ::geteuid() != 0)
        QSKIP("needs root, to make a device node");
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString file = config + QStringLiteral("/demopanel/demopanel.conf");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/demopanel")));
    const QString odd = layout == QLatin1String("system fifo") ? home.filePath(QStringLiteral("xdg/demopanel/demopanel.conf"))
                        : layout == QLatin1String("relative fifo") ? home.filePath(QStringLiteral("cfg/demopanel/demopanel.conf"))
                        : layout.startsWith(QLatin1String("lock")) ? file + QStringLiteral(".lock")
                        : layout.startsWith(QLatin1Char('<'))      ? home.filePath(QStringLiteral("node"))
                                                                   : file;
    const QByteArray o = QFile::encodeName(odd);
    QVERIFY(QDir().mkpath(QFileInfo(odd).path()));
    if (layout.endsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(o.constData(), 0600), 0);
        if (layout == QLatin1String("system fifo")) // QSettings' organisation file too
            QCOMPARE(::mkfifo(QFile::encodeName(home.filePath(QStringLiteral("xdg/demopanel.conf"))).constData(), 0600), 0);
    } else if (layout == QLatin1String("sparse")) {
        QFile big(odd);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(3LL << 30));
    } else if (layout.startsWith(QLatin1Char('<'))) {
        QCOMPARE(::mknod(o.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
        QVERIFY(QFile::link(odd, file));
    } else if (layout == QLatin1String("lock elsewhere")) {
        QFile lock(odd);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(::getpid()) + "\ndemopanel\nelsewhere\n");
    }
    struct stat before {};
    QCOMPARE(::lstat(o.constData(), &before), 0);

    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", layout == QLatin1String("relative fifo") ? QByteArray("cfg") : QFile::encodeName(config));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("xdg"))));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    });
    PtyBoard board;
    QProcess panel;
    panel.setWorkingDirectory(home.path());
    startPanel(panel, board.slavePath().toLocal8Bit(), {}, {QStringLiteral("--trend")});
    const auto end = qScopeGuard([&] {
        panel.kill();
        panel.waitForFinished();
    });
    QVERIFY(board.collectAtLeast(8, 3000).size() >= 8);
    // With the trend open (it opens at once on the offscreen platform) the frames go on.
    QTest::qWait(500);
    QVERIFY2(board.collect(1000).size() >= 50 * 4, "at least half the frames of a second");
    ::kill(pid_t(panel.processId()), SIGTERM);
    QVERIFY2(panel.waitForFinished(3000), "a stop signal ends it at once");
    QCOMPARE(panel.exitCode(), 128 + SIGTERM);

    const QByteArray err = panel.readAllStandardError();
    const QByteArray line = "demopanel: the trend's size and span are not remembered: ";
    QVERIFY2(err.count(line) == (said.isEmpty() ? 0 : 1), err.constData());
    if (!said.isEmpty())
        QVERIFY2(err.contains(line + QString(said).replace(QLatin1String("<file>"), file).toLocal8Bit() + '\n'), err.constData());
    struct stat after {};
    QCOMPARE(::lstat(o.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_size, before.st_size);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
