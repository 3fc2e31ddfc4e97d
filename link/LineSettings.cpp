/*
 * Turns a text such as "9600,n,8,1" into a LineSettings, or into a reason for refusing it. The
 * fields are checked from left to right, and the first one not accepted ends the parse through
 * refuse, so a reason names one fault only. The data bits come before the stop bits because they
 * decide which stop bits are allowed.
 */
#include "LineSettings.h"

#include "PortName.h"

#include <QStringList>
#include <algorithm>

namespace {

std::optional<LineSettings> refuse(QString *why, const QString &reason)
{
    // A caller that needs no reason may pass null.
    if (why)
        *why = reason;
    return std::nullopt;
}

// A field as a refusal quotes it: one line, whatever the text holds.
QString quoted(const QString &field)
{
    return QLatin1Char('"') + displayDeviceName(field.toUtf8()) + QLatin1Char('"');
}

} // namespace

std::optional<LineSettings> parseLineSettings(const QString &text, QString *why)
{
    // Empty fields are kept: "9600,,8,1" still splits into four and is refused for its parity.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return refuse(why, QStringLiteral("expected speed,parity,data bits,stop bits"));

    LineSettings s;
    bool ok = false;
    s.baud = fields[0].toInt(&ok);
    // The digits alone: no sign, blank or leading zero, which the number conversion would pass.
    if (!ok || fields[0] != QString::number(s.baud)
        || std::find(LineSettings::StandardSpeeds.begin(), LineSettings::StandardSpeeds.end(), s.baud)
               == LineSettings::StandardSpeeds.end())
        return refuse(why, QStringLiteral("unsupported speed %1").arg(quoted(fields[0])));

    // Only the comparison uses upper case; a refusal quotes the field as it was typed.
    const QString parity = fields[1].toUpper();
    if (parity == QLatin1String("N"))
        s.parity = LineSettings::Parity::None;
    else if (parity == QLatin1String("E"))
        s.parity = LineSettings::Parity::Even;
    else if (parity == QLatin1String("O"))
        s.parity = LineSettings::Parity::Odd;
    else if (parity == QLatin1String("M"))
        s.parity = LineSettings::Parity::Mark;
    else if (parity == QLatin1String("S"))
        s.parity = LineSettings::Parity::Space;
    else
        return refuse(why, QStringLiteral("unknown parity %1 (N, E, O, M or S)").arg(quoted(fields[1])));

    // The size is tested first, so an empty field is never indexed.
    if (fields[2].size() != 1 || fields[2][0] < QLatin1Char('5') || fields[2][0] > QLatin1Char('8'))
        return refuse(why, QStringLiteral("unsupported data bits %1 (5 to 8)").arg(quoted(fields[2])));
    s.dataBits = fields[2][0].unicode() - '0';

    // Compared as text, so "1.0" is refused; "2" needs 6 to 8 data bits.
    if (fields[3] == QLatin1String("1"))
        s.stopBits = LineSettings::StopBits::One;
    else if (fields[3] == QLatin1String("1.5") && s.dataBits == 5)
        s.stopBits = LineSettings::StopBits::OneAndHalf;
    else if (fields[3] == QLatin1String("2") && s.dataBits > 5)
        s.stopBits = LineSettings::StopBits::Two;
    else
        return refuse(why, QStringLiteral("unsupported stop bits %1 with %2 data bits")
                               .arg(quoted(fields[3]))
                               .arg(s.dataBits));
    return s;
}
