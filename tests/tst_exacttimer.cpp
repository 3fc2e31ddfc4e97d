// The timer behind the send cycle and the read window: never early, once per expiry however late
// the event loop comes round, repeating on exact multiples of its interval, and silent once stopped
// or restarted.
#include "ExactTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

class TestExactTimer : public QObject
{
    Q_OBJECT

private slots:
    void singleShotFiresOnceNeverEarly_data();
    void singleShotFiresOnceNeverEarly();
    void repeatingKeepsToMultiples();
    void repeatingAtZeroKeepsFiring();
    void lateLoopGetsOneTimeout();
    void stopAndRestart();
};

void TestExactTimer::singleShotFiresOnceNeverEarly_data()
{
    QTest::addColumn<int>("ms");
    for (int ms : {0, 1, 5, 12})
        QTest::addRow("%d ms", ms) << ms;
}

void TestExactTimer::singleShotFiresOnceNeverEarly()
{
    QFETCH(int, ms);
    ExactTimer timer;
    timer.setSingleShot(true);
    QList<qint64> firedNs;
    QElapsedTimer since;
    connect(&timer, &ExactTimer::timeout, this, [&] { firedNs << since.nsecsElapsed(); });
    since.start();
    timer.start(ms);
    QVERIFY(timer.isActive());
    QTRY_COMPARE(firedNs.size(), 1);
    QVERIFY2(firedNs[0] >= qint64(ms) * 1000000, qPrintable(QString::number(firedNs[0])));
    QVERIFY(!timer.isActive());
    QTest::qWait(ms + 30);
    QCOMPARE(firedNs.size(), 1);
}

// Each tick is due on a multiple of the interval from the start, and none comes early.
void TestExactTimer::repeatingKeepsToMultiples()
{
    ExactTimer timer;
    timer.setInterval(10);
    QList<qint64> firedNs;
    QElapsedTimer since;
    QEventLoop loop;
    connect(&timer, &ExactTimer::timeout, this, [&] {
        firedNs << since.nsecsElapsed();
        if (firedNs.size() == 20)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    since.start();
    timer.start();
    loop.exec();
    QCOMPARE(firedNs.size(), 20);
    for (int i = 0; i < firedNs.size(); ++i)
        QVERIFY2(firedNs[i] >= qint64(i + 1) * 10000000, qPrintable(QStringLiteral("tick %1 at %2 ns").arg(i).arg(firedNs[i])));
    QVERIFY(timer.isActive());
}

// Repeating at 0 ms, it fires at every pass of the event loop, as a QTimer does.
void TestExactTimer::repeatingAtZeroKeepsFiring()
{
    ExactTimer timer;
    int fired = 0;
    connect(&timer, &ExactTimer::timeout, this, [&] { ++fired; });
    timer.start(0);
    QTRY_VERIFY(fired >= 3);
    QVERIFY(timer.isActive());
    timer.stop();
}

// However many expiries passed while the event loop was busy, one timeout comes.
void TestExactTimer::lateLoopGetsOneTimeout()
{
    ExactTimer timer;
    timer.setInterval(2);
    int fired = 0;
    connect(&timer, &ExactTimer::timeout, this, [&] { ++fired; });
    timer.start();
    QTest::qSleep(30); // fifteen expiries, no event loop
    QCoreApplication::processEvents();
    QCOMPARE(fired, 1);
    timer.stop();
}

void TestExactTimer::stopAndRestart()
{
    ExactTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    connect(&timer, &ExactTimer::timeout, this, [&] { ++fired; });

    timer.start(5);
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(40);
    QCOMPARE(fired, 0);

    // Expired but not yet handled: a stop still silences it.
    timer.start(1);
    QTest::qSleep(10);
    timer.stop();
    QCoreApplication::processEvents();
    QCOMPARE(fired, 0);

    // A restart counts from itself.
    QElapsedTimer since;
    since.start();
    timer.start(20);
    QTest::qSleep(10);
    timer.start(20);
    QTRY_COMPARE(fired, 1);
    QVERIFY2(since.elapsed() >= 30, qPrintable(QString::number(since.elapsed())));
    QTest::qWait(40);
    QCOMPARE(fired, 1);
}

QTEST_GUILESS_MAIN(TestExactTimer)
#include "tst_exacttimer.moc"
