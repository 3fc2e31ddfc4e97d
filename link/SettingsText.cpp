#include "SettingsText.h"

#include "DeviceName.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

namespace SettingsText {

namespace {

// The blanks QSettings skips before a line: not '\f' or '\v', which start a line of their own.
bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isIniSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

struct IniLine
{
    QByteArrayView text;
    qsizetype equals = -1; // where the first '=' outside quotes is, from the start of text
};

// The next logical line from pos on, as QSettings splits a file: it ends at a line break outside
// quotes, a backslash takes the next character with it (a line break too, both of a CR LF pair),
// ';' first on a line makes the line a comment, and ';' after something ends the line outside
// quotes. False at the end of the data.
bool nextLine(QByteArrayView data, qsizetype &pos, IniLine &line)
{
    const qsizetype n = data.size();
    bool inQuotes = false;
    qsizetype equals = -1;
    qsizetype start = pos;
    while (start < n && isIniSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < n) {
        const char c = data[i++];
        if (!isIniSpecial(c))
            continue;
        if (c == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                const char escaped = data[i++];
                if (i < n && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' first on the line: a comment to its end
            while (i < n && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < n && isIniSpace(data[i]))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.text = data.sliced(start, i - start);
    line.equals = equals < 0 ? -1 : equals - start;
    return !line.text.isEmpty();
}

// A key or section name as QSettings writes it: %XX and %UXXXX stand for characters, and '\' for
// the '/' between the parts of a key.
QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString out;
    out.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == decoded.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        const bool wide = decoded[i + 1] == QLatin1Char('U');
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits <= decoded.size() ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

void escapeKey(const QString &key, QByteArray &out)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xff) {
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalDigit(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// A value as QSettings reads it: quotes group, backslash escapes (C's, \xHH... and octal), a comma
// outside quotes makes a list, blanks around an unquoted text are dropped.
Value unescapedValue(QByteArrayView raw)
{
    static constexpr char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                        {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Value v;
    QStringDecoder utf8Check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8Check.decode(raw);
    v.utf8 = !utf8Check.hasError();

    QString &text = v.text;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const qsizetype n = raw.size();
    qsizetype i = 0;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype keep = 0; // the text up to here stays when trailing blanks are dropped
    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        keep = text.size();
    };
    const auto chopBlanks = [&] {
        while (text.size() > keep && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
            text.chop(1);
    };
    // An escape that ends the value leaves its blanks: QSettings stops there.
    bool cutShort = false;
    // \x and octal escapes: as many digits as follow, into one UTF-16 unit.
    const auto numberEscape = [&](char16_t value, int base, int (*digit)(char)) {
        while (i < n && digit(raw[i]) >= 0)
            value = char16_t(value * base + digit(raw[i++]));
        text += QChar(value);
        if (i >= n)
            cutShort = true;
        keep = text.size();
    };

    skipBlanks();
    while (i < n && !cutShort) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= n) {
                cutShort = true;
                break;
            }
            const char e = raw[i++];
            bool coded = false;
            for (const auto &code : codes) {
                if (e == code[0]) {
                    text += QLatin1Char(code[1]);
                    coded = true;
                    break;
                }
            }
            if (coded) {
                keep = text.size();
            } else if (e == 'x' && i >= n) {
                cutShort = true;
            } else if (e == 'x' && hexDigit(raw[i]) >= 0) {
                numberEscape(0, 16, hexDigit);
            } else if (octalDigit(e) >= 0) {
                numberEscape(char16_t(octalDigit(e)), 8, octalDigit);
            } else {
                if ((e == '\n' || e == '\r') && i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e)
                    ++i;
                keep = text.size(); // any other escaped character is dropped
            }
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            v.isList = true;
            v.list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
                ++j;
            text += fromUtf8(raw.sliced(i, j - i));
            i = j;
        }
    }
    if (!cutShort && !quoted)
        chopBlanks();
    if (v.isList) {
        v.list.append(text);
        text.clear();
    }
    return v;
}

bool isHexChar(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A text as QSettings writes it: C escapes for control characters, quotes and backslashes; quotes
// around it when it holds ';', ',' or '=' or has a blank at either end; UTF-8 beyond ASCII, but
// \x escapes in the byte-array form, and for a lone surrogate (UTF-8 cannot carry it) and U+FEFF
// (read as a byte order mark where it starts a piece of text between escapes).
void escapeText(const QString &text, QByteArray &out)
{
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                        || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    const auto hexEscape = [&](char16_t c) {
        out += "\\x" + QByteArray::number(c, 16);
        escapeNextIfHex = true;
    };
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfHex && isHexChar(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1f || (c >= 0x7f && !utf8)) {
                hexEscape(c);
            } else if (!utf8 || c < 0x80) {
                out += char(c);
            } else if (QChar::isHighSurrogate(c) && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
                out += QStringView(text).sliced(k, 2).toUtf8();
                ++k;
            } else if (QChar::isSurrogate(c) || c == 0xfeff) {
                hexEscape(c); // a reader's decoder would drop a byte order mark that starts its text
            } else {
                out += QStringView(text).sliced(k, 1).toUtf8();
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void escapeValue(const Value &value, QByteArray &out)
{
    if (!value.isList) {
        escapeText(value.text, out);
        return;
    }
    if (value.list.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype k = 0; k < value.list.size(); ++k) {
        if (k > 0)
            out += ", ";
        escapeText(value.list[k], out);
    }
}

QString sectionOf(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.first(slash);
}

} // namespace

Entries parse(QByteArrayView text)
{
    struct Found
    {
        QString section; // with its '/'; empty for [General]
    };
    Entries entries;
    QList<Found> found; // beside each entry
    QHash<QString, qsizetype> index;
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    QString section;
    qsizetype pos = 0;
    IniLine line;
    while (nextLine(text, pos, line)) {
        if (line.text.startsWith('[')) {
            qsizetype close = line.text.indexOf(']');
            if (close < 0)
                close = line.text.size();
            const QByteArrayView name = line.text.first(close).sliced(1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
            else
                section = unescapedKey(name) + QLatin1Char('/');
            continue;
        }
        if (line.equals < 0)
            continue;
        const QString key = section + unescapedKey(line.text.first(line.equals).trimmed());
        const Value value = unescapedValue(line.text.sliced(line.equals + 1));
        const qsizetype at = index.value(key, -1);
        if (at < 0) {
            index.insert(key, entries.size());
            entries.append({key, value});
            found.append({section});
        } else if (section >= found[at].section) {
            // QSettings merges the sections in the order of their names, and [General] comes first.
            entries[at].value = value;
            found[at].section = section;
        }
    }
    return entries;
}

QByteArray write(const Entries &entries)
{
    QStringList sections; // in the order of their first keys
    QHash<QString, QList<qsizetype>> keysOf;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const QString section = sectionOf(entries[k].key);
        QList<qsizetype> &keys = keysOf[section];
        if (keys.isEmpty())
            sections.append(section);
        keys.append(k);
    }
    QByteArray out;
    for (const QString &section : sections) {
        if (!out.isEmpty())
            out += '\n';
        QByteArray name;
        escapeKey(section, name);
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        for (const qsizetype k : keysOf.value(section)) {
            const Entry &e = entries[k];
            escapeKey(section.isEmpty() ? e.key : e.key.sliced(section.size() + 1), out);
            out += '=';
            escapeValue(e.value, out);
            out += '\n';
        }
    }
    return out;
}

std::optional<Value> valueIn(const Entries &entries, const QString &key)
{
    for (const Entry &e : entries) {
        if (e.key == key)
            return e.value;
    }
    return std::nullopt;
}

void put(Entries &entries, const QString &key, const Value &value)
{
    for (Entry &e : entries) {
        if (e.key == key) {
            e.value = value;
            return;
        }
    }
    entries.append({key, value});
}

Value textValue(const QString &text)
{
    Value v;
    v.text = text;
    return v;
}

Value bytesValue(const QByteArray &bytes)
{
    return textValue(QStringLiteral("@ByteArray(") + QString::fromLatin1(bytes) + QLatin1Char(')'));
}

Value sizeValue(QSize size)
{
    return textValue(QStringLiteral("@Size(%1 %2)").arg(size.width()).arg(size.height()));
}

Value numberValue(int number)
{
    return textValue(QString::number(number));
}

std::optional<QSize> sizeIn(const Value &value)
{
    const QString &t = value.text;
    if (value.isList || !t.startsWith(QLatin1String("@Size(")) || !t.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QStringList parts = t.sliced(6).chopped(1).split(QLatin1Char(' '));
    bool wide = false, high = false;
    const int w = parts.size() == 2 ? parts[0].toInt(&wide) : 0;
    const int h = parts.size() == 2 ? parts[1].toInt(&high) : 0;
    if (!wide || !high)
        return std::nullopt;
    return QSize(w, h);
}

Device deviceOf(const std::optional<Value> &v, const QString &key)
{
    if (!v)
        return {};
    const auto problem = [&](const QString &why) { return Device{std::nullopt, QStringLiteral("the value of %1 %2").arg(key, why)}; };
    // Bytes that are not UTF-8 would be read as replacement characters, a name that is no one's.
    if (!v->utf8)
        return problem(QStringLiteral("is not UTF-8 text; write bytes beyond it as \\xHH in @ByteArray(...)"));
    if (v->isList)
        return problem(QStringLiteral("is a list, not a device name"));
    const QString &value = v->text;
    QByteArray device;
    if (value.startsWith(QLatin1Char('@')) && value.endsWith(QLatin1Char(')'))) {
        if (value.startsWith(QLatin1String("@ByteArray(")))
            device = QStringView(value).sliced(11).chopped(1).toLatin1();
        else if (value.startsWith(QLatin1String("@String(")))
            device = QStringView(value).sliced(8).chopped(1).toUtf8();
        else if (value == QLatin1String("@Invalid()"))
            return {};
        else
            return problem(QStringLiteral("is a value of kind %1, not a device name")
                               .arg(displayDeviceName(value.section(QLatin1Char('('), 0, 0).left(40).toUtf8())));
    } else if (value.startsWith(QLatin1String("@@"))) {
        device = QStringView(value).sliced(1).toUtf8();
    } else {
        device = value.toUtf8();
    }
    if (device.size() > LongestDevice)
        return problem(QStringLiteral("is too long for a device name (%1 bytes, at most %2)").arg(device.size()).arg(LongestDevice));
    if (device.contains('\0'))
        return problem(QStringLiteral("holds a NUL byte, which no device name has"));
    if (device.isEmpty())
        return {};
    return {device, QString()};
}

Device deviceIn(QByteArrayView text, const QString &key)
{
    return deviceOf(valueIn(parse(text), key), key);
}

} // namespace SettingsText
