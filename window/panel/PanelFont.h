#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

// The family of the panel's fonts among the installed ones: "MS Sans Serif", else Liberation Sans
// (Debian's fonts-liberation), the metric match of Arial, which is what Windows itself draws for
// "MS Sans Serif" at sizes it has no bitmap for; else the system's own sans serif.
QString panelFamily(const QStringList &installed);

// The panel's font at a size, in the family above.
QFont panelFont(int pointSize, bool bold = false);

// A caption and the room it has on its control.
struct Caption
{
    QString text;
    int room = 0; // pixels
};

// The font itself when every caption fits its room; else the same family at the largest size, in
// half points down to 6, at which every one fits. A fallback family is often wider than the one
// the layout was drawn for, and a clipped caption hides what a control does.
QFont fitCaptions(const QFont &font, const QList<Caption> &captions);
