// The platform's serial device and its claiming steps, each alone, against a pseudo-terminal.
#include "DeviceSteps.h"
#include "PortLock.h"
#include "PtyBoard.h"
#include "SerialLine.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const LineSettings panelSettings{}; // 9600,N,8,1

bool sameTermios(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
           && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b)
           && cfgetospeed(&a) == cfgetospeed(&b);
}

bool exclusive(const PtyBoard &board)
{
    int on = 0;
    return ::ioctl(board.slaveFd(), TIOCGEXCL, &on) == 0 && on;
}

QString lockPathOf(const PtyBoard &board)
{
    return PortLock::path(QFileInfo(board.slavePath()).canonicalFilePath());
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void checkNode_data();
    void checkNode();
    void openDeviceRefusesWhatIsNoTerminal();
    void claimHonoursAnotherFlock();
    void settingsAreReadBack();
    void closeGivesEverythingBack();
    void releaseAllHeldWhileOpen();
    void transfersTellAGoneLine();
};

// The first step decides from the node alone; a pseudo-terminal's slave is a board's line.
void TestDevice::checkNode_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << QByteArray("/dev/demopanel-no-such-device") << "No such file or directory";
    QTest::newRow("directory") << QByteArray("/dev") << "not a serial device";
    QTest::newRow("character device, no terminal") << QByteArray("/dev/null") << "";
    QTest::newRow("the controlling terminal") << QByteArray("/dev/tty")
                                              << "it is the terminal this program was started from, not a serial line";
    QTest::newRow("the multiplexer") << QByteArray("/dev/ptmx")
                                     << "it is the pseudo-terminal multiplexer, which makes a new pseudo-terminal master "
                                        "at every open; that is not a serial line";
}

void TestDevice::checkNode()
{
    QFETCH(QByteArray, device);
    QFETCH(QString, problem);
    QCOMPARE(DeviceSteps::checkNode(device).problem, problem);

    PtyBoard board;
    const DeviceSteps::Node node = DeviceSteps::checkNode(board.slavePath().toLocal8Bit());
    QCOMPARE(node.problem, QString());
    struct stat st {};
    QCOMPARE(::fstat(board.slaveFd(), &st), 0);
    QCOMPARE(node.number, st.st_rdev); // the number that names the lock file
}

// A character device that is no terminal is refused after the open, and its descriptor is closed.
void TestDevice::openDeviceRefusesWhatIsNoTerminal()
{
    const int before = ::dup(0);
    ::close(before);
    const DeviceSteps::Opened opened = DeviceSteps::openDevice("/dev/null");
    QCOMPARE(opened.problem, QStringLiteral("not a serial device"));
    QCOMPARE(opened.fd, -1);
    const int after = ::dup(0);
    ::close(after);
    QCOMPARE(after, before); // nothing left open
}

void TestDevice::claimHonoursAnotherFlock()
{
    PtyBoard board;
    const QString device = QFileInfo(board.slavePath()).canonicalFilePath();
    const DeviceSteps::Opened opened = DeviceSteps::openDevice(QFile::encodeName(device));
    QVERIFY2(opened.problem.isEmpty(), qPrintable(opened.problem));
    QCOMPARE(::flock(board.slaveFd(), LOCK_EX | LOCK_NB), 0);
    QCOMPARE(DeviceSteps::claim(opened.fd, device), QStringLiteral("held by another program (it has locked the device)"));
    ::flock(board.slaveFd(), LOCK_UN);
    QCOMPARE(DeviceSteps::claim(opened.fd, device), QString());
    QVERIFY(!QFile::exists(PortLock::path(device))); // the claim takes the flock; the lock file comes later
    ::close(opened.fd);
}

// What the line took is read back: a pseudo-terminal keeps 8 data bits and no parity, so 7E1 is
// refused and the line keeps what it had; what it takes is there whole.
void TestDevice::settingsAreReadBack()
{
    PtyBoard board;
    LineSettings sevenEven;
    sevenEven.baud = 4800;
    sevenEven.dataBits = 7;
    sevenEven.parity = LineSettings::Parity::Even;
    const termios before = board.lineSettings();
    QCOMPARE(DeviceSteps::putSettings(board.slaveFd(), sevenEven), QStringLiteral("the device does not support them"));
    QVERIFY(sameTermios(board.lineSettings(), before));

    LineSettings twoStop;
    twoStop.baud = 19200;
    twoStop.stopBits = LineSettings::StopBits::Two;
    QCOMPARE(DeviceSteps::putSettings(board.slaveFd(), twoStop), QString());
    const termios t = board.lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB | CLOCAL | CREAD | CRTSCTS), tcflag_t(CS8 | CSTOPB | CLOCAL | CREAD));
    QCOMPARE(t.c_cc[VMIN], cc_t(0));
    QCOMPARE(t.c_cc[VTIME], cc_t(0));
}

// Close gives back the line's settings exactly as they were (a cooked line stays cooked), the
// lock file, the flock and the exclusive mode.
void TestDevice::closeGivesEverythingBack()
{
    PtyBoard board;
    termios cooked = board.lineSettings();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL | IXON;
    cfsetspeed(&cooked, B1200);
    QCOMPARE(::tcsetattr(board.slaveFd(), TCSANOW, &cooked), 0);
    const termios before = board.lineSettings();

    SerialLine line;
    QCOMPARE(line.open(board.slavePath().toLocal8Bit(), panelSettings), QString());
    QVERIFY(line.isOpen());
    QCOMPARE(line.device(), QFile::encodeName(QFileInfo(board.slavePath()).canonicalFilePath()));
    QVERIFY(!sameTermios(board.lineSettings(), before));
    QVERIFY(exclusive(board));
    QVERIFY(QFile::exists(lockPathOf(board)));
    QVERIFY(::flock(board.slaveFd(), LOCK_EX | LOCK_NB) != 0);

    line.close();
    QVERIFY(!line.isOpen());
    QVERIFY(sameTermios(board.lineSettings(), before));
    QVERIFY(!exclusive(board));
    QVERIFY(!QFile::exists(lockPathOf(board)));
    QCOMPARE(::flock(board.slaveFd(), LOCK_EX | LOCK_NB), 0);
    ::flock(board.slaveFd(), LOCK_UN);
}

// The way out of a process that ends at once: the claim outside the process goes, the line keeps
// its settings.
void TestDevice::releaseAllHeldWhileOpen()
{
    PtyBoard board;
    SerialLine line;
    QCOMPARE(line.open(board.slavePath().toLocal8Bit(), panelSettings), QString());
    const termios open = board.lineSettings();
    SerialLine::releaseAllHeld();
    QVERIFY(!exclusive(board));
    QVERIFY(!QFile::exists(lockPathOf(board)));
    QVERIFY(sameTermios(board.lineSettings(), open));
    line.close();
}

void TestDevice::transfersTellAGoneLine()
{
    using Outcome = SerialLine::Transfer::Outcome;
    PtyBoard board;
    SerialLine line;
    QCOMPARE(line.open(board.slavePath().toLocal8Bit(), panelSettings), QString());
    char buf[16];
    SerialLine::Transfer got = line.read(buf, sizeof buf);
    QCOMPARE(got.outcome, Outcome::Done);
    QCOMPARE(got.bytes, 0); // nothing waits: no error, no wait

    const SerialLine::Transfer put = line.write("\x80\x00\xff", 3);
    QCOMPARE(put.outcome, Outcome::Done);
    QCOMPARE(put.bytes, 3);
    QCOMPARE(board.collectAtLeast(3, 2000), QByteArray("\x80\x00\xff", 3));
    board.write(QByteArray("\x01\x02", 2));
    QDeadlineTimer deadline(2000);
    do
        got = line.read(buf, sizeof buf);
    while (got.bytes == 0 && !deadline.hasExpired());
    QCOMPARE(got.bytes, 2);
    QCOMPARE(QByteArray(buf, 2), QByteArray("\x01\x02", 2));

    board.unplug();
    QCOMPARE(line.read(buf, sizeof buf).outcome, Outcome::Gone);
    QCOMPARE(line.write("x", 1).outcome, Outcome::Gone);
    line.close(); // a gone line closes without complaint
    QVERIFY(!QFile::exists(lockPathOf(board)));
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
