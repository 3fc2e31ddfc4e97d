#pragma once

#include <QFont>

// "MS Sans Serif" where it is installed; else Liberation Sans (Debian's fonts-liberation), the
// metric match of Arial, which is what Windows itself draws for "MS Sans Serif" at sizes it has no
// bitmap for.
QFont panelFont(int pointSize, bool bold = false);
