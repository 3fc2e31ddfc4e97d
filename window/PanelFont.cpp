/*
 * Builds the panel's font; the family is looked up once, at the first call, which needs the
 * application object to exist.
 */
#include "PanelFont.h"

#include <QFontDatabase>

QFont panelFont(int pointSize, bool bold)
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                                      ? QStringLiteral("MS Sans Serif")
                                      : QStringLiteral("Liberation Sans");
    QFont font(family, pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
