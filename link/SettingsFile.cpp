#include "SettingsFile.h"

#include "Platform.h"
#include "PortName.h"

#include <QList>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

QString shown(const QByteArray &path)
{
    return displayDeviceName(path);
}

// The blanks QSettings skips before a line: not '\f' or '\v', which start a line of their own.
bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct IniLine
{
    QByteArrayView text;
    qsizetype equals = -1; // where the first '=' outside quotes is, from the start of text
};

// Splits the file into its logical lines as QSettings does: a line ends at a line break outside
// quotes, a backslash takes the next character with it (a line break too), and ';' outside quotes
// starts a comment that runs to the end of the line.
QList<IniLine> iniLines(QByteArrayView data)
{
    QList<IniLine> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        while (pos < data.size() && isIniSpace(data[pos]))
            ++pos;
        const qsizetype start = pos;
        if (pos < data.size() && data[pos] == ';') { // a comment line
            while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
            continue;
        }
        bool inQuotes = false;
        qsizetype equals = -1;
        qsizetype end = -1;
        while (pos < data.size() && end < 0) {
            const char c = data[pos++];
            if (c == '=' && !inQuotes && equals < 0) {
                equals = pos - 1 - start;
            } else if ((c == '\n' || c == '\r') && !inQuotes) {
                end = pos - 1;
            } else if (c == '\\') {
                if (pos < data.size())
                    ++pos;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';' && !inQuotes) {
                end = pos - 1;
                while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
            }
        }
        if (end < 0)
            end = pos;
        if (end > start)
            lines.append({data.sliced(start, end - start), equals});
    }
    return lines;
}

// A key or section name as QSettings writes it: %XX and %UXXXX stand for characters, and '\' for
// the '/' between the parts of a key.
QString unescapedKey(QByteArrayView key)
{
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '\\') {
            out += QLatin1Char('/');
        } else if (c == '%' && i + 5 < key.size() && key[i + 1] == 'U') {
            bool ok = false;
            const ushort u = key.sliced(i + 2, 4).toByteArray().toUShort(&ok, 16);
            out += ok ? QChar(u) : QLatin1Char('%');
            i += ok ? 5 : 0;
        } else if (c == '%' && i + 2 < key.size()) {
            bool ok = false;
            const ushort u = key.sliced(i + 1, 2).toByteArray().toUShort(&ok, 16);
            out += ok ? QChar(u) : QLatin1Char('%');
            i += ok ? 2 : 0;
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value as QSettings reads it: quotes group, backslash escapes (C's, \xHH... and octal), a comma
// outside quotes makes a list, blanks around an unquoted value are dropped. Returns whether the
// value is a list.
bool unescapedValue(QByteArrayView value, QString &out)
{
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype keep = 0; // the text up to here stays when trailing blanks are dropped
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    const auto chopBlanks = [&] {
        while (out.size() > keep && (out.back() == QLatin1Char(' ') || out.back() == QLatin1Char('\t')))
            out.chop(1);
    };
    skipBlanks();
    while (i < value.size()) {
        const char c = value[i];
        if (c == '\\') {
            if (++i >= value.size())
                break;
            const char e = value[i++];
            static constexpr char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool coded = false;
            for (const auto &code : codes) {
                if (e == code[0]) {
                    out += QLatin1Char(code[1]);
                    coded = true;
                    break;
                }
            }
            if (!coded && e == 'x') {
                char16_t v = 0;
                while (i < value.size() && hexValue(value[i]) >= 0)
                    v = char16_t((v << 4) + hexValue(value[i++]));
                out += QChar(v);
            } else if (!coded && e >= '0' && e <= '7') {
                char16_t v = char16_t(e - '0');
                while (i < value.size() && value[i] >= '0' && value[i] <= '7')
                    v = char16_t((v << 3) + (value[i++] - '0'));
                out += QChar(v);
            } else if (!coded && (e == '\n' || e == '\r')) {
                if (i < value.size() && (value[i] == '\n' || value[i] == '\r') && value[i] != e)
                    ++i;
            }
            keep = out.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            keep = out.size();
        } else if (c == ',' && !inQuotes) {
            isList = true;
            ++i;
            out.clear(); // only whether it is a list matters here
            keep = 0;
            quoted = false;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < value.size() && value[j] != '\\' && value[j] != '"' && value[j] != ',')
                ++j;
            out += QString::fromUtf8(value.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopBlanks();
    return isList;
}

} // namespace

std::optional<QByteArray> pathFor(const std::optional<QByteArray> &xdgConfigHome, const std::optional<QByteArray> &home)
{
    const QByteArray tail = "/demopanel/demopanel.conf";
    if (xdgConfigHome && xdgConfigHome->startsWith('/'))
        return *xdgConfigHome + tail;
    if (home && home->startsWith('/'))
        return *home + "/.config" + tail;
    return std::nullopt;
}

std::optional<QByteArray> path()
{
    const auto variable = [](const char *name) {
        return qEnvironmentVariableIsEmpty(name) ? std::nullopt : std::optional(qgetenv(name));
    };
    std::optional<QByteArray> home = variable("HOME");
    if (!home || !home->startsWith('/')) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = QByteArray(pw->pw_dir);
    }
    return pathFor(variable("XDG_CONFIG_HOME"), home);
}

Text readText(const QByteArray &path)
{
    Text t;
    const auto fail = [&](const QString &why) {
        t.problem = QStringLiteral("settings file %1 %2").arg(shown(path), why);
        return t;
    };
    const auto notRegular = [&] {
        return fail(QStringLiteral("is not a regular file; remove it, or put the panel's settings there"));
    };
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return t;
        t.exists = true;
        return fail(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(errno)));
    }
    t.exists = true;
    // Checked before the open, so that no FIFO or device is opened at all; and after it, on what
    // was opened, in case the name was given to something else meanwhile.
    if (!S_ISREG(st.st_mode))
        return notRegular();
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(errno)));
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(errno)));
    if (!S_ISREG(st.st_mode))
        return notRegular();
    const auto tooLarge = [&](qint64 size) {
        return fail(QStringLiteral("is too large (%1 bytes; it holds a few device names, at most %2 bytes); remove it")
                        .arg(size)
                        .arg(MostBytes));
    };
    if (st.st_size > MostBytes)
        return tooLarge(st.st_size);
    QByteArray bytes(MostBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(errno)));
        if (n == 0)
            break;
        got += n;
    }
    if (got > MostBytes) // it grew after the check
        return tooLarge(got);
    bytes.truncate(got);
    t.text = bytes;
    return t;
}

Device deviceIn(const QByteArray &text, const QString &key)
{
    QString section;
    std::optional<QByteArrayView> raw;
    for (const IniLine &line : iniLines(text)) {
        if (line.text.startsWith('[')) {
            const qsizetype close = line.text.indexOf(']');
            const QByteArray name = (close < 0 ? line.text.sliced(1) : line.text.sliced(1, close - 1)).toByteArray().trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else
                section = (name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.mid(1))
                                                                              : unescapedKey(name))
                          + QLatin1Char('/');
            continue;
        }
        if (line.equals < 0)
            continue;
        if (section + unescapedKey(line.text.first(line.equals).toByteArray().trimmed()) == key)
            raw = line.text.sliced(line.equals + 1); // the last of several wins
    }
    if (!raw)
        return {};

    const auto problem = [&](const QString &why) { return Device{std::nullopt, QStringLiteral("the value of %1 %2").arg(key, why)}; };
    // Bytes that are not UTF-8 would be read as replacement characters, a name that is no one's.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(*raw);
    if (utf8.hasError())
        return problem(QStringLiteral("is not UTF-8 text; write bytes beyond it as \\xHH in @ByteArray(...)"));
    QString value;
    if (unescapedValue(*raw, value))
        return problem(QStringLiteral("is a list, not a device name"));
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

} // namespace SettingsFile
