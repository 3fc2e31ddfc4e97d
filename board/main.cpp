// demoboard: a virtual demo board on a pseudo-terminal pair, for trying and testing the panel
// without hardware.
#include "Board.h"
#include "BoardOptions.h"
#include "BoardWindow.h"
#include "DisplayStart.h"
#include "Platform.h"
#include "StandardStreams.h"
#include "StopSignals.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>

namespace {

// The board's lines on standard output: its device, and the state lines of headless mode. The
// output is never waited for and its end never ends the board: a line it cannot take is lost, and
// the first of a run of lost lines is said on standard error.
class LineOutput
{
public:
    void print(const QString &line)
    {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        const int err = Platform::writeStandardOutput(bytes.constData(), std::size_t(bytes.size()));
        if (err == EAGAIN && !failing_)
            std::fputs("demoboard: standard output is full (its reader reads nothing); lines are dropped until it takes them\n", stderr);
        else if (err != 0 && !failing_)
            std::fprintf(stderr, "demoboard: cannot write to standard output: %s; the board goes on without it\n",
                         qPrintable(Platform::errorText(err)));
        failing_ = err != 0;
    }

private:
    bool failing_ = false;
};

// The state line of headless mode: LED bits from LED7 down to LED1; "no frames" at the end while
// no good frame has come for half a second and the outputs are dark.
QString stateLine(const Board &b)
{
    const FrameReader::Frame f = b.lastFrame();
    QString leds;
    for (int i = 6; i >= 0; --i)
        leds += (f.leds & (1 << i)) ? QLatin1Char('1') : QLatin1Char('0');
    return QStringLiteral("leds=%1 level1=%2 level2=%3 fps=%4 malformed=%5 an0=%6")
        .arg(leds)
        .arg(f.level1)
        .arg(f.level2)
        .arg(b.framesPerSecond(), 0, 'f', 1)
        .arg(b.malformedFrames())
        .arg(b.reading() ? QString::number(*b.reading()) : QStringLiteral("-"))
        .append(b.receiving() ? QString() : QStringLiteral(" no frames"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything: a closed standard stream gets the null device, so that the pseudo-terminal
    // cannot take its place; SIGPIPE is ignored, so that an output whose reader has gone fails a
    // write instead of ending the board without removing its link; a stop signal ends it cleanly.
    if (const QString why = Platform::fillClosedStandardStreams(); !why.isEmpty()) {
        std::fprintf(stderr, "demoboard: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    StopSignals::install();

    // The command line first: --help, --version and a mistyped option need no display.
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    const BoardOptions options = parseBoardOptions(args);
    switch (options.action) {
    case BoardOptions::Action::Help:
        std::fputs(boardUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case BoardOptions::Action::Version:
        std::printf("demoboard %s\n", DEMOPANEL_VERSION);
        return 0;
    case BoardOptions::Action::Refuse:
        std::fprintf(stderr, "demoboard: %s\n", options.error.toLocal8Bit().constData());
        return 2;
    case BoardOptions::Action::Run:
        break;
    }

    // Headless needs no display: the offscreen platform, chosen before Qt looks for one. With a
    // window, a missing display is one line and status 1, not the toolkit's abort.
    if (options.headless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // With no display, one line and status 1 instead of the toolkit's abort; the board keeps
    // nothing in the runtime folder.
    DisplayStart::dropRuntimeDirWarning();
    DisplayStart::watch(QStringLiteral("the board's window"), [](const DisplayStart::Why &why) {
        std::fprintf(stderr, "demoboard: %s; run it in a desktop session, or with --headless\n", why.text.toLocal8Bit().constData());
    }, true);
    QApplication app(argc, argv);
    DisplayStart::end();
    QApplication::setApplicationName(QStringLiteral("demoboard"));

    // From here on SIGINT, SIGTERM and SIGHUP end the board through the event loop, as a closed
    // window does, so that its link is removed: also one that comes while the link is made.
    auto *stop = new StopSignals(&app);
    QObject::connect(stop, &StopSignals::received, &app, &QCoreApplication::quit);

    Board board;
    board.setRate(options.rate);
    const QString error = board.start(options.link);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "demoboard: %s\n", qPrintable(error));
        return 1;
    }
    LineOutput output;
    output.print(board.slavePath());

    std::unique_ptr<BoardWindow> window;
    QTimer stateTimer;
    std::unique_ptr<StandardInput> input;
    QByteArray pendingInput;
    if (options.headless) {
        QObject::connect(&stateTimer, &QTimer::timeout, &board, [&board, &output] { output.print(stateLine(board)); });
        stateTimer.start(1000);
        input = std::make_unique<StandardInput>();
        // At its end the last reading keeps going.
        QObject::connect(input.get(), &StandardInput::ended, &board, [](const QString &why) {
            if (!why.isEmpty())
                std::fprintf(stderr, "demoboard: cannot read standard input: %s; the last reading keeps going\n", qPrintable(why));
        });
        QObject::connect(input.get(), &StandardInput::received, &board, [&](const QByteArray &bytes) {
            pendingInput.append(bytes);
            qsizetype end;
            while ((end = pendingInput.indexOf('\n')) >= 0) {
                const QByteArray line = pendingInput.first(end).trimmed();
                pendingInput.remove(0, end + 1);
                bool ok = false;
                const int value = line.toInt(&ok);
                if (ok && value >= 0 && value <= 255)
                    board.setReading(value);
                else if (!line.isEmpty())
                    std::fprintf(stderr, "demoboard: not a reading (0 to 255): %s\n", line.constData());
            }
            if (pendingInput.size() > 1024)
                pendingInput.clear(); // a line that never ends is no reading
        });
    } else {
        window = std::make_unique<BoardWindow>(&board);
        window->showBesidePanel();
    }
    return app.exec();
}
