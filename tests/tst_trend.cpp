// The trend's parts: the per-column minimum and maximum against a scan of every reading, the CSV
// writer, the placement beside the panel, and the window's saving and remembering.
#include "CommandLine.h"
#include "MainFrm.h"
#include "PanelRun.h"
#include "PtyBoard.h"
#include "Recording.h"
#include "Trend.h"
#include "SettingsFile.h"
#include "TrendColumns.h"
#include "TrendCsv.h"
#include "TrendPlacement.h"
#include "TrendSettings.h"
#include "TrendWindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

__extension__ typedef __int128 Wide; // the scan's column of a time, with no product to overflow

PanelEvent reading(qint64 tNs, quint8 value)
{
    return {tNs, PanelEvent::Kind::An0, value};
}

PanelEvent control(qint64 tNs, PanelEvent::Kind kind, quint8 value)
{
    return {tNs, kind, value};
}

} // namespace

class TestTrend : public QObject
{
    Q_OBJECT

private slots:
    void columnsMatchAScan_data();
    void columnsMatchAScan();
    void controlsInColumns();
    void historyRingKeepsTheNewest();
    void csvOfAKnownHistory();
    void placementBesideThePanel_data();
    void placementBesideThePanel();
    void savesWriteOnlyRegularFiles_data();
    void savesWriteOnlyRegularFiles();
    void spanValues_data();
    void spanValues();
    void sizeValues_data();
    void sizeValues();
    void sizeAndSpanRemembered();
    void notRememberedIsSaidOnce();
    void trendOnTheCommandLine();
    void recordingShownInTheTitles();
};

void TestTrend::columnsMatchAScan_data()
{
    QTest::addColumn<qint64>("spanNs");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("readings");
    QTest::addColumn<qint64>("meanGapNs");
    QTest::addColumn<int>("ringCapacity");
    QTest::addColumn<qint64>("startNs");
    // At the line's 960 readings a second (1041667 ns apart, with jitter), and slower or faster.
    QTest::newRow("1 s, 600 px, 3 s at 960/s") << 1'000'000'000LL << 600 << 2880 << 1'041'667LL << 100000 << 5'000'000LL;
    QTest::newRow("1 s, 7 px") << 1'000'000'000LL << 7 << 2000 << 1'041'667LL << 100000 << 5'000'000LL;
    QTest::newRow("10 s, 613 px") << 10'000'000'000LL << 613 << 20000 << 1'041'667LL << 100000 << 5'000'000LL;
    QTest::newRow("60 s, 1000 px, 10 readings/s") << 60'000'000'000LL << 1000 << 1500 << 100'000'000LL << 100000 << 5'000'000LL;
    QTest::newRow("10 min, 640 px") << 600'000'000'000LL << 640 << 60000 << 12'000'000LL << 100000 << 5'000'000LL;
    QTest::newRow("10 min, 1 px") << 600'000'000'000LL << 1 << 5000 << 150'000'000LL << 100000 << 5'000'000LL;
    QTest::newRow("1 s, 2000 px, more columns than readings") << 1'000'000'000LL << 2000 << 700 << 3'000'000LL << 100000 << 5'000'000LL;
    // The history's ring has wrapped several times; it still holds the whole span shown.
    QTest::newRow("10 s, 500 px, wrapped ring") << 10'000'000'000LL << 500 << 40000 << 1'041'667LL << 9700 << 5'000'000LL;
    // Thirty days into a run, on a wide plot: t * width no longer fits in 64 bits.
    QTest::newRow("10 s, 4000 px, a month on") << 10'000'000'000LL << 4000 << 3000 << 1'041'667LL << 100000 << 30LL * 86400 * 1'000'000'000;
    QTest::newRow("1 s, 333 px, wrapped ring") << 1'000'000'000LL << 333 << 5000 << 1'041'667LL << 1001 << 5'000'000LL;
}

// Columns kept reading by reading, and columns made again from the history, against a scan of
// every reading sent, column by column.
void TestTrend::columnsMatchAScan()
{
    QFETCH(qint64, spanNs);
    QFETCH(int, width);
    QFETCH(int, readings);
    QFETCH(qint64, meanGapNs);
    QFETCH(int, ringCapacity);
    QFETCH(qint64, startNs);

    QRandomGenerator random(1234);
    TrendHistory history(ringCapacity, 1000);
    TrendColumns kept(spanNs, width);
    std::vector<TrendReading> sent;
    qint64 t = startNs;
    for (int i = 0; i < readings; ++i) {
        t += meanGapNs / 2 + qint64(random.bounded(quint32(meanGapNs)));
        const quint8 v = quint8(random.bounded(256));
        sent.push_back({t, v});
        history.add(reading(t, v));
        kept.addReading(t, v);
    }
    QVERIFY(ringCapacity >= readings || history.lostReadings());

    TrendColumns rebuilt(spanNs, width);
    rebuilt.rebuild(history, t);
    const qint64 last = kept.columnOf(t);
    // Every row is made so that the ring, wrapped or not, still holds the whole span shown.
    const bool ringHoldsSpan = !history.lostReadings() || history.reading(0).tNs < kept.startOf(last - width + 1);
    QVERIFY(ringHoldsSpan);
    for (qint64 k = last - width + 1; k <= last; ++k) {
        quint32 count = 0;
        quint64 sum = 0;
        int lo = 256, hi = -1, firstV = -1, lastV = -1;
        for (const TrendReading &r : sent) {
            if (qint64(Wide(r.tNs) * width / spanNs) != k)
                continue;
            ++count;
            sum += r.value;
            lo = std::min<int>(lo, r.value);
            hi = std::max<int>(hi, r.value);
            if (firstV < 0)
                firstV = r.value;
            lastV = r.value;
        }
        for (const TrendColumns *columns : {&kept, &rebuilt}) {
            const TrendColumn *c = columns->at(k);
            const QByteArray where = QByteArray(columns == &kept ? "kept" : "rebuilt") + " column " + QByteArray::number(k);
            if (count == 0) {
                QVERIFY2(!c || c->count == 0, where.constData());
                continue;
            }
            QVERIFY2(c, where.constData());
            QCOMPARE(c->count, count);
            QCOMPARE(c->sum, sum);
            QCOMPARE(int(c->min), lo);
            QCOMPARE(int(c->max), hi);
            QCOMPARE(int(c->first), firstV);
            QCOMPARE(int(c->last), lastV);
        }
    }
}

// The levels' lowest and highest in a column take the state it began with, the LEDs every one lit
// at any moment, and a column without events has none (the plot carries the state on).
void TestTrend::controlsInColumns()
{
    TrendHistory history;
    TrendColumns columns(1'000'000'000, 100); // 10 ms a column
    const auto feed = [&](const PanelEvent &e) {
        history.add(e);
        if (e.kind == PanelEvent::Kind::An0)
            columns.addReading(e.tNs, e.value);
        else
            columns.setControls(e.tNs, history.controls());
    };
    feed(control(1'000'000, PanelEvent::Kind::Level1, 128)); // the first frame: all three
    feed(control(1'000'000, PanelEvent::Kind::Level2, 128));
    feed(control(1'000'000, PanelEvent::Kind::Leds, 0));
    feed(control(25'000'000, PanelEvent::Kind::Level1, 200));
    feed(control(25'000'000, PanelEvent::Kind::Leds, 0b0000100));
    feed(control(27'000'000, PanelEvent::Kind::Leds, 0));
    feed(control(27'000'000, PanelEvent::Kind::Level1, 10));
    feed(reading(55'000'000, 90));

    QCOMPARE(history.changeCount(), 3); // the controls of one frame are one change
    const TrendColumn *c0 = columns.at(0), *c2 = columns.at(2), *c5 = columns.at(5);
    QVERIFY(c0 && c2 && c5);
    QVERIFY(!columns.at(1) && !columns.at(3));
    QCOMPARE(int(c2->level1Min), 10);
    QCOMPARE(int(c2->level1Max), 200);
    QCOMPARE(int(c2->ledsOn), 0b0000100);
    QCOMPARE(int(c2->end.leds), 0);
    QCOMPARE(int(c2->end.level1), 10);
    QCOMPARE(int(c5->level1Min), 10); // carried into the next column with an event
    QCOMPARE(int(c5->level1Max), 10);
    QCOMPARE(int(c5->ledsOn), 0);
    QCOMPARE(history.controlsAt(26'000'000), (TrendControls{200, 128, 0b0000100}));
    QCOMPARE(history.controlsAt(0), (TrendControls{}));

    TrendColumns rebuilt(1'000'000'000, 100);
    rebuilt.rebuild(history, 60'000'000);
    QVERIFY(rebuilt.at(2));
    QCOMPARE(int(rebuilt.at(2)->level1Max), 200);
    QCOMPARE(int(rebuilt.at(2)->ledsOn), 0b0000100);
    QCOMPARE(rebuilt.at(5)->end, (TrendControls{10, 128, 0}));
}

// A full ring replaces its oldest; the memory is fixed from the start and within 8 MiB.
void TestTrend::historyRingKeepsTheNewest()
{
    TrendHistory big;
    QVERIFY2(big.bytes() <= 8u << 20, QByteArray::number(qulonglong(big.bytes())).constData());
    TrendHistory h(5, 2);
    for (int i = 0; i < 12; ++i)
        h.add(reading(i * 10, quint8(i)));
    QCOMPARE(h.readingCount(), 5);
    QVERIFY(h.lostReadings());
    QCOMPARE(int(h.reading(0).value), 7);
    QCOMPARE(int(h.reading(4).value), 11);
    QCOMPARE(h.firstReadingFrom(85), 2);
    QCOMPARE(h.firstReadingFrom(0), 0);
    QCOMPARE(h.firstReadingFrom(1000), 5);
    for (int i = 0; i < 4; ++i)
        h.add(control(100 + i, PanelEvent::Kind::Level2, quint8(10 + i)));
    QCOMPARE(h.changeCount(), 2);
    QCOMPARE(int(h.controlsAt(101).level2), 11); // before the oldest held: the state it replaced
    QCOMPARE(int(h.controlsAt(102).level2), 12);
    QCOMPARE(int(h.controlsAt(5000).level2), 13);
}

void TestTrend::csvOfAKnownHistory()
{
    TrendHistory h(4, 4);
    h.add(control(0, PanelEvent::Kind::Level1, 128));
    h.add(reading(999, 1));           // under a microsecond
    h.add(reading(1'041'667, 0));     // the line's spacing
    h.add(reading(2'083'334, 255));
    h.add(reading(1'234'567'891, 12));
    h.add(reading(61'000'000'000, 128));
    TrendCsv csv = trendCsv(h, 0, 61'000'000'000);
    QCOMPARE(csv.text, QByteArray("time_ms,an0\n"
                                  "1.041,0\n"
                                  "2.083,255\n"
                                  "1234.567,12\n"
                                  "61000.000,128\n"));
    QCOMPARE(csv.readings, 4);
    QVERIFY(!csv.whole); // the reading at 999 ns made room

    csv = trendCsv(h, 2'000'000, 1'234'567'891); // both ends included
    QCOMPARE(csv.text, QByteArray("time_ms,an0\n2.083,255\n1234.567,12\n"));
    QVERIFY(csv.whole);
    QCOMPARE(trendCsv(h, 70'000'000'000, 80'000'000'000).text, QByteArray("time_ms,an0\n"));
    QCOMPARE(trendCsv(TrendHistory(4, 4), 0, 1000).text, QByteArray("time_ms,an0\n"));
}

void TestTrend::placementBesideThePanel_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<bool>("withBoard");
    QTest::addColumn<QRect>("expected");
    // The panel's frame, 546 x 98, centred on each screen.
    QTest::newRow("right, on a wide screen") << QRect(0, 0, 1920, 1080) << QRect(687, 491, 546, 98) << QSize(640, 300) << false
                                             << QRect(1233 + 8 + 1, 539 - 150, 640, 300); // centred on the panel's frame
    QTest::newRow("below, where the right has no room") << QRect(0, 0, 1280, 800) << QRect(367, 351, 546, 98) << QSize(640, 300) << false
                                                        << QRect(639 - 320, 449 + 8 + 20, 640, 300);
    QTest::newRow("left, the panel moved to the right edge") << QRect(0, 0, 1280, 800) << QRect(734, 702, 546, 98) << QSize(640, 300) << false
                                                             << QRect(734 - 8 - 1 - 640, 800 - 1 - 300, 640, 300);
    QTest::newRow("shrunk into the larger room") << QRect(0, 0, 1024, 600) << QRect(239, 251, 546, 98) << QSize(640, 300) << false
                                                 << QRect(511 - 320, 349 + 8 + 20, 640, 600 - 349 - 8 - 20 - 1);
    // With the virtual board, which takes the right or the room below: above the panel, shrunk to
    // the room there where it must be, else to its left.
    QTest::newRow("with the board, above") << QRect(0, 0, 1280, 800) << QRect(367, 351, 546, 98) << QSize(640, 300) << true
                                           << QRect(639 - 320, 351 - 8 - 1 - 300, 640, 300);
    QTest::newRow("with the board, above and shrunk") << QRect(0, 0, 1024, 768) << QRect(239, 335, 546, 98) << QSize(640, 320) << true
                                                      << QRect(511 - 320, 20, 640, 335 - 8 - 20 - 1);
    QTest::newRow("with the board, left") << QRect(0, 0, 1920, 600) << QRect(687, 0, 546, 98) << QSize(640, 300) << true
                                          << QRect(687 - 8 - 1 - 640, 20, 640, 300); // slid down onto the screen
}

void TestTrend::placementBesideThePanel()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, panel);
    QFETCH(QSize, wanted);
    QFETCH(bool, withBoard);
    QFETCH(QRect, expected);
    const QMargins frame(1, 20, 1, 1);
    const QRect placed = besidePanelFrame(screen, panel, wanted, frame, 8, withBoard ? BesidePanelAndBoard : BesidePanel);
    const QRect placedFrame = placed.marginsAdded(frame);
    QVERIFY2(!placedFrame.intersects(panel), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    QVERIFY(screen.contains(placedFrame));
    QCOMPARE(placed, expected);
}

// Only a regular file or a new one is written, whoever's it is; a FIFO, a device, a link or a
// folder stays as it was, and gets one line in the window naming the file and why, as does a
// folder that is missing (the system's words, for both saves). "<node 1:5>" is a device node of
// that number made in the test's folder (as root), "<not mine>" a file of the user nobody.
void TestTrend::savesWriteOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why"); // empty: saved
    for (const char *save : {"CSV", "picture"}) {
        QTest::addRow("%s, new file", save) << "new" << "";
        QTest::addRow("%s, own file", save) << "regular" << "";
        QTest::addRow("%s, missing folder", save) << "missing folder" << "No such file or directory";
        QTest::addRow("%s, FIFO", save) << "fifo" << "it is a FIFO, not a regular file";
        QTest::addRow("%s, link", save) << "link" << "it is a symbolic link, which is never written through";
        QTest::addRow("%s, folder", save) << "folder" << "it is a folder, not a regular file";
        QTest::addRow("%s, device", save) << "<node 1:5>" << "it is a device, not a regular file";
        QTest::addRow("%s, another user's file", save) << "<not mine>" << "";
    }
}

void TestTrend::savesWriteOnlyRegularFiles()
{
    QFETCH(QString, target);
    QFETCH(QString, why);
    const bool csv = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("CSV"));
    if (target.startsWith(QLatin1Char('<')) && ::geteuid() != 0)
        QSKIP("needs root, to make a device node or another user's file");
    TrendHistory history;
    qint64 now = 2'000'000'000;
    for (int i = 0; i < 100; ++i)
        history.add(reading(1'000'000'000 + i * 1'000'000, quint8(i)));
    TrendWindow window(&history, [&now] { return now; }, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *message = window.findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(message);

    QTemporaryDir dir;
    const QString path = target == QLatin1String("missing folder") ? dir.filePath(QStringLiteral("missing/an0")) : dir.filePath(QStringLiteral("an0"));
    const QByteArray p = QFile::encodeName(path);
    const QString other = dir.filePath(QStringLiteral("other"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly) && otherFile.write("kept\n") == 5);
    otherFile.close();
    if (target == QLatin1String("regular") || target == QLatin1String("<not mine>")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old\n") == 4);
        f.close();
        if (target == QLatin1String("<not mine>"))
            QCOMPARE(::chown(p.constData(), 65534, 65534), 0);
    } else if (target == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
    } else if (target == QLatin1String("link")) {
        QCOMPARE(::symlink(QFile::encodeName(other).constData(), p.constData()), 0);
    } else if (target == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("an0")));
    } else if (target == QLatin1String("<node 1:5>")) {
        QCOMPARE(::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 5)), 0);
    }
    struct stat before {};
    ::lstat(p.constData(), &before);

    const bool saved = csv ? window.saveCsv(path) : window.savePicture(path);
    QCOMPARE(saved, why.isEmpty());
    if (!saved) {
        QCOMPARE(message->text(), QStringLiteral("Cannot save the %1 to %2: %3").arg(csv ? "readings" : "picture", path, why));
        struct stat after {};
        QCOMPARE(::lstat(p.constData(), &after), target == QLatin1String("missing folder") ? -1 : 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_rdev, before.st_rdev);
        QVERIFY(otherFile.open(QIODevice::ReadOnly));
        QCOMPARE(otherFile.readAll(), QByteArray("kept\n")); // not written through the link
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                 target == QLatin1String("missing folder") ? 1 : 2); // no new file left beside it
        return;
    }
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    if (csv) {
        QCOMPARE(message->text(), QStringLiteral("Saved 100 readings to %1.").arg(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 101);
    } else {
        QCOMPARE(message->text(), QStringLiteral("Saved the picture to %1.").arg(path));
        QCOMPARE(QImage(path, "png").size(), window.plot()->size() * window.plot()->devicePixelRatio());
    }
}

// The span a value in the settings file gives: a span's index written in digits, else 10 s.
void TestTrend::spanValues_data()
{
    QTest::addColumn<QByteArray>("text"); // the value as the file holds it
    QTest::addColumn<int>("span");
    QTest::newRow("as QSettings wrote it") << QByteArray("2") << 2;
    QTest::newRow("first") << QByteArray("0") << 0;
    QTest::newRow("last") << QByteArray("3") << 3;
    QTest::newRow("leading zero") << QByteArray("03") << 3;
    QTest::newRow("quoted") << QByteArray("\"1\"") << 1;
    for (const char *bad : {"nan", "2.7", "three", "true", "-1", "4", "+2", " ", "2 x", "12345678901234567890", "@Invalid()",
                            "1, 2", "@Size(1 2)"})
        QTest::addRow("%s", bad) << QByteArray(bad) << TrendSettings::DefaultSpan;
    QTest::newRow("none") << QByteArray() << TrendSettings::DefaultSpan;
}

void TestTrend::spanValues()
{
    QFETCH(QByteArray, text);
    QFETCH(int, span);
    const SettingsText::Entries entries = SettingsText::parse("[trend]\nspan=" + text + "\n");
    QCOMPARE(TrendSettings::spanFrom(SettingsText::valueIn(entries, TrendSettings::SpanKey)), span);
}

void TestTrend::sizeValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("as QSettings wrote it") << QByteArray("@Size(700 420)") << QSize(700, 420);
    QTest::newRow("smallest") << QByteArray("@Size(200 150)") << QSize(200, 150);
    QTest::newRow("largest") << QByteArray("@Size(16384 16384)") << QSize(16384, 16384);
    const QSize fallback = TrendSettings::DefaultSize;
    for (const char *bad : {"@Size(199 420)", "@Size(700 149)", "@Size(16385 420)", "@Size(-700 420)", "@Size(700)",
                            "@Size(700 420 1)", "@Size(a b)", "@Size(700 420", "@Rect(0 0 700 420)", "700x420", "@Size(700  420)"})
        QTest::addRow("%s", bad) << QByteArray(bad) << fallback;
}

void TestTrend::sizeValues()
{
    QFETCH(QByteArray, text);
    QFETCH(QSize, size);
    const SettingsText::Entries entries = SettingsText::parse("[trend]\nsize=" + text + "\n");
    QCOMPARE(TrendSettings::sizeFrom(SettingsText::valueIn(entries, TrendSettings::SizeKey)), size);
}

// The span is kept as it is chosen and the size once a resize has settled, before any close (EXIT
// ends the panel at once); the next window opens with them, as QSettings reads them too.
void TestTrend::sizeAndSpanRemembered()
{
    QTemporaryDir config;
    const QByteArray path = SettingsFile::pathIn(QFile::encodeName(config.path()));
    const auto fileHolds = [&](const QString &key) { return QSettings(QFile::decodeName(path), QSettings::IniFormat).value(key); };
    TrendHistory history;
    const auto clock = [] { return qint64(0); };
    {
        SettingsFile settings(path);
        TrendWindow window(&history, clock, &settings);
        QCOMPARE(window.size(), TrendWindow::DefaultSize);
        QCOMPARE(window.plot()->span(), 1); // 10 s
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_3);
        QCOMPARE(window.plot()->span(), 2);
        QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("span"))->currentIndex(), 2);
        QCOMPARE(fileHolds(QStringLiteral("trend/span")).toInt(), 2); // at once
        window.resize(700, 420);
        QCOMPARE(fileHolds(QStringLiteral("trend/size")), QVariant()); // not while it may still change
        QTRY_COMPARE_WITH_TIMEOUT(fileHolds(QStringLiteral("trend/size")).toSize(), QSize(700, 420), 2 * TrendWindow::SizeSettleMs);
        QVERIFY(window.isVisible());
    }
    SettingsFile settings(path);
    TrendWindow again(&history, clock, &settings);
    QCOMPARE(again.size(), QSize(700, 420));
    QCOMPARE(again.plot()->span(), 2);
}

// A settings file that cannot be written (here a FIFO, which is never opened) leaves the window
// working with what was chosen, and says so once in the window and once for stderr, however often
// the span changes.
void TestTrend::notRememberedIsSaidOnce()
{
    QTemporaryDir config;
    const QByteArray path = SettingsFile::pathIn(QFile::encodeName(config.path()));
    QVERIFY(QDir(config.path()).mkdir(QStringLiteral("demopanel")));
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    SettingsFile settings(path);
    TrendHistory history;
    TrendWindow window(&history, [] { return qint64(0); }, &settings);
    QSignalSpy said(&window, &TrendWindow::settingsNotRemembered);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_4, Qt::Key_2})
        QTest::keyClick(&window, key);
    QCOMPARE(window.plot()->span(), 1);
    const QString why = QStringLiteral("settings file %1 is not a regular file; remove it, or put the panel's settings there")
                            .arg(QFile::decodeName(path));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.first().first().toString(), QStringLiteral("the trend's size and span are not remembered: ") + why);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("message"))->text(), QStringLiteral("The size and span are not remembered: ") + why);
    struct stat st {};
    QVERIFY(::lstat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

void TestTrend::trendOnTheCommandLine()
{
    QVERIFY(!parseCommandLine({}).trend);
    const CommandLine cl = parseCommandLine({"--port", "/dev/ttyUSB0", "--trend"});
    QCOMPARE(int(cl.action), int(CommandLine::Action::Run));
    QVERIFY(cl.trend);
    QVERIFY(usageText().contains(QStringLiteral("--trend")));
    QVERIFY(usageText().contains(QStringLiteral("Ctrl+T")));
    QCOMPARE(int(parseCommandLine({"--trend=yes"}).action), int(CommandLine::Action::Refuse));
}

// A recording runs unseen otherwise: the panel's title and the trend's say into which file, and
// that it stopped when it did (here on a disk that is full from the first write).
void TestTrend::recordingShownInTheTitles()
{
    PtyBoard board;
    PanelRun::Options options;
    options.port = board.slavePath().toLocal8Bit();
    options.recordFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    options.recordName = "runs/full.csv";
    QVERIFY(options.recordFd >= 0);
    PanelRun run(options);
    QCOMPARE(run.window()->windowTitle(), QStringLiteral("DEMO Velkotri"));
    run.load();
    const QString recording = QStringLiteral(" \u2014 recording runs/full.csv");
    QCOMPARE(run.window()->windowTitle(), QStringLiteral("DEMO Velkotri") + recording);
    run.show(true);
    QVERIFY(run.trend()->window());
    QCOMPARE(run.trend()->window()->windowTitle(), QStringLiteral("AN0 trend - DEMO Velkotri") + recording);
    QTRY_VERIFY_WITH_TIMEOUT(run.recording()->isStopped(), 5000);
    QCOMPARE(run.window()->windowTitle(), QStringLiteral("DEMO Velkotri") + recording + QStringLiteral(" stopped"));
    QCOMPARE(run.trend()->window()->windowTitle(), QStringLiteral("AN0 trend - DEMO Velkotri") + recording + QStringLiteral(" stopped"));
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
