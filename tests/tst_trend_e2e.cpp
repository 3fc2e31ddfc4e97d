// The trend window end to end: the real panel in a real X server under a window manager, driven
// with real input events (xdotool), its board a pseudo-terminal that a thread of the test feeds
// at a steady pace while the test looks at the window's pixels, its text (through AT-SPI, as a
// screen reader hears it) and the CSV it saves.
#include "PanelGeometry.h"
#include "PanelProcess.h"
#include "PtyBoard.h"
#include "RunTool.h"
#include "TrendPlot.h"
#include "TrendWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// The board: writes a byte every 1/256 s on its own thread (a ramp 0 to 255 takes a second),
// as the current mode says, and reads away the panel's frames.
class Streamer
{
public:
    enum Mode { Silent, Ramp, OneRamp, Constant };

    explicit Streamer(int master)
        : thread_([this, master] {
              timespec next{};
              clock_gettime(CLOCK_MONOTONIC, &next);
              char frames[4096];
              while (!stop_.load()) {
                  next.tv_nsec += 3'906'250;
                  if (next.tv_nsec >= 1'000'000'000) {
                      next.tv_nsec -= 1'000'000'000;
                      ++next.tv_sec;
                  }
                  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                  while (::read(master, frames, sizeof frames) > 0) {
                  }
                  const Mode m = mode_.load();
                  if (m == Silent)
                      continue;
                  const char b = char(m == Constant ? constant_.load() : step_++ % 256);
                  if (::write(master, &b, 1) == 1) {
                      std::lock_guard lock(mutex_);
                      sent_.append(b);
                  }
                  if (m == OneRamp && step_ % 256 == 0)
                      mode_.store(Silent);
              }
          })
    {
    }
    ~Streamer()
    {
        stop_.store(true);
        thread_.join();
    }
    void set(Mode mode, int constant = 0)
    {
        constant_.store(constant);
        step_ = 0;
        mode_.store(mode);
    }
    QByteArray sent()
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Silent};
    std::atomic<int> constant_{0};
    std::atomic<int> step_{0};
    std::mutex mutex_;
    QByteArray sent_;
    std::thread thread_;
};

// Where the plot's AN0 line is in a picture of the window: the rows of its pixels, column by column.
struct Line
{
    QMap<int, QList<int>> rows; // x -> the rows of the line's pixels in it
    int top = 0, bottom = 0, left = 0, right = 0;
};

Line lineIn(const QImage &image, QColor colour)
{
    Line line;
    line.top = image.height();
    line.left = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) {
                line.rows[x].append(y);
                line.top = std::min(line.top, y);
                line.bottom = std::max(line.bottom, y);
                line.left = std::min(line.left, x);
                line.right = std::max(line.right, x);
            }
    return line;
}

// The value a column's pixels show on the scale from `bottom` (0) to `top` (255); -1 where the
// column spans more than a few rows (a jump, as where the ramp starts again).
double valueAt(const Line &line, int x, int top, int bottom)
{
    const QList<int> rows = line.rows.value(x);
    if (rows.isEmpty() || *std::max_element(rows.begin(), rows.end()) - *std::min_element(rows.begin(), rows.end()) > 3)
        return -1;
    double mean = 0;
    for (int y : rows)
        mean += y;
    mean /= double(rows.size());
    return (bottom - mean) * 255.0 / double(bottom - top);
}

} // namespace

class TestTrendE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trendFollowsTheBoard();
    void sizeAndSpanKeptAsTheyChange();
    void demoWindowsStandApart();

private:
    QString readTextIn(const QString &panelId);
};

void TestTrendE2E::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server: run through scripts/with-x");
}

// TextIn's text, read as a person would: select all, copy, read the clipboard. A reading that
// replaces the text while it is copied leaves the copy empty, so it is tried again.
QString TestTrendE2E::readTextIn(const QString &panelId)
{
    QString shown;
    for (int attempt = 0; attempt < 5 && shown.trimmed().isEmpty(); ++attempt) {
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), panelId});
        const QPoint textIn = PanelGeometry::centre(PanelGeometry::TextIn);
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), panelId, QString::number(textIn.x()), QString::number(textIn.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        shown = copyAll();
    }
    return shown;
}

void TestTrendE2E::trendFollowsTheBoard()
{
    PtyBoard board;
    QTemporaryDir config;
    QProcess panel;
    startPanel(panel, QFile::encodeName(board.slavePath()), {}, {},
               {QStringLiteral("XDG_CONFIG_HOME=") + config.path(), QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    Streamer streamer(board.masterFd());
    const auto end = qScopeGuard([&] {
        panel.kill();
        panel.waitForFinished();
    });

    // Ctrl+T in the panel opens the trend beside it, covering none of it.
    const QString panelId = waitForWindow(QStringLiteral("^DEMO Velkotri$"));
    QVERIFY(!panelId.isEmpty());
    QTest::qWait(300);
    keysTo(panelId, QStringLiteral("ctrl+t"));
    const QString trendId = waitForWindow(QStringLiteral("^AN0 trend - DEMO Velkotri$"));
    QVERIFY(!trendId.isEmpty());
    QTest::qWait(500);
    const QRect panelFrame = frameOf(panelId), trendFrame = frameOf(trendId);
    QVERIFY2(!panelFrame.intersects(trendFrame), qPrintable(QStringLiteral("panel %1,%2 %3x%4, trend %5,%6 %7x%8")
                                                                .arg(panelFrame.x()).arg(panelFrame.y()).arg(panelFrame.width()).arg(panelFrame.height())
                                                                .arg(trendFrame.x()).arg(trendFrame.y()).arg(trendFrame.width()).arg(trendFrame.height())));

    // A ramp from 0 to 255 each second, on the 1 s span: paused, the line's pixels go up the scale
    // by the ramp's slope, column after column.
    keysTo(trendId, QStringLiteral("1"));
    streamer.set(Streamer::Ramp);
    QTest::qWait(2300);
    keysTo(trendId, QStringLiteral("space"));
    QTest::qWait(300);
    const QImage paused = grabWindow(trendId);
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    const QColor an0 = TrendColours::of(light).an0; // the default theme is a light one
    if (!qEnvironmentVariableIsEmpty("TREND_E2E_PICTURES"))
        paused.save(qEnvironmentVariable("TREND_E2E_PICTURES") + QStringLiteral("/paused.png"));
    const Line ramp = lineIn(paused, an0);
    const int width = ramp.right - ramp.left + 1;
    QVERIFY2(width > 300 && ramp.bottom - ramp.top > 50, qPrintable(QStringLiteral("%1 wide, %2 high").arg(width).arg(ramp.bottom - ramp.top)));
    const double perColumn = 256.0 / width; // the ramp's second is the span's width
    // The board's bytes are timed as the panel reads them, so a loaded machine bunches a few: most
    // samples follow the slope closely, and none strays far.
    int sampled = 0, close = 0;
    for (int x = ramp.left + 3; x + 7 <= ramp.right; x += 7) {
        const double from = valueAt(ramp, x, ramp.top, ramp.bottom), to = valueAt(ramp, x + 7, ramp.top, ramp.bottom);
        if (from < 0 || to < 0 || to < from)
            continue; // a jump lies between: the ramp began again
        ++sampled;
        const double off = std::abs((to - from) - 7 * perColumn);
        close += off <= 4.5;
        QVERIFY2(off <= 30, qPrintable(QStringLiteral("column %1: %2 -> %3, a ramp goes up %4").arg(x).arg(from).arg(to).arg(7 * perColumn)));
    }
    QVERIFY2(sampled > width / 7 * 2 / 3, qPrintable(QString::number(sampled)));
    QVERIFY2(close >= sampled * 9 / 10, qPrintable(QStringLiteral("%1 of %2 samples on the slope").arg(close).arg(sampled)));

    // Paused, the picture stands still while the readings still reach TextIn.
    streamer.set(Streamer::Constant, 77);
    QTest::qWait(700);
    QCOMPARE(grabWindow(trendId), paused);
    streamer.set(Streamer::Silent); // a text replaced 256 times a second cannot be copied
    QCOMPARE(readTextIn(panelId), QStringLiteral(" 77"));

    // Space runs it again: the last second shows 77.
    streamer.set(Streamer::Constant, 77);
    keysTo(trendId, QStringLiteral("space"));
    QTest::qWait(1300);
    const Line flat = lineIn(grabWindow(trendId), an0);
    const int y77 = ramp.bottom - (77 * (ramp.bottom - ramp.top) + 127) / 255;
    QVERIFY2(flat.right - flat.left > width * 3 / 4, qPrintable(QString::number(flat.right - flat.left)));
    QVERIFY2(std::abs(flat.top - y77) <= 1 && std::abs(flat.bottom - y77) <= 1,
             qPrintable(QStringLiteral("rows %1 to %2, 77 is row %3").arg(flat.top).arg(flat.bottom).arg(y77)));

    // Paused again, the cursor under the mouse reads the value there, and a screen reader hears it
    // with the figures.
    keysTo(trendId, QStringLiteral("space"));
    QTest::qWait(200);
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), trendId, QString::number((flat.left + flat.right) / 2), QString::number(y77)});
    QTest::qWait(300);
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString heard = accessibleNames(QStringLiteral("demopanel"));
        QVERIFY2(QRegularExpression(QStringLiteral("\\tCursor at \\d+\\.\\d{3} s: AN0 77\\t")).match(heard).hasMatch(), qPrintable(heard));
        QVERIFY2(heard.contains(QStringLiteral("\tLast 77   Minimum 77   Maximum 77   Mean 77.0")), qPrintable(heard));
        QVERIFY2(heard.contains(QStringLiteral("\tAN0 trend\t")), qPrintable(heard));
    }

    // One ramp on the 10 s span, paused, saved: the CSV holds what was sent, in order, a second long.
    streamer.set(Streamer::Silent);
    keysTo(trendId, QStringLiteral("2"));
    keysTo(trendId, QStringLiteral("space"));
    QTest::qWait(300);
    streamer.set(Streamer::OneRamp);
    QTest::qWait(1500);
    keysTo(trendId, QStringLiteral("space"));
    QTest::qWait(200);
    const QByteArray sent = streamer.sent();
    keysTo(trendId, QStringLiteral("alt+c"));
    const QString dialog = waitForWindow(QStringLiteral("^Save CSV$"));
    QVERIFY(!dialog.isEmpty());
    QTest::qWait(300);
    const QString csvPath = config.filePath(QStringLiteral("ramp.csv"));
    xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), csvPath});
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    // The file is replaced whole (written beside, then renamed), so it is there complete or not
    // at all; a loaded machine takes its time over the dialog's keys and the writing.
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(csvPath), qPrintable(csvPath), 15000);
    QFile csv(csvPath);
    QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(csvPath));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("time_ms,an0"));
    QCOMPARE(lines.last(), QByteArray()); // the last line ends too
    QList<double> times;
    QByteArray values;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        QCOMPARE(fields.size(), 2);
        times.append(fields[0].toDouble());
        values.append(char(fields[1].toInt()));
    }
    QVERIFY(values.size() > 256);
    QVERIFY(sent.endsWith(values)); // the span's readings are the last ones sent, all of them, in order
    QByteArray oneRamp;
    for (int v = 0; v < 256; ++v)
        oneRamp.append(char(v));
    QVERIFY(values.endsWith(oneRamp));
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    const double rampMs = times.last() - times[times.size() - 256];
    QVERIFY2(rampMs > 900 && rampMs < 1100, qPrintable(QString::number(rampMs)));

    // Closing the panel closes the trend and remembers its span.
    keysTo(panelId, QStringLiteral("alt+F4"));
    QVERIFY(panel.waitForFinished(5000));
    QFile settings(config.filePath(QStringLiteral("demopanel/demopanel.conf")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY2(settings.readAll().contains("span=1"), "the 10 s span");
}

// The span is kept as soon as it is chosen, so a stop signal right after leaves it in the file;
// the size once a resize has settled, so EXIT, which ends the panel at once, finds it kept.
void TestTrendE2E::sizeAndSpanKeptAsTheyChange()
{
    PtyBoard board;
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("demopanel/demopanel.conf"));
    const auto kept = [&](const QString &key) { return QSettings(file, QSettings::IniFormat).value(key); };
    QProcess panel;
    const auto end = qScopeGuard([&] {
        panel.kill();
        panel.waitForFinished();
    });

    startPanel(panel, QFile::encodeName(board.slavePath()), {}, {QStringLiteral("--trend")},
               {QStringLiteral("XDG_CONFIG_HOME=") + config.path()});
    QString trendId = waitForWindow(QStringLiteral("^AN0 trend - DEMO Velkotri$"));
    QVERIFY(!trendId.isEmpty());
    QTest::qWait(300);
    keysTo(trendId, QStringLiteral("4"));
    QTest::qWait(300);
    ::kill(pid_t(panel.processId()), SIGTERM);
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitCode(), 128 + SIGTERM);
    QCOMPARE(kept(QStringLiteral("trend/span")).toInt(), 3); // 10 min

    startPanel(panel, QFile::encodeName(board.slavePath()), {}, {QStringLiteral("--trend")},
               {QStringLiteral("XDG_CONFIG_HOME=") + config.path()});
    const QString panelId = waitForWindow(QStringLiteral("^DEMO Velkotri$"));
    trendId = waitForWindow(QStringLiteral("^AN0 trend - DEMO Velkotri$"));
    QVERIFY(!panelId.isEmpty() && !trendId.isEmpty());
    QTest::qWait(500);
    xdo({QStringLiteral("windowsize"), QStringLiteral("--sync"), trendId, QStringLiteral("560"), QStringLiteral("300")});
    QTest::qWait(TrendWindow::SizeSettleMs + 500);
    const QSize size = clientSizeOf(trendId);
    QVERIFY2(size != TrendWindow::DefaultSize, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    clickIn(panelId, PanelGeometry::centre(PanelGeometry::Command1)); // EXIT
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitCode(), 0);
    QCOMPARE(kept(QStringLiteral("trend/size")).toSize(), size);
    QCOMPARE(kept(QStringLiteral("trend/span")).toInt(), 3);
}

// demopanel --demo --trend: the panel, the virtual board and the trend each stand where the others
// are not, on a 1280x800 screen and on a 1024x768 one (tst_trend_e2e_1024x768), all of each on it.
void TestTrendE2E::demoWindowsStandApart()
{
    QTemporaryDir config;
    QProcess panel;
    startPanel(panel, std::nullopt, {}, {QStringLiteral("--demo"), QStringLiteral("--trend")},
               {QStringLiteral("XDG_CONFIG_HOME=") + config.path()});
    const auto end = qScopeGuard([&] {
        panel.kill();
        panel.waitForFinished();
    });
    const QString panelId = waitForWindow(QStringLiteral("^DEMO Velkotri$"));
    const QString boardId = waitForWindow(QStringLiteral("^Demo board"));
    const QString trendId = waitForWindow(QStringLiteral("^AN0 trend - DEMO Velkotri$"));
    QVERIFY(!panelId.isEmpty() && !boardId.isEmpty() && !trendId.isEmpty());
    QTest::qWait(1000); // each has been framed and has moved to its place
    const QString root = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    const QRect screen(0, 0, QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(root).captured(1).toInt(),
                       QRegularExpression(QStringLiteral("Height:\\s+(\\d+)")).match(root).captured(1).toInt());
    const QList<std::pair<const char *, QRect>> windows{
        {"panel", frameOf(panelId)}, {"board", frameOf(boardId)}, {"trend", frameOf(trendId)}};
    QString where = QStringLiteral("on %1x%2:").arg(screen.width()).arg(screen.height());
    for (const auto &[name, r] : windows)
        where += QStringLiteral(" %1 %2,%3 %4x%5").arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QVERIFY2(screen.contains(windows[i].second), qPrintable(where));
        for (qsizetype j = i + 1; j < windows.size(); ++j)
            QVERIFY2(!windows[i].second.intersects(windows[j].second), qPrintable(where));
    }
}

QTEST_GUILESS_MAIN(TestTrendE2E)
#include "tst_trend_e2e.moc"
