// Line settings text ("9600,N,8,1" and everything else) -> the settings or a refusal. A refusal
// gives its reason in one line; settings are taken only from their own text (speed, parity letter
// in either case, data bits, stop bits, nothing around them), and that text reads back the same.
#include "FuzzCheck.h"
#include "LineSettings.h"

namespace {

QString textOf(const LineSettings &s, QChar parity)
{
    const char *stop = s.stopBits == LineSettings::StopBits::One ? "1" : s.stopBits == LineSettings::StopBits::Two ? "2" : "1.5";
    return QStringLiteral("%1,%2,%3,%4").arg(s.baud).arg(parity).arg(s.dataBits).arg(QLatin1String(stop));
}

QChar parityLetter(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None: return QLatin1Char('N');
    case LineSettings::Parity::Even: return QLatin1Char('E');
    case LineSettings::Parity::Odd: return QLatin1Char('O');
    case LineSettings::Parity::Mark: return QLatin1Char('M');
    case LineSettings::Parity::Space: return QLatin1Char('S');
    }
    return QChar();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why;
    const std::optional<LineSettings> s = parseLineSettings(text, &why);
    if (!s) {
        FUZZ_CHECK(!why.isEmpty() && isOneLine(why), why);
        return 0;
    }
    const QChar upper = parityLetter(s->parity);
    const bool given = text == textOf(*s, upper) || text == textOf(*s, upper.toLower());
    FUZZ_CHECK(given, QStringLiteral("\"%1\" taken as %2").arg(text, textOf(*s, upper)));
    FUZZ_CHECK(parseLineSettings(textOf(*s, upper), nullptr) == s, text);
    return 0;
}
