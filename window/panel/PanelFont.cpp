/*
 * Picks an installed family for the panel and shrinks a font until its captions fit.
 */
#include "PanelFont.h"

#include <QFontDatabase>
#include <QFontMetrics>

QString panelFamily(const QStringList &installed)
{
    for (const char *family : {"MS Sans Serif", "Liberation Sans"}) {
        if (installed.contains(QLatin1String(family)))
            return QLatin1String(family);
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont panelFont(int pointSize, bool bold)
{
    // Looked up on the first call only; later calls reuse the family.
    static const QString family = panelFamily(QFontDatabase::families());
    QFont font(family, pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont fitCaptions(const QFont &font, const QList<Caption> &captions)
{
    QFont fitted = font;
    // From 8 points this tries 8, 7.5, 7, 6.5 and 6. If none fits, the 6-point font is returned; a
    // font starting below 6 comes back unchanged.
    for (qreal size = font.pointSizeF(); size >= 6; size -= 0.5) {
        fitted.setPointSizeF(size);
        const QFontMetrics metrics(fitted);
        if (std::all_of(captions.begin(), captions.end(),
                        [&](const Caption &c) { return metrics.horizontalAdvance(c.text) <= c.room; }))
            return fitted;
    }
    return fitted;
}
