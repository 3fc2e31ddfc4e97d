// The panel's pure decisions, each checked against a table of cases.
#include "CommandLine.h"
#include "ConfigFolder.h"
#include "Files.h"
#include "LineSettings.h"
#include "OutputFrame.h"
#include "PortLock.h"
#include "PortName.h"
#include "QtLockFile.h"
#include "SettingsFile.h"
#include "SignPaddedDecimal.h"
#include "TerminalRules.h"
#include "Twips.h"

#include "FrameExamples.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/sysmacros.h>
#include <unistd.h>

// Checks parsing, formatting, path, lock and rule functions by calling them directly and comparing
// results with fixed tables. Qt Test pairs the slots by name: one ending in _data declares columns
// and rows, then the slot without the suffix runs once per row and takes its cells with QFETCH,
// whose names and types must match the columns. The slots share no state, so a row stands by
// itself. Surroundings such as the environment, consoles, living processes or the clock mostly
// come in as arguments, which lets rows describe machines other than the one running them. The
// exceptions use temporary folders, the README and a few system files.
class TestUnits : public QObject
{
    Q_OBJECT

private slots:
    // Slots run in the order of declaration here, each right after its own _data partner. Renaming
    // one of a pair without the other leaves QFETCH without a table, and the test fails at run
    // time, not at compile time.
    void signPaddedDecimal_data();
    void signPaddedDecimal();
    void lineSettings_data();
    void lineSettings();
    void frameEncoding_data();
    void frameEncoding();
    void frameRefusesLevelsWithoutAByte();
    void portDevice_data();
    void portDevice();
    void settingsWriteProblem_data();
    void settingsWriteProblem();
    void deviceNamesInMessages_data();
    void deviceNamesInMessages();
    void consolesAndControllingTerminal();
    void terminalRefusals_data();
    void terminalRefusals();
    void commandLine_data();
    void commandLine();
    void readmeUsageIsTheHelps();
    void settingsPath_data();
    void settingsPath();
    void settingsValues_data();
    void settingsValues();
    void settingsWrittenReadBack_data();
    void settingsWrittenReadBack();
    void rememberedChoiceReadsBack_data();
    void rememberedChoiceReadsBack();
    void replaceRefusals_data();
    void replaceRefusals();
    void settingsLockStaleness_data();
    void settingsLockStaleness();
    void lockFiles_data();
    void lockFiles();
    void lockFileNamesAndMessages();
    void lockStaleness();
    void twipsRounding();
};

// The first character is the sign's place: a blank for zero and above, a minus below. So 7 becomes
// " 7" and -5 becomes "-5", both two characters long.
void TestUnits::signPaddedDecimal_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << " 0";
    QTest::newRow("1") << qint64(1) << " 1";
    QTest::newRow("7") << qint64(7) << " 7";
    QTest::newRow("90") << qint64(90) << " 90";
    QTest::newRow("128") << qint64(128) << " 128";
    QTest::newRow("255") << qint64(255) << " 255";
    QTest::newRow("negative") << qint64(-5) << "-5";
    // The smallest qint64 has no positive counterpart in the type, so code that negates the value
    // before printing digits would overflow exactly here.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9223372036854775808";
}

void TestUnits::signPaddedDecimal()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    // The leading :: is needed: inside the class the plain name finds this test slot, which hides
    // the free function under test.
    QCOMPARE(::signPaddedDecimal(value), text);
}

// The text is speed, parity letter, data bits and stop bits, separated by commas with nothing else
// around them. Rows marked true name the parsed result; rows marked false must give no value at
// all rather than a partly filled one.
void TestUnits::lineSettings_data()
{
    using P = LineSettings::Parity;
    using S = LineSettings::StopBits;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<LineSettings>("expected");
    QTest::newRow("the panel's") << "9600,N,8,1" << true << LineSettings{9600, P::None, 8, S::One};
    QTest::newRow("even 7 2") << "19200,E,7,2" << true << LineSettings{19200, P::Even, 7, S::Two};
    QTest::newRow("odd lower case") << "115200,o,8,1" << true << LineSettings{115200, P::Odd, 8, S::One};
    QTest::newRow("mark") << "300,M,8,1" << true << LineSettings{300, P::Mark, 8, S::One};
    QTest::newRow("space 6") << "110,S,6,1" << true << LineSettings{110, P::Space, 6, S::One};
    // Stop bits depend on data bits: 1.5 goes with 5 data bits and is refused with 8, while 2 is
    // refused with 5. The last two refused rows hold the other side of this rule.
    QTest::newRow("1.5 stop with 5 bits") << "1200,N,5,1.5" << true << LineSettings{1200, P::None, 5, S::OneAndHalf};
    QTest::newRow("fastest") << "921600,N,8,1" << true << LineSettings{921600, P::None, 8, S::One};
    // A filler for the expected column, which needs a cell in each row. The test compares it only
    // when the row is valid, so its default values have no meaning.
    const LineSettings none;
    QTest::newRow("empty") << "" << false << none;
    QTest::newRow("three fields") << "9600,N,8" << false << none;
    QTest::newRow("five fields") << "9600,N,8,1,X" << false << none;
    // 9601 is a plain number between accepted speeds and still refused, so a speed has to match a
    // known one; a range check would let it through.
    QTest::newRow("odd speed") << "9601,N,8,1" << false << none;
    QTest::newRow("speed not a number") << "fast,N,8,1" << false << none;
    QTest::newRow("negative speed") << "-9600,N,8,1" << false << none;
    // Fields are not trimmed. A parser that uses a lenient number conversion would accept the
    // blanks, the tab and the leading zero in this row and the next three.
    QTest::newRow("blank in field") << "9600, N,8,1" << false << none;
    QTest::newRow("blank after speed") << "9600 ,N,8,1" << false << none;
    QTest::newRow("tab before speed") << "\t9600,N,8,1" << false << none;
    QTest::newRow("leading zero") << "09600,N,8,1" << false << none;
    // The literal is split because a hex escape in C++ takes as many hex digits as follow: joined,
    // \x1a would swallow 9601. The row also puts control characters into the refused text, which
    // is what the loop over the reason looks for.
    QTest::newRow("control byte, newline") << "\x1a" "9601\n,N,8,1" << false << none;
    QTest::newRow("unknown parity") << "9600,X,8,1" << false << none;
    QTest::newRow("4 data bits") << "9600,N,4,1" << false << none;
    QTest::newRow("9 data bits") << "9600,N,9,1" << false << none;
    QTest::newRow("3 stop bits") << "9600,N,8,3" << false << none;
    QTest::newRow("1.5 stop with 8 bits") << "9600,N,8,1.5" << false << none;
    QTest::newRow("2 stop with 5 bits") << "9600,N,5,2" << false << none;
}

void TestUnits::lineSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(LineSettings, expected);
    QString why;
    const std::optional<LineSettings> parsed = parseLineSettings(text, &why);
    // QCOMPARE returns from the slot on a mismatch, so the dereference below is reached only when
    // a value is there.
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QVERIFY(*parsed == expected);
    } else {
        // A refusal without a reason would leave the user with nothing to act on, so an empty
        // reason fails as well.
        QVERIFY(!why.isEmpty());
        // The reason is one line, whatever the text held.
        for (QChar c : std::as_const(why))
            QVERIFY2(c.category() != QChar::Other_Control, qPrintable(why));
    }
}

void TestUnits::frameEncoding_data()
{
    // The columns and rows come from FrameExamples.h. They have to keep the names and types
    // fetched below: ticked, level1, level2 and frame.
    addFrameExampleRows();
}

void TestUnits::frameEncoding()
{
    QFETCH(QString, ticked);
    QFETCH(int, level1);
    QFETCH(int, level2);
    QFETCH(QByteArray, frame);
    // ticked lists the ticked boxes by their digits, counted from 1: "13" sets boxes[0] and
    // boxes[2], the rest stay false. The digits must be 1 to 7; anything else in a row would index
    // outside the array.
    std::array<bool, 7> boxes{};
    for (QChar c : ticked)
        boxes[c.digitValue() - 1] = true;
    QCOMPARE(OutputFrame::fromControls(boxes, level1, level2).bytes(), frame);
}

void TestUnits::frameRefusesLevelsWithoutAByte()
{
    // The pair 0 and 128 is refused though both numbers fit in 0 to 255, so the check is more than
    // a byte range. The other pairs go one past the top (256) and below zero (-1).
    for (auto [l1, l2] : {std::pair{0, 128}, {128, 256}, {-1, 1}}) {
        // Only std::range_error counts as a refusal. If nothing is thrown the flag stays false and
        // the message names the pair; an exception of another type leaves the slot and fails the
        // test by itself.
        bool refused = false;
        try {
            OutputFrame::fromControls({}, l1, l2);
        } catch (const std::range_error &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("%1, %2").arg(l1).arg(l2)));
    }
}

// The sources in order of precedence: the device given, the environment, the remembered one, then
// the default for the port number. The default counts from zero, so port 1 is /dev/ttyS0 and port
// 4 is /dev/ttyS3. A missing source is nullopt, which is not the same as a source that is there
// but empty.
void TestUnits::portDevice_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<std::optional<QByteArray>>("given");
    QTest::addColumn<std::optional<QByteArray>>("environment");
    QTest::addColumn<std::optional<QByteArray>>("remembered");
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("refused");
    const std::optional<QByteArray> none;
    QTest::newRow("port 1") << 1 << none << none << none << QByteArray("/dev/ttyS0") << false;
    QTest::newRow("port 4") << 4 << none << none << none << QByteArray("/dev/ttyS3") << false;
    QTest::newRow("environment") << 1 << none << std::optional<QByteArray>("/dev/ttyUSB0") << none
                                 << QByteArray("/dev/ttyUSB0") << false;
    QTest::newRow("environment over remembered")
        << 1 << none << std::optional<QByteArray>("/dev/ttyUSB0") << std::optional<QByteArray>("/dev/ttyACM0")
        << QByteArray("/dev/ttyUSB0") << false;
    QTest::newRow("remembered over default") << 1 << none << none << std::optional<QByteArray>("/dev/ttyACM0")
                                             << QByteArray("/dev/ttyACM0") << false;
    // Device names are bytes, as Linux paths are. A trip through QString would replace \xff\xfe
    // and lead to a file of another name.
    QTest::newRow("bytes that are not UTF-8 stay bytes")
        << 1 << none << std::optional<QByteArray>("/tmp/\xff\xfe-board") << none << QByteArray("/tmp/\xff\xfe-board") << false;
    // The empty environment value would be refused if it were consulted. A given device wins
    // before that, so the row expects no problem.
    QTest::newRow("given over all") << 1 << std::optional<QByteArray>("/dev/ttyUSB1") << std::optional<QByteArray>("")
                                    << std::optional<QByteArray>("/dev/ttyACM0") << QByteArray("/dev/ttyUSB1") << false;
    // Set but empty is no device: never the default, which may be the system console.
    QTest::newRow("empty environment") << 1 << none << std::optional<QByteArray>("") << std::optional<QByteArray>("/dev/ttyACM0")
                                       << QByteArray() << true;
}

void TestUnits::portDevice()
{
    QFETCH(int, port);
    QFETCH(std::optional<QByteArray>, given);
    QFETCH(std::optional<QByteArray>, environment);
    QFETCH(std::optional<QByteArray>, remembered);
    QFETCH(QByteArray, device);
    QFETCH(bool, refused);
    const PortDevice resolved = resolvePortDevice(port, given, environment, remembered);
    QCOMPARE(resolved.device, device);
    // The problem text is the refusal itself: it must be there in refused rows and empty in the
    // others, so callers can test it alone.
    QCOMPARE(!resolved.problem.isEmpty(), refused);
    if (refused)
        QVERIFY2(resolved.problem.contains(QLatin1String("DEMOPANEL_PORT1 is set but empty")), qPrintable(resolved.problem));
}

// Whether a choice can be saved, found out before anything is written: the settings file is made
// with the folders on its way, and replaced through a new file beside it; the write says the same.
void TestUnits::settingsWriteProblem_data()
{
    QTest::addColumn<QString>("layout"); // what XDG_CONFIG_HOME holds
    QTest::addColumn<bool>("asRoot");    // whether the row means anything when run as root
    QTest::addColumn<QString>("problem"); // "<home>" stands for XDG_CONFIG_HOME
    // The common start of the messages. Only the obstacle after the colon differs from row to row,
    // and it names the folder in the way, which may be the parent and not the file itself.
    const QString file = QStringLiteral("settings file <home>/demopanel/demopanel.conf cannot be written: ");
    QTest::newRow("nothing yet") << "empty" << true << "";
    QTest::newRow("the folder a file") << "file" << true << file + "<home> is not a folder";
    QTest::newRow("the program's folder a file") << "demopanel file" << true << file + "<home>/demopanel is not a folder";
    // Not valid as root, since the kernel lets root create files in a folder whose write
    // permission is off; there would be no problem to report.
    QTest::newRow("read-only folder") << "read-only" << false << file + "nothing can be made in <home> (Permission denied)";
}

void TestUnits::settingsWriteProblem()
{
    QFETCH(QString, layout);
    QFETCH(bool, asRoot);
    QFETCH(QString, problem);
    if (!asRoot && ::geteuid() == 0)
        QSKIP("root may write where the permissions say no");
    QTemporaryDir dir;
    // One level below the temporary folder, so that a row can make it a file, a folder or a folder
    // without write permission while the temporary folder itself stays writable.
    const QString home = dir.filePath(QStringLiteral("config"));
    if (layout == QLatin1String("file")) {
        QFile f(home);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(home));
    }
    if (layout == QLatin1String("demopanel file")) {
        QFile f(home + QStringLiteral("/demopanel"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Read and execute let the folder be listed and entered; without write no entry can be made in
    // it. That is the Permission denied the row expects.
    if (layout == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner));
    // Declared after dir, so it runs before dir is destroyed. QTemporaryDir deletes its tree then,
    // and entries in a folder without write permission cannot be deleted. It also runs when a
    // check returns early.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    SettingsFile settings(SettingsFile::pathIn(QFile::encodeName(home)));
    // The temporary path is known only at run time, so the table holds a placeholder that is
    // filled in here, in each place it occurs.
    QCOMPARE(settings.keepProblem(), QString(problem).replace(QLatin1String("<home>"), home));
    QCOMPARE(rememberPortDevice(settings, 1, "/dev/ttyUSB0"), settings.keepProblem()); // the write says the same
}

// Readable UTF-8 stays as it is. Control, format and separator characters and bytes that are not
// UTF-8 are shown byte by byte as \xHH, with the short form \n for a newline. This way a name can
// neither break a message's line, steer a terminal nor hide a character.
void TestUnits::deviceNamesInMessages_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("/dev/ttyUSB0") << "/dev/ttyUSB0";
    QTest::newRow("UTF-8 kept") << QByteArray("/tmp/pl\xc3\xa4tine") << QString::fromUtf8("/tmp/pl\xc3\xa4tine");
    QTest::newRow("newline") << QByteArray("/tmp/a\nb") << "/tmp/a\\nb";
    QTest::newRow("escape sequence") << QByteArray("/tmp/\x1b[2J") << "/tmp/\\x1b[2J";
    QTest::newRow("not UTF-8") << QByteArray("/tmp/\xff\xfe") << "/tmp/\\xff\\xfe";
    QTest::newRow("cut sequence") << QByteArray("/tmp/\xc3") << "/tmp/\\xc3";
    // C2 9B is well-formed UTF-8 for U+009B, a control character that some terminals obey like an
    // escape sequence. Checking for valid UTF-8 alone would let it through.
    QTest::newRow("C1 control") << QByteArray("/tmp/\xc2\x9b") << "/tmp/\\xc2\\x9b";
    // The backslash is doubled to keep the result unambiguous: a name holding a backslash and an n
    // shows as \\n, a name holding a newline as \n.
    QTest::newRow("backslash") << QByteArray("a\\n") << "a\\\\n";
    QTest::newRow("line separator") << QByteArray("/tmp/a\xe2\x80\xa8" "b") << "/tmp/a\\xe2\\x80\\xa8b";
    QTest::newRow("byte order mark alone") << QByteArray("\xef\xbb\xbf") << "\\xef\\xbb\\xbf";
    QTest::newRow("zero-width space") << QByteArray("/dev/tty\xe2\x80\x8bS0") << "/dev/tty\\xe2\\x80\\x8bS0";
    // This character takes two UTF-16 units in a QString, so its category has to be asked of the
    // whole code point; asked of each half, it would be a surrogate. The next row has such a pair
    // too, a printable one, which must stay whole.
    QTest::newRow("format character beyond U+FFFF") << QByteArray("a\xf3\xa0\x80\x81") << "a\\xf3\\xa0\\x80\\x81";
    QTest::newRow("four-byte character kept") << QByteArray("a\xf0\x9f\x94\x8c") << QString::fromUtf8("a\xf0\x9f\x94\x8c");
}

void TestUnits::deviceNamesInMessages()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(displayDeviceName(name), shown);
}

void TestUnits::consolesAndControllingTerminal()
{
    // The text has the form of /proc/consoles: a name, flags and major:minor at the end, with
    // varying blanks between. The empty line and the one without a device number are passed over,
    // so two of four lines remain.
    const QList<TerminalRules::Console> consoles =
        TerminalRules::parseConsoles("ttyS0                -W- (EC  p a)    4:64\ntty0 -WU (E  p  )    4:0\n\ngarbage\n");
    QCOMPARE(consoles.size(), 2);
    QCOMPARE(consoles[0].name, QByteArray("ttyS0"));
    QCOMPARE(consoles[0].device, makedev(4, 64));
    QCOMPARE(consoles[1].device, makedev(4, 0));

    // tty_nr packs the major in bits 8 to 15 and the minor in bits 0 to 7 and 20 to 31.
    QCOMPARE(TerminalRules::controllingTerminalOf("1481 (bash) S 1 1481 1481 34816 1481 0"), makedev(136, 0));
    // The command name sits in parentheses and may itself hold parentheses and blanks. The fields
    // therefore start after the last closing one: the name here is "a) b) c" and the state S
    // follows it. Stopping at the first would shift the fields.
    QCOMPARE(TerminalRules::controllingTerminalOf("7 (a) b) c) S 1 7 7 34819 7 0"), makedev(136, 3));
    // 1083395 is 0x108803: bits 8 to 15 are 0x88, major 136; the low byte is 3; bits 20 and up
    // hold 1, which stands for 256 in the minor. Reading the low byte alone would give pts/3 in
    // place of pts/259.
    QCOMPARE(TerminalRules::controllingTerminalOf("7 (x) S 1 7 7 1083395 7 0"), makedev(136, 256 + 3));
    // A pseudo-terminal from 2^19 up (kernel.pty.max allows 2^20): the kernel prints tty_nr negative.
    QCOMPARE(TerminalRules::controllingTerminalOf("7 (x) S 1 7 7 -2147448832 7 0"), makedev(136, 524288));
    // A tty_nr of 0 means the process has no controlling terminal. It must become nullopt, not
    // device 0:0.
    QCOMPARE(TerminalRules::controllingTerminalOf("1 (init) S 0 1 1 0 -1 0"), std::nullopt);
    QCOMPARE(TerminalRules::controllingTerminalOf("garbage"), std::nullopt);

    // The parent, for the walk up the ancestors.
    QCOMPARE(TerminalRules::parseProcessStat("1481 (bash) S 1 1481 1481 34816 1481 0")->parent, 1);
    // The name "a) 4 b" puts a number right after a closing parenthesis. Parsing from the first
    // one would go wrong here; from the last one the parent is 4242.
    QCOMPARE(TerminalRules::parseProcessStat("7 (a) 4 b) S 4242 7 7 0 -1 0")->parent, 4242);
    // Process 1 has parent 0, which is a valid answer and not a parse failure.
    QCOMPARE(TerminalRules::parseProcessStat("1 (init) S 0 1 1 0 -1 0")->parent, 0);
    // A negative parent or a line that ends too early gives no result at all, so a walk up the
    // ancestors never goes on from a made-up number.
    QCOMPARE(TerminalRules::parseProcessStat("7 (x) S -3 7 7 0 -1 0"), std::nullopt);
    QCOMPARE(TerminalRules::parseProcessStat("7 (x) S 1 7"), std::nullopt);
}

// Each terminal that is not a board's line, refused by its device number; "" where none applies.
void TestUnits::terminalRefusals_data()
{
    // The device is given as its number, not its path, since a link or a second node may give the
    // same terminal any name.
    QTest::addColumn<quint64>("device");
    QTest::addColumn<QList<quint64>>("startedFrom");
    QTest::addColumn<QString>("refusal");
    const QList<quint64> none;
    const QString startedFrom = QStringLiteral("it is the terminal this program was started from, not a serial line");
    QTest::newRow("virtual terminal in front") << quint64(makedev(4, 0)) << none
                                               << "it is the virtual terminal in front (tty0), a console a person looks at";
    // Major 4 holds the virtual terminals in minors 0 to 63 and serial ports from 64 on. The rows
    // for tty63 and for 4:64 stand on both sides of that border.
    QTest::newRow("tty1") << quint64(makedev(4, 1)) << none << "it is the virtual terminal tty1, a console a person looks at";
    QTest::newRow("tty63") << quint64(makedev(4, 63)) << none << "it is the virtual terminal tty63, a console";
    QTest::newRow("ttyS0 is no virtual terminal") << quint64(makedev(4, 64)) << none << "";
    QTest::newRow("ttyS0 as the system console") << quint64(makedev(4, 65)) << none << "it is the system console (ttyS1)";
    // 5:0 stands for the calling process's own controlling terminal, whichever that is. It is
    // refused even with an empty startedFrom list, because its number matches no real terminal's.
    QTest::newRow("/dev/tty") << quint64(makedev(5, 0)) << none << startedFrom;
    QTest::newRow("/dev/console") << quint64(makedev(5, 1)) << none << "it is the system console, not the board's line";
    QTest::newRow("/dev/ptmx") << quint64(makedev(5, 2)) << none << "it is the pseudo-terminal multiplexer";
    // The match is the second entry, so the whole list has to be searched, not just the nearest
    // ancestor. The next pseudo-terminal row is not in its list and is accepted: being a
    // pseudo-terminal is no ground for refusal.
    QTest::newRow("an ancestor's terminal") << quint64(makedev(136, 5)) << QList<quint64>{makedev(136, 2), makedev(136, 5)}
                                            << startedFrom;
    QTest::newRow("another pseudo-terminal") << quint64(makedev(136, 7)) << QList<quint64>{makedev(136, 5)} << "";
    QTest::newRow("a USB adapter") << quint64(makedev(188, 0)) << QList<quint64>{makedev(136, 5)} << "";
}

void TestUnits::terminalRefusals()
{
    QFETCH(quint64, device);
    QFETCH(QList<quint64>, startedFrom);
    QFETCH(QString, refusal);
    TerminalRules::Surroundings around;
    for (const quint64 d : startedFrom)
        around.startedFrom.append(dev_t(d));
    // The single console is 4:65. That makes 4:65 refused in the table while 4:64, the port beside
    // it, stays free.
    around.consoles = TerminalRules::parseConsoles("ttyS1 -W- (EC p a) 4:65\n");
    // The expected text is compared as a prefix, so a reason may go on after it. An empty one
    // demands nullopt: an empty reason string would not do.
    const std::optional<QString> why = TerminalRules::refusalFor(dev_t(device), around);
    if (refusal.isEmpty())
        QCOMPARE(why, std::nullopt);
    else
        QVERIFY2(why && why->startsWith(refusal), qPrintable(why.value_or(QStringLiteral("no refusal"))));
}

// Two cells apply only to some rows. The error is checked just for refused command lines, as a
// prefix; the port is checked just for the others, so its value in a refused row has no effect on
// the test.
void TestUnits::commandLine_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<std::optional<QByteArray>>("port");
    QTest::addColumn<QString>("error");
    const std::optional<QByteArray> none;
    QTest::newRow("nothing") << QByteArrayList{} << int(A::Run) << none << "";
    QTest::newRow("--port DEVICE") << QByteArrayList{"--port", "/dev/ttyUSB0"} << int(A::Run) << std::optional<QByteArray>("/dev/ttyUSB0") << "";
    QTest::newRow("--port=DEVICE") << QByteArrayList{"--port=/dev/ttyACM0"} << int(A::Run) << std::optional<QByteArray>("/dev/ttyACM0") << "";
    QTest::newRow("--port bytes") << QByteArrayList{"--port", "/tmp/\xff"} << int(A::Run) << std::optional<QByteArray>("/tmp/\xff") << "";
    // Qt's own options are let through, and one that takes a value takes the next argument with
    // it. Otherwise offscreen or 10x10 would be refused as a bare word.
    QTest::newRow("Qt's options") << QByteArrayList{"-platform", "offscreen", "-style=fusion", "--reverse", "-sync", "-qwindowgeometry", "10x10"}
                                  << int(A::Run) << none << "";
    // Every spelling Qt takes: one dash or two, the value apart or after '='.
    QTest::newRow("--style fusion") << QByteArrayList{"--style", "fusion"} << int(A::Run) << none << "";
    QTest::newRow("--platform offscreen") << QByteArrayList{"--platform", "offscreen", "--port", "/dev/ttyUSB0"} << int(A::Run)
                                          << std::optional<QByteArray>("/dev/ttyUSB0") << "";
    QTest::newRow("-style fusion") << QByteArrayList{"-style", "fusion"} << int(A::Run) << none << "";
    QTest::newRow("--style=fusion") << QByteArrayList{"--style=fusion"} << int(A::Run) << none << "";
    QTest::newRow("--qwindowtitle with blanks") << QByteArrayList{"--qwindowtitle", "a b"} << int(A::Run) << none << "";
    QTest::newRow("--style without value") << QByteArrayList{"--style"} << int(A::Refuse) << none << "--style needs a value";
    QTest::newRow("--help") << QByteArrayList{"--help"} << int(A::Help) << none << "";
    // Help wins although a valid port came before it, and the port read so far is kept.
    QTest::newRow("-h after a port") << QByteArrayList{"--port", "/dev/ttyUSB0", "-h"} << int(A::Help) << std::optional<QByteArray>("/dev/ttyUSB0") << "";
    QTest::newRow("--version") << QByteArrayList{"--version"} << int(A::Version) << none << "";
    QTest::newRow("unknown") << QByteArrayList{"--prot", "/dev/ttyUSB0"} << int(A::Refuse) << none << "unknown argument \"--prot\"";
    // A bare device was meant for --port: under /dev/, or an existing character device anywhere.
    QTest::newRow("a bare device") << QByteArrayList{"/dev/ttyUSB0"} << int(A::Refuse) << none
                                   << "unknown argument \"/dev/ttyUSB0\"; did you mean --port /dev/ttyUSB0?";
    // In the root folder .. leads back to the root, so this path reaches /dev/null from any
    // working folder up to seven levels deep. Run from deeper, the path would name nothing and the
    // suggestion would be missing.
    QTest::newRow("a bare character device") << QByteArrayList{"../../../../../../../dev/null"} << int(A::Refuse) << none
                                             << "unknown argument \"../../../../../../../dev/null\"; did you mean --port ../../../../../../../dev/null?";
    QTest::newRow("a bare word") << QByteArrayList{"board"} << int(A::Refuse) << none << "unknown argument \"board\"; see demopanel --help";
    QTest::newRow("--demo") << QByteArrayList{"--demo", "-style", "fusion"} << int(A::Run) << none << "";
    // The conflict is found in either order: here the port comes first, in the next row --demo
    // does.
    QTest::newRow("--demo with --port") << QByteArrayList{"--port", "a", "--demo"} << int(A::Refuse) << std::optional<QByteArray>("a")
                                        << "--demo brings its own board; it takes no --port";
    QTest::newRow("--port after --demo") << QByteArrayList{"--demo", "--port", "a"} << int(A::Refuse) << none
                                         << "--demo brings its own board; it takes no --port";
    QTest::newRow("--port without device") << QByteArrayList{"--port"} << int(A::Refuse) << none << "--port needs a device";
    // An equals sign with nothing after it is an empty device, refused with the same words as a
    // missing one and not taken as a wish for the default.
    QTest::newRow("--port empty") << QByteArrayList{"--port="} << int(A::Refuse) << std::optional<QByteArray>("") << "--port needs a device";
    QTest::newRow("--port twice") << QByteArrayList{"--port", "a", "--port", "b"} << int(A::Refuse) << std::optional<QByteArray>("a")
                                  << "--port is given twice";
    QTest::newRow("Qt option without value") << QByteArrayList{"-style"} << int(A::Refuse) << none << "-style needs a value";
    // The argument is escaped in the message like a device name, so the newline shows as \n and
    // the message stays on one line.
    QTest::newRow("unknown, escaped") << QByteArrayList{"-x\n"} << int(A::Refuse) << none << "unknown argument \"-x\\n\"";
}

void TestUnits::commandLine()
{
    QFETCH(QByteArrayList, args);
    QFETCH(int, action);
    QFETCH(std::optional<QByteArray>, port);
    QFETCH(QString, error);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.action), action);
    if (action == int(CommandLine::Action::Refuse))
        QVERIFY2(cl.error.startsWith(error), qPrintable(cl.error));
    else
        QCOMPARE(cl.port, port);
    // demo has to be true exactly when --demo was among the arguments. It is checked for Run only,
    // as it says nothing for the other actions.
    if (action == int(CommandLine::Action::Run))
        QCOMPARE(cl.demo, args.contains("--demo"));
}

void TestUnits::settingsPath_data()
{
    QTest::addColumn<std::optional<QByteArray>>("xdgConfigHome");
    QTest::addColumn<std::optional<QByteArray>>("home");
    QTest::addColumn<std::optional<QByteArray>>("folder");
    const std::optional<QByteArray> none;
    using B = std::optional<QByteArray>;
    // XDG_CONFIG_HOME is taken as it stands, while HOME gets /.config added. Either counts only as
    // an absolute path; when neither is one the answer is nullopt, and there is no settings
    // folder.
    QTest::newRow("XDG_CONFIG_HOME") << B("/x/cfg") << B("/home/u") << B("/x/cfg");
    QTest::newRow("HOME") << none << B("/home/u") << B("/home/u/.config");
    // A relative XDG_CONFIG_HOME would read settings from whatever folder the panel starts in.
    QTest::newRow("relative XDG_CONFIG_HOME ignored") << B("cfg") << B("/home/u") << B("/home/u/.config");
    QTest::newRow("dot XDG_CONFIG_HOME ignored") << B("./cfg") << B("/home/u") << B("/home/u/.config");
    QTest::newRow("no absolute home") << B("cfg") << B("home") << none;
}

void TestUnits::settingsPath()
{
    QFETCH(std::optional<QByteArray>, xdgConfigHome);
    QFETCH(std::optional<QByteArray>, home);
    QFETCH(std::optional<QByteArray>, folder);
    QCOMPARE(configFolderFor(xdgConfigHome, home), folder);
    if (folder)
        QCOMPARE(SettingsFile::pathIn(*folder), *folder + "/demopanel/demopanel.conf");
}

// The device of port 1 in a settings file's text, read as QSettings reads it; a value that is no
// device name is a problem said in the panel's words.
void TestUnits::settingsValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<QByteArray>>("device");
    QTest::addColumn<QString>("problem");
    using B = std::optional<QByteArray>;
    const B none;
    // @ByteArray(...) is how QSettings marks a QByteArray in an INI file; a plain value is a
    // string. Both forms, and @String, are accepted as a device name.
    QTest::newRow("as the panel writes it") << QByteArray("[ports]\nport1=@ByteArray(/dev/ttyUSB0)\n") << B("/dev/ttyUSB0") << "";
    QTest::newRow("CR LF and blanks") << QByteArray("[ports]\r\n  port1 = @ByteArray(/dev/ttyACM0)  \r\n") << B("/dev/ttyACM0") << "";
    QTest::newRow("escapes") << QByteArray("[ports]\nport1=@ByteArray(/tmp/\\xff\\xfe\\n\\\"\\\\)\n") << B("/tmp/\xff\xfe\n\"\\") << "";
    // Without the quotes the comma would split the value into a list and the semicolon would start
    // a comment.
    QTest::newRow("quoted, with comma") << QByteArray("[ports]\nport1=\"@ByteArray(/tmp/a,b;c)\"\n") << B("/tmp/a,b;c") << "";
    QTest::newRow("text in UTF-8") << QByteArray("[ports]\nport1=/tmp/pl\xc3\xa4tine\n") << B("/tmp/pl\xc3\xa4tine") << "";
    QTest::newRow("@String") << QByteArray("[ports]\nport1=@String(/dev/ttyS1)\n") << B("/dev/ttyS1") << "";
    // In [General] the keys have no section in front of them, and a backslash in an INI key stands
    // for the slash. So ports\port1 there is the same key as port1 in [ports].
    QTest::newRow("in [General]") << QByteArray("[General]\nports\\port1=/dev/ttyS2\n") << B("/dev/ttyS2") << "";
    // QSettings merges the sections by their names: [ports] over [General] wherever each stands.
    QTest::newRow("in [ports] and in [General]") << QByteArray("[ports]\nport1=/dev/a\n[General]\nports\\port1=/dev/b\n")
                                                 << B("/dev/a") << "";
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[ports]\nport1=/dev/ttyS4\n") << B("/dev/ttyS4") << "";
    // A backslash takes both characters of a CR LF with it: the next line is the value's.
    QTest::newRow("escaped CR LF") << QByteArray("[ports]\nport1=/dev/a\\\r\nb\n") << B("/dev/ab") << "";
    QTest::newRow("comments") << QByteArray("; mine\n[ports]\nport1=/dev/ttyS3 ; the board\n") << B("/dev/ttyS3") << "";
    // QSettings takes no section after a vertical tab: the second port1 is in [ports] still.
    QTest::newRow("vertical tab before a section") << QByteArray("[ports]\nport1=/dev/a\n\v[other]\nport1=/dev/b\n") << B("/dev/b") << "";
    QTest::newRow("the last wins") << QByteArray("[ports]\nport1=/dev/a\nport1=/dev/b\n") << B("/dev/b") << "";
    // In the rows for another port, another section, an empty file and @Invalid, nothing is
    // remembered, which is no fault: no device and no problem. The caller can then fall back to
    // its default without a message.
    QTest::newRow("another port only") << QByteArray("[ports]\nport2=/dev/ttyS1\n") << none << "";
    QTest::newRow("another section") << QByteArray("[other]\nport1=/dev/ttyS1\n") << none << "";
    QTest::newRow("empty file") << QByteArray() << none << "";
    QTest::newRow("@Invalid") << QByteArray("[ports]\nport1=@Invalid()\n") << none << "";
    QTest::newRow("garbage") << QByteArray("\x00\xff[[[=\n\"\\") << none << "";
    QTest::newRow("a value Qt cannot load") << QByteArray("[ports]\nport1=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3QX)\n") << none
                                            << "the value of ports/port1 is a value of kind @Variant, not a device name";
    QTest::newRow("a rectangle") << QByteArray("[ports]\nport1=@Rect(1 2 3 4)\n") << none
                                 << "the value of ports/port1 is a value of kind @Rect, not a device name";
    QTest::newRow("a list") << QByteArray("[ports]\nport1=/dev/a, /dev/b\n") << none << "the value of ports/port1 is a list, not a device name";
    // The raw byte FF in the file is refused, while the same byte written as \xff in the escapes
    // row is accepted. What counts is how the file spells it, not the byte in the name.
    QTest::newRow("not UTF-8") << QByteArray("[ports]\nport1=@ByteArray(/tmp/\xff)\n") << none
                               << "the value of ports/port1 is not UTF-8 text; write bytes beyond it as \\xHH in @ByteArray(...)";
    QTest::newRow("NUL") << QByteArray("[ports]\nport1=@ByteArray(/dev/a\\0b)\n") << none << "the value of ports/port1 holds a NUL byte, which no device name has";
    // One byte over the limit. LongestDevice is 4095, so the text holds 4096 letters; Linux's
    // limit of 4096 for a path counts the closing NUL.
    QTest::newRow("too long") << "[ports]\nport1=" + QByteArray(SettingsText::LongestDevice + 1, 'a') + "\n" << none
                              << "the value of ports/port1 is too long for a device name (4096 bytes, at most 4095)";
}

void TestUnits::settingsValues()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<QByteArray>, device);
    QFETCH(QString, problem);
    // Works on text in memory, so the rows need no file. Both cells are compared each time: a
    // value with a problem must not also return a device.
    const SettingsText::Device d = SettingsText::deviceIn(text, QStringLiteral("ports/port1"));
    QCOMPARE(d.device, device);
    QCOMPARE(d.problem, problem);
}

// A settings file's text written again (as it is when the panel keeps a value) reads back with
// every key and value as it was, however the value is escaped, quoted or listed.
void TestUnits::settingsWrittenReadBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("as the panel writes it") << QByteArray("[ports]\nport1=@ByteArray(/dev/ttyUSB0)\n\n[trend]\nsize=@Size(640 320)\nspan=1\n");
    QTest::newRow("a byte order mark after an escape") << QByteArray("[x]\nv=\\0\xef\xbb\xbfz\n");
    QTest::newRow("a lone surrogate") << QByteArray("[x]\nv=a\\xd800b\n");
    // The value is a NUL followed by the character 1. Written as \0 and then a plain 1, it would
    // read back as the octal escape \01, a single character, so the writer must escape the digit
    // too.
    QTest::newRow("NUL before a digit") << QByteArray("[x]\nv=\\0\\x31\n");
    // Four items: a, then " b," with its blank and comma kept by the quotes, then two empty ones,
    // one bare and one quoted. The list flag, the items and their blanks must all survive.
    QTest::newRow("a list with blanks and commas") << QByteArray("[x]\nv=a, \" b,\", , \"\"\n");
    // Keys use percent escapes where values use backslashes: %20 is a blank and %3B a semicolon.
    // [%General] is a section really named General, kept apart from [General], whose keys belong
    // to no section.
    QTest::newRow("keys to escape") << QByteArray("[a%20b]\nc%3Bd\\e=1\n[General]\ntop=2\n[%General]\nx=3\n");
    QTest::newRow("blanks, quotes, at") << QByteArray("[x]\nv=\" padded \"\nw=@not a kind\nq=say \\\"hi\\\"\n");
}

void TestUnits::settingsWrittenReadBack()
{
    QFETCH(QByteArray, text);
    const SettingsText::Entries entries = SettingsText::parse(text);
    // Without this, a parser that returned nothing would pass: the sizes would agree at zero and
    // the loop would have no entry to check.
    QVERIFY(!entries.isEmpty());
    const QByteArray written = SettingsText::write(entries);
    const SettingsText::Entries back = SettingsText::parse(written);
    QCOMPARE(back.size(), entries.size());
    for (const SettingsText::Entry &e : entries) {
        // Looked up by key, so the order of entries may change in writing. Together with the equal
        // sizes above this shows that no entry was lost, and none added.
        const std::optional<SettingsText::Value> again = SettingsText::valueIn(back, e.key);
        QVERIFY2(again && again->text == e.value.text && again->list == e.value.list && again->isList == e.value.isList,
                 qPrintable(e.key + QStringLiteral(" in ") + QString::fromUtf8(written)));
    }
    QCOMPARE(SettingsText::write(back), written); // written once, it stays as it is
}

// What the panel remembers it reads back byte for byte, and so does QSettings.
void TestUnits::rememberedChoiceReadsBack_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::newRow("plain") << QByteArray("/dev/ttyUSB0");
    // Each of these has a meaning in an INI file: the comma separates list items, the semicolon
    // starts a comment, quotes and backslash escape, and brackets mark a section.
    QTest::newRow("INI's own characters") << QByteArray("/tmp/a b,c;d=e\"f\\g[h]");
    QTest::newRow("blanks at the ends") << QByteArray(" /tmp/x ");
    // The last byte, FE, is followed by the letters 1f. Written as \xfe and then plain 1f, it
    // would read back as one longer hex escape, so the writer has to keep them apart. The C++
    // literal is split for the same reason.
    QTest::newRow("control and high bytes") << QByteArray("/tmp/\x01\n\t\x7f\xff\xfe" "1f");
    QTest::newRow("percent and at") << QByteArray("@/tmp/%U0041%41");
    // The length is given because a constructor that looks for the end would stop at the NUL: five
    // bytes of /tmp/, the NUL and the 1 make 7.
    QTest::newRow("NUL before a digit") << QByteArray("/tmp/\x00" "1", 7);
}

void TestUnits::rememberedChoiceReadsBack()
{
    QFETCH(QByteArray, device);
    QTemporaryDir config;
    const QByteArray path = SettingsFile::pathIn(QFile::encodeName(config.path()));
    {
        // In a scope of its own, so that this object is gone before the next one is made. What is
        // compared below has then come from the file and not from values kept in memory.
        SettingsFile settings(path);
        QCOMPARE(rememberPortDevice(settings, 1, device), QString());
    }
    SettingsFile again(path); // as the next run reads it
    const RememberedDevice back = rememberedPortDevice(again, 1);
    // Writing a name with a NUL succeeds above, and reading refuses it, with the file's path put
    // in front of the problem. QSettings below still has to find the same bytes, so the file
    // itself is right.
    if (device.contains('\0')) {
        QCOMPARE(back.problem, QStringLiteral("settings file %1: the value of ports/port1 holds a NUL byte, which no device name has")
                                   .arg(QFile::decodeName(path)));
    } else {
        QCOMPARE(back.problem, QString());
        QCOMPARE(back.device, std::optional<QByteArray>(device));
    }
    QCOMPARE(QSettings(QFile::decodeName(path), QSettings::IniFormat).value(QStringLiteral("ports/port1")).toByteArray(), device);
}

// Only nothing or a regular file is replaced, of this user's where only this user's may be; a
// link never, so that nothing is written through one.
void TestUnits::replaceRefusals_data()
{
    using Platform::FileKind;
    using Platform::Owners;
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("ownedByUser");
    QTest::addColumn<Owners>("owners");
    QTest::addColumn<QString>("refusal");
    // With nothing there, nobody owns it: ownedByUser is false even under ThisUser, and replacing
    // is still allowed. Existence has to be looked at before ownership.
    QTest::newRow("nothing there") << FileKind::Absent << false << Owners::ThisUser << "";
    QTest::newRow("own regular file") << FileKind::Regular << true << Owners::ThisUser << "";
    QTest::newRow("another's regular file") << FileKind::Regular << false << Owners::ThisUser << "it belongs to another user";
    QTest::newRow("another's regular file, anyone's may") << FileKind::Regular << false << Owners::Anyone << "";
    // These kinds are refused under both rules, and with ownedByUser true, so that the kind alone
    // decides. If ownership were checked first and taken as enough, these rows would fail.
    for (const Owners owners : {Owners::ThisUser, Owners::Anyone}) {
        const char *who = owners == Owners::ThisUser ? "own" : "anyone's";
        QTest::addRow("link, %s", who) << FileKind::Link << true << owners << "it is a symbolic link, which is never written through";
        QTest::addRow("FIFO, %s", who) << FileKind::Fifo << true << owners << "it is a FIFO, not a regular file";
        QTest::addRow("device, %s", who) << FileKind::Device << true << owners << "it is a device, not a regular file";
        QTest::addRow("folder, %s", who) << FileKind::Folder << true << owners << "it is a folder, not a regular file";
        QTest::addRow("socket, %s", who) << FileKind::Socket << true << owners << "it is a socket, not a regular file";
    }
}

void TestUnits::replaceRefusals()
{
    QFETCH(Platform::FileKind, kind);
    QFETCH(bool, ownedByUser);
    QFETCH(Platform::Owners, owners);
    QFETCH(QString, refusal);
    QCOMPARE(Platform::replaceRefusal(kind, ownedByUser, owners), refusal);
}

// The settings file's lock as QLockFile writes and reads it, and when one is stale: its holder is a
// process of this machine that is gone (or this very process, which holds none between saves), or
// it is older than QLockFile's 30 s; another machine's live holder keeps it until then.
void TestUnits::settingsLockStaleness_data()
{
    // The lines of the text are process id, program, host name, machine id and boot id. A lock's
    // age decides by itself only when the holder cannot be looked up on this machine.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("stale");
    // Here: process 100 of machine m1 on host h1 in boot b1; process 200 lives, 300 is gone.
    QTest::newRow("a live process here") << QByteArray("200\nprog\nh1\nm1\nb1\n") << qint64(1000) << false;
    QTest::newRow("a process here that is gone") << QByteArray("300\nprog\nh1\nm1\nb1\n") << qint64(1000) << true;
    QTest::newRow("this very process") << QByteArray("100\nprog\nh1\nm1\nb1\n") << qint64(1000) << true;
    // Process 200 lives, but the lock is from boot b0. Ids start over after a boot, so the 200 of
    // today is not the one that took the lock.
    QTest::newRow("an earlier boot") << QByteArray("200\nprog\nh1\nm1\nb0\n") << qint64(1000) << true;
    // Process 300 is gone here, which says nothing about the 300 on h2. At 1 s old the lock is
    // kept; at 31 s, in the next row, it has passed the limit.
    QTest::newRow("another host, live") << QByteArray("300\nprog\nh2\nm2\nb2\n") << qint64(1000) << false;
    QTest::newRow("another host, 31 s old") << QByteArray("300\nprog\nh2\nm2\nb2\n") << qint64(31'000) << true;
    // Where machine ids are known they decide over the host name: h9 with m1 is this machine under
    // another name, so its missing process counts. In the next row h1 with m2 is another machine,
    // and its lock is kept.
    QTest::newRow("another name, same machine id") << QByteArray("300\nprog\nh9\nm1\nb1\n") << qint64(1000) << true;
    QTest::newRow("same name, another machine id") << QByteArray("300\nprog\nh1\nm2\nb1\n") << qint64(1000) << false;
    QTest::newRow("before Qt 5.10: three lines") << QByteArray("300\nprog\nh1\n") << qint64(1000) << true;
    QTest::newRow("no host") << QByteArray("300\n") << qint64(1000) << true;
    // A lock file exists for a moment before its text is written. An empty one is therefore kept
    // while it is young, or a second process could take the lock from one that is just getting it.
    QTest::newRow("being written (empty)") << QByteArray() << qint64(1000) << false;
    QTest::newRow("empty and old") << QByteArray() << qint64(31'000) << true;
    QTest::newRow("not a process id") << QByteArray("x\nprog\nh1\n") << qint64(1000) << false;
    // 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits. It is treated like
    // text that is no process id: kept until it is old.
    QTest::newRow("beyond the range of process ids") << QByteArray("4294967296\nprog\nh1\n") << qint64(1000) << false;
    // A time 31 s ahead counts like one 31 s back. Otherwise a clock that was set back could keep
    // a dead lock for as long as the difference.
    QTest::newRow("its time in the future") << QByteArray("300\nprog\nh2\n") << qint64(-31'000) << true;
}

void TestUnits::settingsLockStaleness()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, ageMs);
    QFETCH(bool, stale);
    // The machine described in the table is made up here, and living processes are a function
    // passed in, so no row depends on real process ids. 100 is alive as well: its lock is stale
    // because it is this process's own.
    const QtLockFile::Holder here{100, "prog", "h1", "m1", "b1"};
    const auto alive = [](qint64 pid) { return pid == 100 || pid == 200; };
    QCOMPARE(QtLockFile::isStale(QtLockFile::holderIn(text), here, ageMs, Platform::FileLock::StaleMs, alive), stale);
    // Only a text with all five lines can come back unchanged; the shorter ones lack lines that
    // textOf would have to write.
    if (const std::optional<QtLockFile::Holder> holder = QtLockFile::holderIn(text); holder && text.count('\n') == 5)
        QCOMPARE(QtLockFile::textOf(*holder), text); // read as written
}

void TestUnits::lockFiles_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("fileName");
    // The lock file's name is LCK.. and the device's path below /dev, with a slash turned into an
    // underscore: pts/3 gives LCK..pts_3, a single name in one folder.
    QTest::newRow("ttyS0") << "/dev/ttyS0" << "LCK..ttyS0";
    QTest::newRow("USB") << "/dev/ttyUSB1" << "LCK..ttyUSB1";
    QTest::newRow("pseudo-terminal") << "/dev/pts/3" << "LCK..pts_3";
}

void TestUnits::lockFiles()
{
    QFETCH(QString, device);
    QFETCH(QString, fileName);
    QCOMPARE(PortLock::fileName(device), fileName);
}

// The device's own name, for its lock file, from the system's device list; and a lock file's path
// in a message, escaped as a device name is.
void TestUnits::lockFileNamesAndMessages()
{
    QCOMPARE(PortLock::deviceNameIn("MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n"), std::optional<QByteArray>("ttyUSB0"));
    // The last line needs no newline at its end to be read.
    QCOMPARE(PortLock::deviceNameIn("MAJOR=4\nMINOR=64\nDEVNAME=ttyS0"), std::optional<QByteArray>("ttyS0"));
    QCOMPARE(PortLock::deviceNameIn("MAJOR=4\nMINOR=64\n"), std::nullopt);
    // The name goes into a path, so one that climbs out with .. is refused like an empty or
    // missing one.
    QCOMPARE(PortLock::deviceNameIn("DEVNAME=../etc/x\n"), std::nullopt);
    QCOMPARE(PortLock::deviceNameIn("DEVNAME=\n"), std::nullopt);
    // The number decides, not the path used to open the device: 136:3 is /dev/pts/3 even when
    // reached as /tmp/alias. Two programs using different names thus meet at one lock file. The
    // second case, 300, needs a minor beyond eight bits.
    QCOMPARE(PortLock::lockDevice(makedev(136, 3), QStringLiteral("/tmp/alias")), QStringLiteral("/dev/pts/3"));
    QCOMPARE(PortLock::lockDevice(makedev(136, 300), QStringLiteral("/tmp/alias")), QStringLiteral("/dev/pts/300"));

    const QString shown = PortLock::displayPath(QString::fromUtf8("/tmp/a\nb\x1b[2J"));
    // A path outside /dev keeps all of its parts, each slash as an underscore, so /tmp/a starts as
    // _tmp_a. The newline and the escape byte are shown escaped because this text is for messages.
    QCOMPARE(shown, PortLock::directory() + QStringLiteral("/LCK.._tmp_a\\nb\\x1b[2J"));

    // Another node of a serial port's number (made with mknod anywhere) meets the port's own lock.
    if (QFile::exists(QStringLiteral("/sys/dev/char/4:64/uevent")))
        QCOMPARE(PortLock::lockDevice(makedev(4, 64), QStringLiteral("/tmp/my-port")), QStringLiteral("/dev/ttyS0"));
    else
        qWarning("no /sys/dev/char/4:64: a node's lock by the system's device list not checked");
}

void TestUnits::lockStaleness()
{
    // The process id is right-aligned in ten columns and closed with a newline, the usual text
    // form of such lock files: 1234 gets six blanks, 4194304 gets three.
    QCOMPARE(PortLock::content(1234), QByteArray("      1234\n"));
    QCOMPARE(PortLock::content(4194304), QByteArray("   4194304\n"));

    QCOMPARE(PortLock::holderOf("      1234\n"), std::optional<qint64>(1234));
    // Four digits are also four bytes, the size of a binary int, so the text reading has to be
    // tried first. Taken as binary, "1234" would be some other, very large number.
    QCOMPARE(PortLock::holderOf("1234"), std::optional<qint64>(1234));
    QCOMPARE(PortLock::holderOf("1234\nsomeapp\nsomehost\n"), std::optional<qint64>(1234)); // Qt's own format
    // Old Kermit and UUCP: the process id as a binary int, never read as stale while it lives.
    const qint32 binaryPid = 1234;
    // The bytes are taken from a real int, so they are in this machine's order whichever that is;
    // the reader has to use the same.
    QCOMPARE(PortLock::holderOf(QByteArray(reinterpret_cast<const char *>(&binaryPid), 4)), std::optional<qint64>(1234));
    // Zero and negative numbers name no single process, and to kill() they mean process groups.
    // They must give no holder in binary as in text.
    QCOMPARE(PortLock::holderOf(QByteArray(4, '\0')), std::nullopt);
    QCOMPARE(PortLock::holderOf(""), std::nullopt);
    QCOMPARE(PortLock::holderOf("garbage\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("         0\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("        -7\n"), std::nullopt);
    // Beyond the range of process ids: no process holds the lock, however the number would wrap.
    QCOMPARE(PortLock::holderOf("2147483647\n"), std::optional<qint64>(2147483647));
    // Cut to 32 bits, 2147483648 would turn negative, 4294967296 would become 0 and 4294967297
    // would become 1, a process that always lives, so that lock would never be stale. 2147483647
    // is the last number accepted.
    QCOMPARE(PortLock::holderOf("2147483648\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("4294967295\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("4294967296\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("4294967297\n"), std::nullopt);
    QCOMPARE(PortLock::holderOf("99999999999999999999999\n"), std::nullopt);

    const auto alive = [](qint64 pid) { return pid == 1234; };
    QVERIFY(!PortLock::isStale(1234, alive));
    QVERIFY(PortLock::isStale(4321, alive));
    // A lock naming no process counts as stale at once, with no age looked at. The settings file's
    // lock is different: there an unreadable one is kept until it is old.
    QVERIFY(PortLock::isStale(std::nullopt, alive));
}

void TestUnits::twipsRounding()
{
    // One pixel is 15 twips (1440 to the inch, at 96 pixels to the inch), so 8160 gives exactly
    // 544. The rows with 7 and 8 stand on both sides of the half, 7.5 twips, where rounding turns
    // up.
    QCOMPARE(twipsToPixels(8160), 544);
    QCOMPARE(twipsToPixels(1152), 77); // 76.8
    QCOMPARE(twipsToPixels(7), 0);     // 0.47
    QCOMPARE(twipsToPixels(8), 1);     // 0.53
    // Edges round, so controls that touch in twips touch in pixels.
    QCOMPARE(twipsRect(120, 120, 5412, 252), QRect(8, 8, 361, 17));
    // QRect::bottom() is the last row inside, top plus height less 1, so 1 is added to get the
    // edge. 252 twips are 16.8 pixels and round to 17, where a control starting at 252 begins.
    QCOMPARE(twipsRect(6840, 0, 1212, 252).bottom() + 1, twipsToPixels(252));
}

// The README's usage lines are --help's: a new option shows in both.
void TestUnits::readmeUsageIsTheHelps()
{
    // QFINDTESTDATA finds the file relative to this source file, so the test runs from any build
    // folder as long as the source tree is there.
    QFile readme(QFINDTESTDATA("../README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The usage lines are the first paragraph of the help; the text after the first empty line is
    // not compared.
    QStringList help = usageText().section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
    // Cuts what stands before the program's name, such as a heading or indentation, because the
    // README sets the lines out in its own way.
    for (QString &line : help)
        line = line.mid(line.indexOf(QLatin1String("demopanel")));
    // Four blanks in front are a Markdown code block. With the newline on both sides the whole
    // line has to match, so an option missing at the end of the README's line is noticed. The
    // comparison goes one way: extra lines in the README pass.
    for (const QString &line : help)
        QVERIFY2(text.contains(QStringLiteral("\n    ") + line + QLatin1Char('\n')), qPrintable(line));
}

// Makes a main() without an application object, so code tested here must work without
// QCoreApplication. The moc output is included after it because a Q_OBJECT class in a .cpp file
// has no header from which to build it.
QTEST_APPLESS_MAIN(TestUnits)
#include "tst_units.moc"
