// The AN0 readout: each byte from the board shown in TextIn as a number, one per notification, in
// the order of arrival.
#include "ExactTimer.h"
#include "MSComm.h"
#include "LevelBar.h"
#include "PanelFixture.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// The text a box showed at each of its paints, from now on.
struct PaintLog : QObject
{
    explicit PaintLog(QLineEdit *box) : box(box) { box->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted << box->text();
        return false;
    }
    QLineEdit *box;
    QStringList painted;
};

} // namespace

class TestReadout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void byteValues_data();
    void byteValues();
    void severalBytesOnePerNotification();
    void burstGivesEveryReadingInOrderNeverStale();
    void aChangePaintedOnceASteadyInputNotAtAll();
    void otherEventCodesTakeNoByte();
    void receiveNoticeWithNothingWaiting();
    void typedTextStaysUntilTheNextByte();
    void readingsTellTheInputMethodNothing();
    void compositionIsNotBrokenByAReading_data();
    void compositionIsNotBrokenByAReading();
    void streamTextSetAndPaintedOncePerRefreshToTheLastByte();

private:
    void watchReadingsGiven();

    std::unique_ptr<PanelFixture> panel;
    MainFrm *w = nullptr;
    QStringList given_; // the reading TextIn was given by each receive notification, in order
};

// Each receive notification's reading, as the panel's handler gave it to TextIn (this runs right
// after it): whether or not the box's text has been set to it yet.
void TestReadout::watchReadingsGiven()
{
    given_.clear();
    connect(w->MSComm1, &MSComm::OnComm, this, [this] {
        if (w->MSComm1->commEvent() == MSComm::ReceiveEvent)
            given_ << w->TextIn->reading();
    });
}

void TestReadout::init()
{
    panel = std::make_unique<PanelFixture>();
    w = panel->window;
}

void TestReadout::cleanup()
{
    panel.reset();
}

void TestReadout::byteValues_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");
    for (int v : {0, 7, 13, 17, 19, 90, 127, 128, 200, 255})
        QTest::addRow("%d", v) << v << QStringLiteral(" %1").arg(v);
}

void TestReadout::byteValues()
{
    QFETCH(int, byte);
    QFETCH(QString, text);
    QCOMPARE(w->TextIn->text(), QString()); // empty until the first byte
    panel->board.write(QByteArray(1, char(byte)));
    QTRY_COMPARE(w->TextIn->text(), text);
}

void TestReadout::severalBytesOnePerNotification()
{
    QSignalSpy notifications(w->MSComm1, &MSComm::OnComm);
    watchReadingsGiven();
    const QByteArray sent = QByteArray::fromHex("05 FF 00 80 5A 11 13 7F");
    panel->board.write(sent);
    QTRY_COMPARE(given_.size(), sent.size());
    QTest::qWait(50);
    QStringList expected;
    for (char b : sent)
        expected << QStringLiteral(" %1").arg(quint8(b));
    QCOMPARE(given_, expected);                  // oldest first, each byte once
    QCOMPARE(notifications.size(), sent.size()); // one notification for each
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 127")); // the last one stays
}

// A burst far larger than one read's notifications: every reading is given to TextIn in order,
// while its text is set far less often, and no event in between, to whatever object, finds the
// box showing anything but the newest reading (as the text and as the value a screen reader
// reads).
void TestReadout::burstGivesEveryReadingInOrderNeverStale()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    watchReadingsGiven();
    int textSet = 0;
    connect(w->TextIn, &QLineEdit::textChanged, this, [&] { ++textSet; });
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w->TextIn);
    QVERIFY(accessible);
    // Events sent from within the handlers, to be delivered ahead of or among everything else
    // waiting (as a screen reader's or an input method's question may come): they look at the box.
    struct Probe : QObject
    {
        std::function<void()> look;
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            look();
            return true;
        }
    } probe;
    int probes = 0;
    QStringList stale;
    probe.look = [&] {
        ++probes;
        if (w->TextIn->text() != w->TextIn->reading() || accessible->text(QAccessible::Value) != w->TextIn->reading())
            stale << w->TextIn->text() + QLatin1Char('/') + w->TextIn->reading();
    };
    // Three ways an event comes: posted, a queued call (as a screen reader's question over D-Bus
    // comes), a timer.
    connect(w->MSComm1, &MSComm::OnComm, this, [&] {
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User), Qt::HighEventPriority);
        QMetaObject::invokeMethod(&probe, probe.look, Qt::QueuedConnection);
        QTimer::singleShot(0, &probe, probe.look);
    });
    QByteArray sent;
    for (int i = 0; i < 600; ++i)
        sent.append(char((i * 7 + 3) % 256)); // no two alike in a row
    panel->board.write(sent);                 // one write: the line brings it in large reads
    QTRY_COMPARE(given_.size(), sent.size());
    QStringList expected;
    for (char b : sent)
        expected << QStringLiteral(" %1").arg(quint8(b));
    QCOMPARE(given_, expected);
    const QString last = expected.last();
    QTRY_COMPARE(w->TextIn->text(), last);
    QCOMPARE(accessible->text(QAccessible::Value), last);
    QTRY_COMPARE(probes, 3 * sent.size());
    QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 5).join(QLatin1Char(' '))));
    QVERIFY2(textSet > 0 && textSet <= sent.size() / 4, qPrintable(QString::number(textSet)));
}

// A new reading is painted once: its text goes in just before the repaint it asked for, so that
// the repaint shows it and nothing asks for another. A steady input sends the same byte on and
// on: once it shows, TextIn neither sets its text nor repaints for it again.
void TestReadout::aChangePaintedOnceASteadyInputNotAtAll()
{
    const int flashMs = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0); // no blinking cursor to repaint meanwhile
    const auto restoreFlash = qScopeGuard([&] { QGuiApplication::styleHints()->setCursorFlashTime(flashMs); });
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    panel->board.write("\x5A");
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 90"));
    QTest::qWait(100); // its repaint
    int textSet = 0;
    connect(w->TextIn, &QLineEdit::textChanged, this, [&] { ++textSet; });
    PaintLog log(w->TextIn);

    panel->board.write("\x5B");
    QTRY_COMPARE(log.painted, QStringList{QStringLiteral(" 91")});
    QTest::qWait(100); // time for a second repaint, were one asked for
    QCOMPARE(log.painted, QStringList{QStringLiteral(" 91")});
    QCOMPARE(textSet, 1);

    log.painted.clear();
    textSet = 0;
    watchReadingsGiven();
    for (int i = 0; i < 10; ++i) {
        panel->board.write(QByteArray(8, '\x5B'));
        QTest::qWait(20);
    }
    QTRY_COMPARE(given_.size(), 80);
    QTest::qWait(100);
    QCOMPARE(textSet, 0);
    QCOMPARE(log.painted, QStringList());
    QCOMPARE(w->TextIn->text(), QStringLiteral(" 91"));
}

void TestReadout::otherEventCodesTakeNoByte()
{
    panel->board.write("\x2A");
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 42"));
    // The device goes away: the control raises its device-gone code, whose notification must not
    // read Input (the closed port would refuse it and end the program).
    w->Timer1->stop(); // a put on the gone device would end the program, as it should
    QList<qint16> codes;
    connect(w->MSComm1, &MSComm::OnComm, this, [&] { codes << w->MSComm1->commEvent(); });
    panel->board.unplug();
    QTRY_VERIFY(codes.contains(MSComm::DeviceGoneEvent));
    QVERIFY(!codes.contains(MSComm::ReceiveEvent));
    QCOMPARE(w->TextIn->text(), QStringLiteral(" 42"));
}

void TestReadout::receiveNoticeWithNothingWaiting()
{
    panel->board.write("\x09");
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 9"));
    QCOMPARE(w->MSComm1->commEvent(), qint16(MSComm::ReceiveEvent));
    w->MSComm1_OnComm(); // code 2 again, but the byte was taken already
    QCOMPARE(w->TextIn->text(), QStringLiteral(" 9"));
}

void TestReadout::typedTextStaysUntilTheNextByte()
{
    w->show();
    w->TextIn->setFocus();
    QTest::keyClicks(w->TextIn, QStringLiteral("hello"));
    QTest::qWait(50);
    QCOMPARE(w->TextIn->text(), QStringLiteral("hello"));
    panel->board.write("\xC8");
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 200"));
}

// The input method hears of TextIn's cursor and text only while the operator types or composes:
// Qt's input-method plugins send their daemon nothing for a notice whose rectangle is empty and
// whose text has not changed, which is what readings leave behind.
void TestReadout::readingsTellTheInputMethodNothing()
{
    w->show();
    w->activateWindow();
    w->TextIn->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QInputMethod *im = QGuiApplication::inputMethod();
    const auto told = [&](Qt::InputMethodQuery q) { return im->queryFocusObject(q, {}); };
    QSignalSpy notices(im, &QInputMethod::cursorRectangleChanged);
    QStringList shown;
    const auto watch = connect(w->TextIn, &QLineEdit::textChanged, this, [&](const QString &text) {
        shown.append(text);
        QVERIFY(!im->cursorRectangle().isValid());
        QCOMPARE(told(Qt::ImSurroundingText).toString(), QString());
        QCOMPARE(told(Qt::ImCursorPosition).toInt(), 0);
    });
    for (int v = 0; v < 40; ++v) {
        panel->board.write(QByteArray(1, char(v)));
        QTest::qWait(2);
    }
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 39"));
    QVERIFY(shown.size() > 1);
    QCOMPARE(shown.last(), QStringLiteral(" 39"));
    QVERIFY(notices.size() > 0); // Qt still calls; there is just nothing to send
    disconnect(watch);

    // While composing, and for a moment after the operator typed, the input method is told all.
    QInputMethodEvent preedit(QStringLiteral("n"), {});
    QCoreApplication::sendEvent(w->TextIn, &preedit);
    QVERIFY(im->cursorRectangle().isValid());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00f1"));
    QCoreApplication::sendEvent(w->TextIn, &commit);
    QVERIFY(im->cursorRectangle().isValid());
    QCOMPARE(told(Qt::ImSurroundingText).toString(), QStringLiteral(" 39\u00f1"));
    QCOMPARE(told(Qt::ImCursorPosition).toInt(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!im->cursorRectangle().isValid(), ReadoutBox::TypingMs + 2000);
    QCOMPARE(told(Qt::ImSurroundingText).toString(), QString());

    QTest::keyClick(w->TextIn, Qt::Key_X); // a key typed straight, with no input method
    QCOMPARE(told(Qt::ImSurroundingText).toString(), QStringLiteral(" 39\u00f1x"));
}

// A reading that comes while the operator composes (a dead key, an input method's preedit) waits,
// so the composition is not cancelled. Committed text stays until the next reading; a composition
// given up (an empty commit, or the focus leaving) shows the reading that waited.
void TestReadout::compositionIsNotBrokenByAReading_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<bool>("leaveFocus");
    QTest::addColumn<QString>("afterEnd");
    QTest::newRow("committed") << QStringLiteral("\u00e9") << false << QStringLiteral(" 90\u00e9");
    QTest::newRow("given up") << QString() << false << QStringLiteral(" 91");
    QTest::newRow("focus left") << QString() << true << QStringLiteral(" 91");
}

void TestReadout::compositionIsNotBrokenByAReading()
{
    QFETCH(QString, commit);
    QFETCH(bool, leaveFocus);
    QFETCH(QString, afterEnd);
    w->show();
    w->activateWindow();
    w->TextIn->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(w));
    panel->board.write("\x5A"); // 90
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 90"));

    QInputMethodEvent preedit(QStringLiteral("\u00b4"), {});
    QCoreApplication::sendEvent(w->TextIn, &preedit);
    QVERIFY(w->TextIn->composing());
    panel->board.write("\x5B"); // 91, mid-composition
    QTest::qWait(100);
    QCOMPARE(w->TextIn->text(), QStringLiteral(" 90"));
    QVERIFY(w->TextIn->composing());

    if (leaveFocus) {
        w->HScroll1->setFocus();
    } else {
        QInputMethodEvent end;
        end.setCommitString(commit);
        QCoreApplication::sendEvent(w->TextIn, &end);
    }
    QVERIFY(!w->TextIn->composing());
    QCOMPARE(w->TextIn->text(), afterEnd);
    panel->board.write("\x5C"); // the next reading replaces whatever is there
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 92"));
}

// A stream far faster than the screen, written byte by byte from outside the panel's event loop
// (as a board does): TextIn takes every byte, its text is set no more often than it is painted
// (not once per read of the line), the window is repainted at most once per display refresh (held
// repaints are only ever delayed), and the last byte reaches the screen without any further
// change to bring it there.
void TestReadout::streamTextSetAndPaintedOncePerRefreshToTheLastByte()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(50);
    PaintLog log(w->TextIn);
    int textSet = 0;
    connect(w->TextIn, &QLineEdit::textChanged, this, [&] { ++textSet; });
    constexpr int bytes = 150;
    QEventLoop loop;
    watchReadingsGiven();
    connect(w->MSComm1, &MSComm::OnComm, this, [&] {
        if (given_.size() == bytes)
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread writer([&] {
        for (int i = 1; i <= bytes; ++i) {
            panel->board.write(QByteArray(1, char(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    loop.exec();
    writer.join();
    const qint64 streamMs = elapsed.elapsed();
    QCOMPARE(given_.size(), bytes);
    QTRY_VERIFY(!log.painted.isEmpty() && log.painted.last() == QStringLiteral(" %1").arg(bytes));
    QCOMPARE(given_.last(), QStringLiteral(" %1").arg(bytes));
    QCOMPARE(w->TextIn->text(), QStringLiteral(" %1").arg(bytes));
    const int refreshes = int(streamMs / 16) + 3; // and the slots at either end
    const QString figures = QStringLiteral("%1 paints, %2 text sets for %3 bytes in %4 ms")
                                .arg(log.painted.size()).arg(textSet).arg(bytes).arg(streamMs);
    QVERIFY2(log.painted.size() <= refreshes, qPrintable(figures));
    QVERIFY2(textSet <= log.painted.size() + 1, qPrintable(figures));
}

QTEST_MAIN(TestReadout)
#include "tst_readout.moc"
