// demopanel: the control panel of the demo board on serial port 1.
#include "CommandLine.h"
#include "DemoBoard.h"
#include "DisplayStart.h"
#include "ErrorReport.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "Platform.h"
#include "ProcessEnd.h"
#include "QtBackends.h"
#include "Recording.h"
#include "StopSignals.h"
#include "Trend.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: a standard stream that is closed gets /dev/null, so that
    // none of the panel's own (the signal socket first) lands there and is written as one.
    if (const QString why = Platform::fillClosedStandardStreams(); !why.isEmpty()) {
        std::fprintf(stderr, "demopanel: error: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    // Before anything that can wait: a stop signal always ends the panel cleanly.
    StopSignals::install();

    // The command line first: --help, --version and a mistyped argument touch no port and need
    // no display.
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    const CommandLine commandLine = parseCommandLine(args);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("demopanel %s\n", DEMOPANEL_VERSION);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "demopanel: %s\n", commandLine.error.toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    std::optional<QByteArray> port = commandLine.port; // port 1's device, when the run is given one
    if (commandLine.demo)
        DisplayStart::dropRuntimeDirWarning(); // a demo outside a desktop session needs no runtime folder
    // The recording's file is made before any port is touched; one that exists is refused.
    QString recordRefusal;
    const int recordFd = commandLine.record ? Recording::createFile(*commandLine.record, recordRefusal) : -1;
    if (commandLine.record && recordFd < 0) {
        std::fprintf(stderr, "demopanel: %s\n", recordRefusal.toLocal8Bit().constData());
        return 2;
    }

    chooseQtBackends();
    // With no display, one line and status 1 instead of the toolkit's abort.
    DisplayStart::watch(QStringLiteral("the window"), [](const DisplayStart::Why &why) {
        std::fprintf(stderr, "demopanel: error: %s%s\n", why.text.toLocal8Bit().constData(),
                     why.displayNotSet ? "; run the panel in a desktop session" : "");
    }, false);
    QApplication app(argc, argv);
    DisplayStart::end();

    // The demo's board comes up once the display is known to work, so that a missing display is
    // one line from the panel rather than one from each program.
    if (commandLine.demo) {
        const DemoBoard board = startDemoBoard();
        if (!board.error.isEmpty())
            ErrorReport::report(board.error); // from the menu, the box is all the user sees
        port = board.port;
    }
    QApplication::setApplicationName(QStringLiteral("demopanel"));
    QApplication::setApplicationVersion(QStringLiteral(DEMOPANEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("demopanel"));

    // The window and its controls, in their initial states; Load opens the port before the window
    // is shown, and a failure there ends the program with the error report, as does a resource
    // the window cannot get (its timers are descriptors of the kernel's).
    QPointer<MainFrm> window;
    ErrorReport::guard([&window] { window = new MainFrm; });
    window->setAttribute(Qt::WA_DeleteOnClose);

    // A stop signal ends the panel as closing its window does: Unload closes the port, which
    // gives the line its settings back and frees it. The status is 128 plus the signal's number,
    // what a shell reports for a program that a signal ended, so a script sees it was stopped.
    auto *stop = new StopSignals(&app);
    QObject::connect(stop, &StopSignals::received, &app, [&window](int signalNumber) {
        if (ErrorReport::begun())
            endProcessClosingPorts(128 + signalNumber); // the report's box is up; the port may be open
        if (window) {
            window->events()->end(StopSignals::reason(signalNumber));
            window->close();
        }
        QCoreApplication::exit(128 + signalNumber);
    });

    Recording *recording = recordFd < 0 ? nullptr : new Recording(recordFd, *commandLine.record, &app);
    if (recording)
        recording->follow(window->events());

    // The trend keeps the history from the first frame on; Ctrl+T or --trend shows it.
    auto *trend = new Trend(window, window->events());
    if (commandLine.demo)
        trend->keepClearOfTheBoard();
    window->load(port);
    if (recording)
        recording->start(window->port().device, QStringLiteral(DEMOPANEL_VERSION));
    window->showCentred();
    if (commandLine.trend)
        trend->open();
    return app.exec();
}
