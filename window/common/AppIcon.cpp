/*
 * Builds the icon from XPM images compiled into the program.
 */
#include "AppIcon.h"

#include <QPixmap>

#include "demopanel-16.xpm"
#include "demopanel-32.xpm"

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap(demopanel_32_xpm));
    icon.addPixmap(QPixmap(demopanel_16_xpm));
    return icon;
}
