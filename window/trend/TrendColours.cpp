/*
 * Derives the plot's colours from a palette: the curves take one of two fixed shades by the
 * background's lightness, the lines and fills a blend of background and text.
 */
#include "TrendColours.h"

namespace {

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Linear in each channel: t = 0 gives a and t = 1 gives b, so 0.14 between white and black is
    // a grey of 0.86.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

TrendColours TrendColours::of(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const bool dark = base.lightnessF() < 0.5;
    TrendColours c;
    c.an0 = dark ? QColor(0x64, 0xb5, 0xf6) : QColor(0x15, 0x65, 0xc0);
    c.level1 = dark ? QColor(0xff, 0xb7, 0x4d) : QColor(0xe6, 0x51, 0x00);
    c.level2 = dark ? QColor(0x81, 0xc7, 0x84) : QColor(0x2e, 0x7d, 0x32);
    c.ledOn = dark ? QColor(0xef, 0x53, 0x50) : QColor(0xd3, 0x2f, 0x2f);
    c.ledOff = mix(base, text, 0.07);
    c.grid = mix(base, text, 0.14);
    c.frame = mix(base, text, 0.4);
    c.cursor = text;
    c.text = palette.color(QPalette::WindowText);
    return c;
}
