#include "DeviceName.h"

#include <QStringDecoder>

namespace {

QString escapedByte(uchar c)
{
    switch (c) {
    case '\n': return QStringLiteral("\\n");
    case '\r': return QStringLiteral("\\r");
    case '\t': return QStringLiteral("\\t");
    case '\\': return QStringLiteral("\\\\");
    default: return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
}

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is not one.
qsizetype utf8SequenceLength(QByteArrayView s)
{
    const uchar c = uchar(s[0]);
    const qsizetype n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > s.size())
        return 0;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(s.first(n));
    return decoder.hasError() ? 0 : n;
}

// Characters that would split a message or hide part of a name: C1 controls (U+0080 to U+009F),
// which move a terminal's cursor as surely as C0 ones, the line and paragraph separators, which
// break a line in Qt's labels, and the invisible format characters (zero-width space, byte order
// mark, the marks that reverse the direction of what follows).
bool hiddenOrBreaking(const QString &decoded)
{
    const char32_t c = decoded.size() == 2 ? QChar::surrogateToUcs4(decoded[0], decoded[1]) : decoded[0].unicode();
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

} // namespace

QString displayDeviceName(const QByteArray &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        const uchar c = uchar(name[i]);
        const qsizetype n = utf8SequenceLength(QByteArrayView(name).sliced(i));
        if (n == 0 || c < 0x20 || c == 0x7F || (c == '\\' && !Platform::backslashSeparatesFolders())) {
            out += escapedByte(c);
            ++i;
            continue;
        }
        // A byte order mark is a character like any other here, not dropped as the start of a text.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = decoder(QByteArrayView(name).sliced(i, n));
        if (hiddenOrBreaking(decoded)) {
            for (qsizetype k = 0; k < n; ++k)
                out += escapedByte(uchar(name[i + k]));
        } else {
            out += decoded;
        }
        i += n;
    }
    return out;
}
