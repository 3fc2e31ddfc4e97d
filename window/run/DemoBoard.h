#pragma once

#include <QByteArray>
#include <QString>

// The virtual board of --demo: demoboard, started with its window beside the panel's, on a
// pseudo-terminal pair of its own. It ends when the panel's process ends, however that ends (the
// kernel sends it SIGTERM then, on which it closes its window and removes what it made).
struct DemoBoard
{
    QByteArray port; // the device the board prints: the panel's port 1
    QString error;   // why the board could not be started; empty when it was
};

// Starts the board from beside this program (the build folder, /usr/bin), else from PATH, and
// waits at most timeoutMs for it to print its device.
DemoBoard startDemoBoard(int timeoutMs = 10000);
