// demoboard: a virtual demo board on a pseudo-terminal pair, for trying and testing the panel
// without hardware.
#include "Board.h"
#include "BoardOptions.h"
#include "BoardWindow.h"
#include "DisplayStart.h"
#include "StopSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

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

    Board board;
    board.setRate(options.rate);
    const QString error = board.start(options.link);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "demoboard: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(board.slavePath()));
    std::fflush(stdout);

    // End cleanly on SIGINT, SIGTERM and SIGHUP, so the link is removed.
    StopSignals::install();
    auto *stop = new StopSignals(&app);
    QObject::connect(stop, &StopSignals::received, &app, &QCoreApplication::quit);

    std::unique_ptr<BoardWindow> window;
    QTimer stateTimer;
    std::unique_ptr<QSocketNotifier> input;
    QByteArray pendingInput;
    if (options.headless) {
        QObject::connect(&stateTimer, &QTimer::timeout, &board, [&board] {
            std::printf("%s\n", qPrintable(stateLine(board)));
            std::fflush(stdout);
        });
        stateTimer.start(1000);
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &board, [&] {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                input->setEnabled(false); // end of input: the last reading keeps going
                return;
            }
            pendingInput.append(buf, n);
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
