// demopanel: the control panel of the demo board on serial port 1.
#include "ErrorReport.h"
#include "EventLoop.h"
#include "MainFrm.h"
#include "ProcessEnd.h"
#include "StopSignals.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char *argv[])
{
    chooseEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("demopanel"));
    QApplication::setDesktopFileName(QStringLiteral("demopanel"));

    // The window and its controls, in their initial states; Load opens the port before the window
    // is shown, and a failure there ends the program with the error report.
    QPointer<MainFrm> window = new MainFrm;
    window->setAttribute(Qt::WA_DeleteOnClose);

    // A stop signal ends the panel as closing its window does: Unload closes the port, which
    // gives the line its settings back and frees it. The status is 128 plus the signal's number,
    // what a shell reports for a program that a signal ended, so a script sees it was stopped.
    auto *stop = new StopSignals(&app);
    QObject::connect(stop, &StopSignals::received, &app, [&window](int signalNumber) {
        if (ErrorReport::begun())
            endProcess(128 + signalNumber); // the report's box is up; the port is not open
        if (window)
            window->close();
        QCoreApplication::exit(128 + signalNumber);
    });

    window->load();
    window->showCentred();
    return app.exec();
}
