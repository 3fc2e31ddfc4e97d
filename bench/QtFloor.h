// What the Qt reference programs (qt_floor, least_panel) do alike before their window: Qt's
// backends as the panel picks them, and the line opened as the floors open it.
#pragma once

#include "FloorLine.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Qt's own event dispatcher, the cheaper per wake-up, and no shared memory with an X server: the
// panel's own choices. Before the QApplication is made.
inline void chooseFloorBackends()
{
    qputenv("QT_NO_GLIB", "1");
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

// The device opened raw at 9600 8N1 (floor_open_line); -1 after a line that names the program, the
// device and the reason.
inline int openFloorLine(const char *program, const char *device)
{
    const int fd = floor_open_line(device);
    if (fd < 0)
        std::fprintf(stderr, "%s: cannot open %s: %s\n", program, device, std::strerror(errno));
    return fd;
}
