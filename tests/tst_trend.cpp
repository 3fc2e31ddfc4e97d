// The trend's parts: the per-column minimum and maximum and the span's figures against a scan of
// every reading, the lines and rectangles that the columns make, the scrolled picture against a
// fresh one, the history as it grows and rings, the CSV writer, the placement beside the panel, the
// window's saving and remembering, and the run's history kept before the window first opens.
#include "CommandLine.h"
#include "MainFrm.h"
#include "Milliseconds.h"
#include "OutputFrame.h"
#include "PanelRun.h"
#include "PtyBoard.h"
#include "Recording.h"
#include "Trend.h"
#include "SettingsFile.h"
#include "TrendColumns.h"
#include "TrendCsv.h"
#include "TrendPlacement.h"
#include "TrendReadings.h"
#include "TrendSettings.h"
#include "TrendShapes.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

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

constexpr qint64 sec(double s)
{
    return qint64(s * 1e9);
}

// The events of a frame that sends both levels and the LEDs.
QList<PanelEvent> frame(qint64 tNs, quint8 level1, quint8 level2, quint8 leds)
{
    return {control(tNs, PanelEvent::Kind::Level1, level1), control(tNs, PanelEvent::Kind::Level2, level2),
            control(tNs, PanelEvent::Kind::Leds, leds)};
}

// The times of n readings as the panel takes them: a read every periodNs from startNs, up to
// jitterNs late, bringing perRead bytes, each byte's handler taking up to handlerNs.
QList<qint64> readTimes(int n, qint64 startNs, qint64 periodNs, quint32 jitterNs, int perRead, quint32 handlerNs)
{
    QRandomGenerator random(99);
    QList<qint64> times;
    for (qint64 read = 0; times.size() < n; ++read) {
        qint64 t = startNs + read * periodNs + (jitterNs ? random.bounded(jitterNs) : 0);
        if (!times.isEmpty())
            t = std::max(t, times.last());
        for (int k = 0; k < perRead && times.size() < n; ++k) {
            times.append(t);
            t += handlerNs ? random.bounded(handlerNs) : 0;
        }
    }
    return times;
}

// A plot of eight columns from x = 10: AN0 on 256 rows, a value v on row 255 - v; the levels on
// 256 rows from row 300, v on row 555 - v; lanes of two rows, three apart, from row 600.
TrendLayout eightColumns()
{
    TrendLayout l;
    l.an0 = QRect(10, 0, 8, 256);
    l.levels = QRect(10, 300, 8, 256);
    for (int i = 0; i < 7; ++i)
        l.lanes[i] = QRect(10, 600 + 3 * i, 8, 2);
    return l;
}

QRect lane(int led, int fromX, int toX)
{
    return QRect(QPoint(fromX, 600 + 3 * led), QPoint(toX, 601 + 3 * led));
}

// Where two pictures of the same size differ: empty where they do not.
QString differences(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QPoint first;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row) && count++ == 0)
                first = QPoint(col, row);
    return count == 0 ? QString() : QStringLiteral("%1 pixels differ, the first at %2,%3").arg(count).arg(first.x()).arg(first.y());
}

// The largest area a widget was asked to paint at once.
struct LargestPaint : QObject
{
    qint64 area = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qint64 a = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                a += qint64(r.width()) * r.height();
            area = std::max(area, a);
        }
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<PanelEvent>)

class TestTrend : public QObject
{
    Q_OBJECT

private slots:
    void columnsMatchAScan_data();
    void columnsMatchAScan();
    void controlsInColumns();
    void shapesOfColumns_data();
    void shapesOfColumns();
    void scrolledPictureIsFresh_data();
    void scrolledPictureIsFresh();
    void historyKeepsEveryReading_data();
    void historyKeepsEveryReading();
    void historyRingKeepsTheNewest();
    void historyGrowsToItsCap();
    void historyKeptBeforeTheWindowOpens();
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
    void windowNoLargerThanItsScreen();
    void trendOnTheCommandLine();
    void recordingShownInTheTitles();
    void pauseGivesThePlotTheKeys();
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
        sent.push_back({wholeMicrosecondNs(t), v}); // as the history keeps it and the plot takes it
        history.add(reading(t, v));
        kept.addReading(wholeMicrosecondNs(t), v);
    }
    QVERIFY(ringCapacity >= readings || history.lostReadings());

    TrendColumns rebuilt(spanNs, width);
    rebuilt.rebuild(history, t);
    const qint64 last = kept.columnOf(t);
    // Every row is made so that the ring, wrapped or not, still holds the whole span shown.
    const bool ringHoldsSpan = !history.lostReadings() || history.reading(0).tNs < kept.startOf(last - width + 1);
    QVERIFY(ringHoldsSpan);
    TrendFigures scanned;
    quint64 scannedSum = 0;
    scanned.min = 255;
    for (const TrendReading &r : sent) {
        if (qint64(Wide(r.tNs) * width / spanNs) <= last - width)
            continue;
        ++scanned.count;
        scannedSum += r.value;
        scanned.min = std::min<int>(scanned.min, r.value);
        scanned.max = std::max<int>(scanned.max, r.value);
        scanned.last = r.value;
    }
    for (const TrendColumns *columns : {&kept, &rebuilt}) {
        const TrendFigures f = columns->figures(t);
        QCOMPARE(f.count, scanned.count);
        QCOMPARE(f.last, scanned.last);
        QCOMPARE(f.min, scanned.min);
        QCOMPARE(f.max, scanned.max);
        QCOMPARE(f.mean, double(scannedSum) / double(scanned.count));
        QCOMPARE(f.perSecond, double(scanned.count) * 1e9 / double(std::min(spanNs, t)));
    }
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

void TestTrend::shapesOfColumns_data()
{
    QTest::addColumn<QList<PanelEvent>>("events");
    QTest::addColumn<qint64>("leftColumn");
    QTest::addColumn<int>("fromX");
    QTest::addColumn<int>("toX");
    QTest::addColumn<int>("joinedFromX"); // the reading before the stretch that the line may join on from
    QTest::addColumn<QList<QLine>>("an0");
    QTest::addColumn<QList<QLine>>("level1");
    QTest::addColumn<QList<QLine>>("level2");
    QTest::addColumn<QList<QRect>>("lit");
    // Columns of a second each; readings up to two columns apart are joined.
    QTest::newRow("a reading alone") << QList<PanelEvent>{reading(sec(3.5), 100)} << 0LL << 10 << 17 << -1
                                     << QList<QLine>{{13, 155, 13, 155}} << QList<QLine>{} << QList<QLine>{} << QList<QRect>{};
    QTest::newRow("two readings in a column, joined to the next")
        << QList<PanelEvent>{reading(sec(2.2), 10), reading(sec(2.6), 20), reading(sec(4.5), 30)} << 0LL << 10 << 17 << -1
        << QList<QLine>{{12, 235, 12, 245}, {12, 235, 14, 225}, {14, 225, 14, 225}} << QList<QLine>{} << QList<QLine>{} << QList<QRect>{};
    QTest::newRow("a gap longer than the join") << QList<PanelEvent>{reading(sec(1.5), 50), reading(sec(4.5), 60)} << 0LL << 10 << 17 << -1
                                                << QList<QLine>{{11, 205, 11, 205}, {14, 195, 14, 195}} << QList<QLine>{} << QList<QLine>{}
                                                << QList<QRect>{};
    QTest::newRow("joined on from a reading before the stretch")
        << QList<PanelEvent>{reading(sec(1.5), 50), reading(sec(3.5), 70)} << 0LL << 12 << 17 << 11
        << QList<QLine>{{11, 205, 13, 185}, {13, 185, 13, 185}} << QList<QLine>{} << QList<QLine>{} << QList<QRect>{};
    QTest::newRow("joined on to a reading after the stretch")
        << QList<PanelEvent>{reading(sec(1.5), 50), reading(sec(3.5), 70)} << 0LL << 10 << 12 << -1
        << QList<QLine>{{11, 205, 11, 205}, {11, 205, 13, 185}} << QList<QLine>{} << QList<QLine>{} << QList<QRect>{};
    QTest::newRow("a reading too far before the stretch to be joined")
        << QList<PanelEvent>{reading(sec(0.5), 50), reading(sec(3.5), 70)} << 0LL << 13 << 17 << -1 << QList<QLine>{{13, 185, 13, 185}}
        << QList<QLine>{} << QList<QLine>{} << QList<QRect>{};
    QTest::newRow("a level step, nothing before the first frame")
        << (frame(sec(2.5), 128, 128, 0) << control(sec(4.5), PanelEvent::Kind::Level1, 200)) << 0LL << 10 << 17 << -1 << QList<QLine>{}
        << QList<QLine>{{12, 427, 13, 427}, {14, 427, 14, 355}, {15, 355, 17, 355}} << QList<QLine>{{12, 427, 17, 427}} << QList<QRect>{};
    QTest::newRow("an LED lit across the left edge, another to the right edge")
        << (frame(sec(0.5), 128, 128, 0b001) << control(sec(5.5), PanelEvent::Kind::Leds, 0b010)) << 0LL << 12 << 16 << -1
        << QList<QLine>{} << QList<QLine>{{12, 427, 16, 427}} << QList<QLine>{{12, 427, 16, 427}}
        << QList<QRect>{lane(0, 12, 15), lane(1, 15, 16)};
    QTest::newRow("a span longer than the run so far") << (frame(sec(0.5), 128, 128, 0) << reading(sec(1.5), 40)) << -3LL << 10 << 17 << -1
                                                       << QList<QLine>{{14, 215, 14, 215}} << QList<QLine>{{13, 427, 17, 427}}
                                                       << QList<QLine>{{13, 427, 17, 427}} << QList<QRect>{};
}

// The lines and rectangles that a stretch of columns makes, and what the columns before it hand
// on to it.
void TestTrend::shapesOfColumns()
{
    QFETCH(QList<PanelEvent>, events);
    QFETCH(qint64, leftColumn);
    QFETCH(int, fromX);
    QFETCH(int, toX);
    QFETCH(int, joinedFromX);
    QFETCH(QList<QLine>, an0);
    QFETCH(QList<QLine>, level1);
    QFETCH(QList<QLine>, level2);
    QFETCH(QList<QRect>, lit);

    TrendHistory history;
    TrendColumns columns(sec(8), 8);
    for (const PanelEvent &e : events) {
        history.add(e);
        if (e.kind == PanelEvent::Kind::An0)
            columns.addReading(e.tNs, e.value);
        else
            columns.setControls(e.tNs, history.controls());
    }
    const TrendLayout layout = eightColumns();
    const TrendStretch stretch{leftColumn, fromX, toX, history.firstChangeNs() < 0 ? -1 : columns.columnOf(history.firstChangeNs())};
    const TrendCarry before = trendCarry(columns, history, layout, stretch);
    QCOMPARE(before.readingX, joinedFromX);
    const TrendShapes shapes = trendShapes(columns, layout, stretch, before);
    QCOMPARE(shapes.an0, an0);
    QCOMPARE(shapes.level1, level1);
    QCOMPARE(shapes.level2, level2);
    QCOMPARE(shapes.lit, lit);
}

void TestTrend::scrolledPictureIsFresh_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<qint64>("stepNs");    // how far the clock moves between two repaints
    QTest::addColumn<qint64>("readingNs"); // between two readings
    QTest::newRow("1 s, readings at the line's rate") << 0 << 30'000'000LL << 1'041'667LL;
    QTest::newRow("1 s, lines joined across the new columns") << 0 << 23'000'000LL << 90'000'000LL;
    QTest::newRow("10 s, readings at the line's rate") << 1 << 70'000'000LL << 1'041'667LL;
    QTest::newRow("10 s, gaps longer than the join") << 1 << 90'000'000LL << 400'000'000LL;
    QTest::newRow("60 s, a step shorter than a column") << 2 << 40'000'000LL << 1'041'667LL;
    QTest::newRow("1 s, more than the span between repaints") << 0 << 1'300'000'000LL << 1'041'667LL;
}

// Running, the plot scrolls what it has drawn and paints only what came in and the time grid's
// lines; what is then on the screen is what a window made afresh at that moment paints, pixel for
// pixel, and what "Save picture" writes. Paused, so is it after the cursor has moved.
void TestTrend::scrolledPictureIsFresh()
{
    QFETCH(int, span);
    QFETCH(qint64, stepNs);
    QFETCH(qint64, readingNs);
    // The windows remember their size and span as they close: forgotten again once they are gone.
    const auto forget = [] { QSettings(QStringLiteral("demopanel"), QStringLiteral("demopanel")).remove(QStringLiteral("trend")); };
    forget();
    const auto forgetAtTheEnd = qScopeGuard(forget);

    TrendHistory history;
    qint64 now = 0;
    const auto clock = [&now] { return now; };
    TrendWindow window(&history, clock, nullptr);
    window.resize(700, 360);
    window.setSpan(span);
    window.findChild<QComboBox *>(QStringLiteral("span"))->setFocus(); // the focus frame is no part of this
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendPlot *plot = window.plot();
    const auto feed = [&](const PanelEvent &e) {
        history.add(e);
        window.take(e);
    };
    LargestPaint running;
    qint64 nextReading = 2'000'000;
    for (int step = 0; step < 36; ++step) {
        now += stepNs;
        if (step == 0)
            for (const PanelEvent &e : frame(1'000'000, 128, 128, 0))
                feed(e);
        for (; nextReading <= now; nextReading += readingNs)
            if (step < 18 || step > 24) // a quiet stretch: time alone moves the picture on
                feed(reading(nextReading, quint8(nextReading / 3'000'000 % 256)));
        if (step % 5 == 2)
            feed(control(now, PanelEvent::Kind::Level1, quint8(40 + step * 5)));
        if (step % 7 == 3)
            feed(control(now, PanelEvent::Kind::Leds, quint8(step % 128)));
        QTest::qWait(25); // the window's repaint limiter lets the repaint through
        if (step == 2) { // from here on, the running picture
            QTest::qWait(50);
            plot->installEventFilter(&running);
        }
    }
    QTest::qWait(60);
    plot->removeEventFilter(&running);

    const QPoint at = plot->mapTo(&window, QPoint());
    const QImage onScreen = window.screen()->grabWindow(window.winId(), at.x(), at.y(), plot->width(), plot->height()).toImage();
    TrendWindow fresh(&history, clock, nullptr);
    fresh.resize(window.size());
    fresh.setSpan(span);
    fresh.findChild<QComboBox *>(QStringLiteral("span"))->setFocus();
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    const QImage afresh = fresh.plot()->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("TREND_TEST_PICTURES")) {
        onScreen.save(qEnvironmentVariable("TREND_TEST_PICTURES") + QStringLiteral("/scrolled.png"));
        afresh.save(qEnvironmentVariable("TREND_TEST_PICTURES") + QStringLiteral("/fresh.png"));
    }
    QString different = differences(onScreen, afresh);
    QVERIFY2(different.isEmpty(), qPrintable(different));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("an0.png"));
    QVERIFY(window.savePicture(png));
    different = differences(QImage(png), onScreen);
    QVERIFY2(different.isEmpty(), qPrintable(different));

    // Paused, the cursor's moves paint its old column and its new one.
    window.setPaused(true);
    QTest::qWait(60);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Home, Qt::Key_Right}) {
        QTest::keyClick(plot, key);
        QTest::qWait(30);
    }
    const QImage paused = window.screen()->grabWindow(window.winId(), at.x(), at.y(), plot->width(), plot->height()).toImage();
    different = differences(paused, plot->grab().toImage());
    QVERIFY2(different.isEmpty(), qPrintable(different));

    // It scrolled: no repaint while running painted half the plot, unless time had moved on by more.
    if (stepNs * 4 < TrendSpans[std::size_t(span)].ns)
        QVERIFY2(running.area * 2 < qint64(plot->width()) * plot->height(), qPrintable(QString::number(running.area)));
}

void TestTrend::historyKeepsEveryReading_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<double>("mostBytes"); // a reading, all told; 0: not looked at
    constexpr qint64 byteNs = 1'041'667;  // a byte's time on the line
    constexpr int many = 60'000;          // about a minute at the line's rate
    QTest::newRow("960/s, a byte a read, tens of us late") << readTimes(many, 5'000'000, byteNs, 60'000, 1, 0) << many << 2.5;
    QTest::newRow("960/s, a byte a read, hundreds of us late") << readTimes(many, 5'000'000, byteNs, 400'000, 1, 0) << many << 3.25;
    QTest::newRow("960/s, read every 5 ms") << readTimes(many, 5'000'000, 5 * byteNs, 300'000, 5, 3'000) << many << 2.0;
    QTest::newRow("960/s, 8 bytes a read") << readTimes(many, 5'000'000, 8 * byteNs, 300'000, 8, 3'000) << many << 2.0;
    QTest::newRow("bursts of dozens of bytes a read") << readTimes(many, 5'000'000, 48 * byteNs, 2'000'000, 48, 2'000) << many << 1.75;
    QTest::newRow("10 a second") << readTimes(6000, 5'000'000, 100'000'000, 300'000, 1, 0) << 6000 << 0.0;
    QList<qint64> paused = readTimes(6000, 5'000'000, 100'000'000, 300'000, 1, 0);
    for (qsizetype i = 0; i < paused.size(); ++i)
        paused[i] += i / 250 * sec(60) + i / 500 * sec(600); // pauses of one and of eleven minutes
    QTest::newRow("pauses of minutes") << paused << 6000 << 0.0;
    QList<qint64> longest; // steps of 2^49 us and more: the longest code
    for (qint64 i = 0; i < 16; ++i)
        longest << i * (qint64(1) << 49) * 1000;
    longest << std::numeric_limits<qint64>::max();
    QTest::newRow("steps needing the longest code") << longest << 100 << 0.0;
    QTest::newRow("before 0, and within one us") << QList<qint64>{-5000, -999, -1, 0, 999, 1000, 1999, 2000, 2001} << 100 << 0.0;
    QTest::newRow("a time before the one before") << QList<qint64>{1'000'000, 2'000'000, 1'500'000, 3'000'000, 2'999'999} << 100 << 0.0;
    // The ring wrapped many times: the oldest blocks have gone, the last `capacity` are shown.
    const QList<qint64> wrapping = readTimes(5000, 5'000'000, 5 * byteNs, 300'000, 5, 3'000);
    constexpr int block = TrendReadings::BlockReadings;
    for (int capacity : {1, block - 1, block, block + 1, 2 * block + 50})
        QTest::addRow("ring of %d, wrapped", capacity) << wrapping << capacity << 0.0;
}

// Every reading comes back in order, at its time cut to the whole microsecond (and never before the
// reading before it), whether it is read in order, backwards, or as the newest while its block
// fills; firstReadingFrom agrees with a scan of them all; at the line's rate a reading takes about
// two bytes.
void TestTrend::historyKeepsEveryReading()
{
    QFETCH(QList<qint64>, times);
    QFETCH(int, capacity);
    QFETCH(double, mostBytes);
    const auto valueOf = [](qsizetype i) { return quint8(i * 37 + 11); };
    TrendHistory h(capacity, 1);
    std::vector<qint64> kept; // every reading's time as kept
    for (qsizetype i = 0; i < times.size(); ++i) {
        h.add(reading(times[i], valueOf(i)));
        kept.push_back(std::max(wholeMicrosecondNs(times[i]), kept.empty() ? 0 : kept.back()));
        if (i % 97 == 0)
            QCOMPARE(h.reading(h.readingCount() - 1).tNs, kept.back());
    }
    const qsizetype n = times.size(), shown = std::min<qsizetype>(n, capacity), first = n - shown;
    QCOMPARE(h.readingCount(), shown);
    QCOMPARE(h.lostReadings(), n > capacity);
    const auto check = [&](qsizetype i) {
        const TrendReading r = h.reading(i);
        return r.tNs == kept[std::size_t(first + i)] && r.value == valueOf(first + i);
    };
    for (qsizetype i = 0; i < shown; ++i)
        QVERIFY2(check(i), qPrintable(QString::number(i)));
    for (qsizetype i = shown - 1; i >= 0; i -= 61)
        QVERIFY2(check(i), qPrintable(QString::number(i)));

    QList<qint64> queries{std::numeric_limits<qint64>::min(), kept.back() + 1};
    for (std::size_t j = 0; j < kept.size(); j += kept.size() / 100 + 1)
        queries << kept[j] - 1 << kept[j] << kept[j] + 1;
    for (qint64 q : queries) {
        qsizetype scanned = first;
        while (scanned < n && kept[std::size_t(scanned)] < q)
            ++scanned;
        QCOMPARE(h.firstReadingFrom(q), scanned - first);
    }

    const double bytes = double(h.bytes()) / double(shown);
    QVERIFY2(mostBytes == 0 || bytes <= mostBytes, qPrintable(QString::number(bytes)));
}

// A full ring replaces its oldest; a default history, full, takes at most 8 MiB.
void TestTrend::historyRingKeepsTheNewest()
{
    TrendHistory big;
    for (qsizetype i = 0; i <= TrendHistory::TenMinutesOfReadings; ++i)
        big.add(reading(i, quint8(i)));
    for (qsizetype i = 0; i <= TrendHistory::TenMinutesOfChanges; ++i)
        big.add(control((TrendHistory::TenMinutesOfReadings + i) * 1000, PanelEvent::Kind::Level1, quint8(i)));
    QVERIFY(big.lostReadings());
    QVERIFY2(big.bytes() <= 8u << 20, QByteArray::number(qulonglong(big.bytes())).constData());
    TrendHistory h(5, 2);
    for (int i = 0; i < 12; ++i)
        h.add(reading(i * 10'000, quint8(i)));
    QCOMPARE(h.readingCount(), 5);
    QVERIFY(h.lostReadings());
    QCOMPARE(int(h.reading(0).value), 7);
    QCOMPARE(int(h.reading(4).value), 11);
    QCOMPARE(h.firstReadingFrom(85'000), 2);
    QCOMPARE(h.firstReadingFrom(0), 0);
    QCOMPARE(h.firstReadingFrom(1'000'000), 5);
    for (int i = 0; i < 4; ++i)
        h.add(control((100 + i) * 1000, PanelEvent::Kind::Level2, quint8(10 + i)));
    QCOMPARE(h.changeCount(), 2);
    QCOMPARE(int(h.controlsAt(101'000).level2), 11); // before the oldest held: the state it replaced
    QCOMPARE(int(h.controlsAt(102'000).level2), 12);
    QCOMPARE(int(h.controlsAt(5'000'000).level2), 13);
}

// The history takes no memory before its first entry and then takes it as it fills: the readings
// a page at a time, never more than a page of each of their two streams past what they hold, the
// changes doubling a few times (not once an event) up to their cap, never more than twice what
// they hold past their first block. Full, both ring and take no more.
void TestTrend::historyGrowsToItsCap()
{
    constexpr qsizetype readingCap = 20'000, changeCap = 3'000;
    constexpr qint64 spacingNs = 1'041'000; // the line's rate, each reading one byte's code
    TrendHistory h(readingCap, changeCap);
    QCOMPARE(h.bytes(), std::size_t(0));
    for (qsizetype i = 0; i < readingCap; ++i) {
        h.add(reading(i * spacingNs, quint8(i)));
        // A value and a one-byte time code a reading, a block's start (three numbers) every block,
        // the block decoded last, and the last page of each stream.
        const std::size_t most = 2 * std::size_t(i + 1) + std::size_t(i / TrendReadings::BlockReadings + 1) * 3 * sizeof(qint64)
            + TrendReadings::BlockReadings * sizeof(qint64) + 2 * PagedBytes::PageBytes;
        QVERIFY2(h.bytes() <= most, qPrintable(QString::number(i)));
    }
    QCOMPARE(h.readingCount(), readingCap);
    QVERIFY(!h.lostReadings());
    const std::size_t full = h.bytes();
    for (qsizetype i = readingCap; i < 3 * readingCap + 7; ++i) {
        h.add(reading(i * spacingNs, quint8(i)));
        // What it held full, give or take a page at either end of both streams and a block or two.
        QVERIFY2(h.bytes() <= full + 4 * PagedBytes::PageBytes + 2 * 3 * sizeof(qint64), qPrintable(QString::number(i)));
    }
    QCOMPARE(h.readingCount(), readingCap);
    QVERIFY(h.lostReadings());
    for (qsizetype k : {qsizetype(0), qsizetype(1), readingCap / 2, readingCap - 1}) {
        const qsizetype i = 2 * readingCap + 7 + k; // the oldest held is the one 2 * cap + 7 added
        QCOMPARE(h.reading(k).tNs, i * spacingNs);
        QCOMPARE(int(h.reading(k).value), int(quint8(i)));
    }
    QCOMPARE(h.firstReadingFrom((2 * readingCap + 7 + 123) * spacingNs - 1), 123);

    const std::size_t readings = h.bytes();
    QList<std::size_t> steps; // the changes' memory, at each change of it
    for (qsizetype i = 0; i < 2 * changeCap; ++i) {
        h.add(control(i * 1000, PanelEvent::Kind::Level1, quint8(i)));
        h.add(control(i * 1000, PanelEvent::Kind::Leds, quint8(i))); // the same frame: one change
        const std::size_t changes = h.bytes() - readings;
        if (steps.isEmpty() || changes != steps.last())
            steps.append(changes);
        QVERIFY(changes <= std::size_t(std::max<qsizetype>(2 * (i + 1), 1000)) * sizeof(TrendChange));
    }
    QVERIFY2(steps.size() <= 4, qPrintable(QString::number(steps.size())));
    QCOMPARE(h.bytes() - readings, std::size_t(changeCap) * sizeof(TrendChange));
    QCOMPARE(h.changeCount(), changeCap);
    QCOMPARE(h.change(0).tNs, changeCap * 1000);
    QCOMPARE(h.controlsAt((changeCap - 1) * 1000), (TrendControls{quint8(changeCap - 1), 128, quint8((changeCap - 1) & 0x7f)}));
}

// The trend keeps the run from its first frame, window or not: when Ctrl+T first opens the window,
// every reading before it is there, and the window's CSV gives them all. A trend that goes before
// the run's events leaves them no keeper.
void TestTrend::historyKeptBeforeTheWindowOpens()
{
    MainFrm panel;
    Trend trend(&panel, panel.events());
    PanelEvents *events = panel.events();
    events->portOpened();
    events->frameSent(OutputFrame{});
    constexpr int bytes = 3000; // past the history's first block
    for (int i = 0; i < bytes; ++i)
        events->byteReceived(quint8(i * 7));
    QVERIFY(!trend.window());
    QCOMPARE(trend.history().readingCount(), bytes);
    QCOMPARE(trend.history().changeCount(), 1);

    trend.open();
    QVERIFY(trend.window());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("an0.csv"));
    QVERIFY(trend.window()->saveCsv(path));
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + bytes + 1); // the heading, the readings, and nothing after the last line end
    for (int i = 0; i < bytes; ++i)
        QCOMPARE(lines[i + 1].split(',').value(1).toInt(), int(quint8(i * 7)));

    PanelEvents others;
    {
        Trend gone(&panel, &others);
        QCOMPARE(others.keeper(), &gone);
    }
    QVERIFY(!others.keeper());
    others.portOpened();
    others.byteReceived(1);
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

// A trend window asked to be larger than its screen is as large as the screen's room: the plot
// never repaints columns that cannot be seen.
void TestTrend::windowNoLargerThanItsScreen()
{
    TrendHistory history;
    TrendWindow window(&history, [] { return qint64(0); }, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize room = window.screen()->availableGeometry().size();
    window.resize(room * 4);
    QCOMPARE(window.size(), room);
    window.close();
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

// Paused with the button, the arrow keys, Home and End move the plot's cursor: they do not move the
// focus between buttons or change the span.
void TestTrend::pauseGivesThePlotTheKeys()
{
    TrendHistory history;
    TrendWindow window(&history, [] { return qint64(30'500'000'000); }, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *pause = window.findChild<QPushButton *>(QStringLiteral("pause"));
    QVERIFY(pause);
    pause->setFocus();
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(window.plot()->paused());
    QCOMPARE(QApplication::focusWidget(), window.plot());
    const int span = window.plot()->span();
    const QString atEnd = window.plot()->cursorText();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY2(window.plot()->cursorText() != atEnd, qPrintable(atEnd));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(window.plot()->span(), span);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(window.plot()->cursorText(), atEnd);
    QCOMPARE(QApplication::focusWidget(), window.plot());
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
