// demopanel: the control panel of the demo board on serial port 1.
#include "EventLoop.h"
#include "MainFrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    chooseEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("demopanel"));
    QApplication::setDesktopFileName(QStringLiteral("demopanel"));

    // The window and its controls, in their initial states; Load opens the port before the window
    // is shown, and a failure there ends the program with the error report.
    auto *window = new MainFrm;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->load();
    window->showCentred();
    return app.exec();
}
