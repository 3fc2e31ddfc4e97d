#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdio>
#include <cstdlib>

// A property a fuzz target checks. When it does not hold, the target says which and aborts, so
// that libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(cond, ...)                                                                       \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            fuzzDetail(__VA_ARGS__);                                                                \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

// Text for a failure's report, with every character that is not plainly visible ASCII as \u{...}.
inline QString visible(const QString &text)
{
    QString out;
    for (char32_t c : text.toUcs4())
        out += (c >= 0x20 && c < 0x7F) ? QString(QChar(c)) : QStringLiteral("\\u{%1}").arg(uint(c), 0, 16);
    return out;
}

inline void fuzzDetail() {}
inline void fuzzDetail(const QString &what)
{
    std::fprintf(stderr, "  %s\n", visible(what).toUtf8().constData());
}

// Whether a message shows as one line with nothing in it that moves a terminal's cursor: no C0 or
// C1 control, no DEL, no line or paragraph separator.
inline bool isOneLine(QStringView text)
{
    for (char32_t c : text.toUcs4()) {
        const QChar::Category k = QChar::category(c);
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// Bytes as C-style escapes, for a failure's report.
inline QString shown(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes)
        out += (c >= 0x20 && c < 0x7F && c != '\\') ? QString(QLatin1Char(c))
                                                     : QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    return out;
}
