#pragma once

#include <QIcon>

// The program's icon: the demo board panel, drawn at 32 x 32 and 16 x 16 pixels.
QIcon appIcon();
