// demopanel: the control panel of the demo board on serial port 1.
#include "CommandLine.h"
#include "DemoBoard.h"
#include "DisplayStart.h"
#include "ErrorBox.h"
#include "ErrorReport.h"
#include "PanelRun.h"
#include "Recording.h"
#include "StopSignals.h"
#include "Platform.h"
#include "QtBackends.h"
#include "StandardStreams.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// What the panel says before its window exists goes to standard output or error; where those reach
// no one (a Windows program started from the Explorer or a shortcut), a box says it too, in the
// same words.
void showWhereUnseen(int &argc, char **argv, const QString &text, bool error)
{
    if (Platform::standardErrorIsSeen())
        return;
    QApplication app(argc, argv);
    if (error) {
        ErrorBox(text).run();
    } else {
        QMessageBox box(QMessageBox::Information, QStringLiteral("demopanel"), text);
        box.exec();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: a standard stream that is closed gets the null device, so
    // that none of the panel's own (the signal socket first) lands there and is written as one.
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
        showWhereUnseen(argc, argv, usageText(), false);
        return 0;
    case CommandLine::Action::Version:
        std::printf("demopanel %s\n", DEMOPANEL_VERSION);
        showWhereUnseen(argc, argv, QStringLiteral("demopanel %1").arg(QStringLiteral(DEMOPANEL_VERSION)), false);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "demopanel: %s\n", commandLine.error.toLocal8Bit().constData());
        showWhereUnseen(argc, argv, commandLine.error, true);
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
        showWhereUnseen(argc, argv, recordRefusal, true);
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

    // The run: the window and its controls in their initial states, the trend, the recording, the
    // stop signals. Load opens the port before the window is shown, and a failure there ends the
    // program with the error report.
    PanelRun::Options options;
    options.port = port;
    options.recordFd = recordFd;
    options.recordName = commandLine.record.value_or(QByteArray());
    options.besideDemoBoard = commandLine.demo;
    options.stopOnSignals = true;
    PanelRun run(options);
    run.load();
    run.show(commandLine.trend);
    return app.exec();
}
