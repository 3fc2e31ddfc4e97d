// The send cycle as the board sees it: one whole frame per tick, built from the controls as they
// stand at that tick, and nothing else.
#include "LevelBar.h"
#include "PanelFixture.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include "FrameExamples.h"

#include <QTest>

class TestSendCycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workedExamples_data();
    void workedExamples();
    void eachLedBoxOwnsItsBit();
    void liveThumbDuringDrag();
    void typedTextAndReceivedBytesChangeNoFrame();
    void streamInvariantUnderRandomChanges();

private:
    // The frames sent once the controls' current state has had a tick to show (the first frame
    // may have been built before the change): at least the given number, unless the panel sends
    // fewer within 2 s. Counted, not timed, so a busy machine that holds the test back for a few
    // ticks does not shorten what it checks.
    QList<QByteArray> framesAfterChange(int atLeast = 4);
    std::unique_ptr<PanelFixture> panel;
    MainFrm *w = nullptr;
};

void TestSendCycle::init()
{
    panel = std::make_unique<PanelFixture>();
    w = panel->window;
    w->show();
    panel->board.collectAtLeast(8, 2000);
}

void TestSendCycle::cleanup()
{
    panel.reset();
}

QList<QByteArray> TestSendCycle::framesAfterChange(int atLeast)
{
    QByteArray bytes;
    QList<QByteArray> frames;
    for (QDeadlineTimer deadline(2000); frames.size() <= atLeast && !deadline.hasExpired();)
        frames = framesIn(bytes += panel->board.collect(10));
    if (!frames.isEmpty())
        frames.removeFirst();
    return frames;
}

void TestSendCycle::workedExamples_data()
{
    addFrameExampleRows();
}

void TestSendCycle::workedExamples()
{
    QFETCH(QString, ticked);
    QFETCH(int, level1);
    QFETCH(int, level2);
    QFETCH(QByteArray, frame);
    for (QChar c : ticked)
        QTest::mouseClick(w->Check1[c.digitValue() - 1], Qt::LeftButton); // a click toggles the box
    w->HScroll1->setValue(level1);
    w->HScroll2->setValue(level2);
    const QList<QByteArray> frames = framesAfterChange();
    QVERIFY(frames.size() >= 3);
    for (const QByteArray &f : frames)
        QCOMPARE(f.toHex(' '), frame.toHex(' ')); // the same frame, once per tick
}

void TestSendCycle::eachLedBoxOwnsItsBit()
{
    for (int k = 0; k < 7; ++k) {
        w->Check1[k]->click();
        for (const QByteArray &f : framesAfterChange(3))
            QCOMPARE(f.toHex(' '), QByteArray(1, char(0x80 | (1 << k))).append("\x80\x80", 2).append('\0').toHex(' '));
        w->Check1[k]->click();
        for (const QByteArray &f : framesAfterChange(3))
            QCOMPARE(f.toHex(' '), QByteArray("80 80 80 00"));
    }
}

void TestSendCycle::liveThumbDuringDrag()
{
    QScrollBar *bar = w->HScroll1;
    const QPoint thumb(bar->width() / 2, bar->height() / 2);
    const QPoint further(bar->width() * 3 / 4, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, thumb, bar->mapToGlobal(thumb), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, further, bar->mapToGlobal(further), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QVERIFY(bar->isSliderDown());
    const int live = bar->value();
    QVERIFY(live > 128);
    const QList<QByteArray> frames = framesAfterChange();
    QVERIFY(!frames.isEmpty());
    for (const QByteArray &f : frames)
        QCOMPARE(quint8(f[1]), quint8(live)); // the board gets the thumb's level before the release
    QCOMPARE(w->Text3->text(), QStringLiteral("128"));
    QMouseEvent release(QEvent::MouseButtonRelease, further, bar->mapToGlobal(further), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(bar, &release);
}

void TestSendCycle::typedTextAndReceivedBytesChangeNoFrame()
{
    for (QLineEdit *box : {w->Text3, w->Text4}) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("7"));
    }
    panel->board.write(QByteArray::fromHex("00 FF 07 5A"));
    QTRY_COMPARE(w->TextIn->text(), QStringLiteral(" 90"));
    for (const QByteArray &f : framesAfterChange())
        QCOMPARE(f.toHex(' '), QByteArray("80 80 80 00"));
}

void TestSendCycle::streamInvariantUnderRandomChanges()
{
    auto *random = QRandomGenerator::global();
    QByteArray stream;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 1500) {
        switch (random->bounded(3)) {
        case 0: w->Check1[random->bounded(7)]->click(); break;
        case 1: w->HScroll1->setValue(random->bounded(1, 256)); break;
        default: w->HScroll2->setValue(random->bounded(1, 256)); break;
        }
        stream += panel->board.collect(random->bounded(1, 12));
    }
    stream += panel->board.collect(30);
    const qsizetype start = stream.indexOf('\0') + 1;
    const QByteArray aligned = stream.mid(start, (stream.size() - start) / 4 * 4);
    QVERIFY(aligned.size() >= 400);
    for (qsizetype i = 0; i < aligned.size(); ++i) {
        const quint8 b = quint8(aligned[i]);
        switch (i % 4) {
        case 0: QVERIFY2(b >= 0x80, qPrintable(QString::number(i))); break;
        case 3: QVERIFY2(b == 0, qPrintable(QString::number(i))); break;
        default: QVERIFY2(b != 0, qPrintable(QString::number(i))); break;
        }
    }
}

QTEST_MAIN(TestSendCycle)
#include "tst_sendcycle.moc"
