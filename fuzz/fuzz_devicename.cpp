// A device name as bytes -> the one-line form that messages show. The form must be one line with
// no control character and nothing invisible, and it must keep every byte's identity: reading its escapes back gives
// the very bytes of the name, so two different names never show the same.
#include "FuzzCheck.h"
#include "PortName.h"

#include <optional>

namespace {

int hexDigit(char32_t c)
{
    return c >= '0' && c <= '9' ? int(c - '0') : c >= 'a' && c <= 'f' ? int(c - 'a' + 10) : -1;
}

// The bytes a shown name stands for: \n \r \t \\ and \xHH escapes, everything else as UTF-8.
std::optional<QByteArray> bytesOf(const QString &shownName)
{
    const QList<uint> text = shownName.toUcs4();
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            const char32_t c = text[i];
            bytes += QString::fromUcs4(&c, 1).toUtf8();
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray name(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shownName = displayDeviceName(name);
    FUZZ_CHECK(isOneLine(shownName), shownName);
    for (char32_t c : shownName.toUcs4())
        FUZZ_CHECK(QChar::category(c) != QChar::Other_Format, shownName); // nothing invisible
    const std::optional<QByteArray> back = bytesOf(shownName);
    FUZZ_CHECK(back.has_value(), shownName);
    FUZZ_CHECK(*back == name, QStringLiteral("%1 shows as %2, which reads back as %3").arg(shown(name), shownName, shown(*back)));
    return 0;
}
