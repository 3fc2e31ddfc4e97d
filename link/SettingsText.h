#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The text of the panel's settings file, in the INI format of QSettings, read and written as
// QSettings reads and writes it: files that QSettings wrote read the same, and what is written
// here QSettings reads back unchanged. Pure functions of their arguments: the file itself is
// SettingsFile's.
//
// A key is "ports/port1" for port1 in the section [ports]; a value is a text, or a list of texts
// where a comma stands outside quotes, and its text says what kind of value it is
// ("@ByteArray(...)", "@Size(640 320)", or plain text).
namespace SettingsText {

struct Value
{
    QString text;     // the value, unescaped; empty for a list
    QStringList list; // the texts of a list
    bool isList = false;
    bool utf8 = true; // whether its bytes in the file were UTF-8 (others read as U+FFFD, as QSettings reads them)

    friend bool operator==(const Value &, const Value &) = default;
};

struct Entry
{
    QString key;
    Value value;
};
using Entries = QList<Entry>;

// The keys and values in the text of a settings file, in the order of the file. Where a key is
// given more than once, the value that QSettings takes wins: the one in its own section (in
// [ports] for ports/port1, rather than as ports\port1 in [General]), and of those the last.
Entries parse(QByteArrayView text);

// The text of a file that holds entries, as QSettings writes it: a section for each first part of
// a key ([General] for keys without one), each key and value escaped as QSettings escapes them.
QByteArray write(const Entries &entries);

// The value under key, if any; and putting one there (in its place, or last when it is new).
std::optional<Value> valueIn(const Entries &entries, const QString &key);
void put(Entries &entries, const QString &key, const Value &value);

// Values as QSettings writes a QString, a QByteArray, a QSize and an int.
Value textValue(const QString &text);
Value bytesValue(const QByteArray &bytes);
Value sizeValue(QSize size);
Value numberValue(int number);

// The size in a value written as a QSize ("@Size(640 320)"), when it holds two whole numbers.
std::optional<QSize> sizeIn(const Value &value);

// A device name longer than this is refused: no path the system opens is longer.
constexpr qsizetype LongestDevice = 4095;

struct Device
{
    std::optional<QByteArray> device; // nothing when the key is absent or holds no device
    QString problem;                  // why the value cannot be taken as a device name
};

// The device in the value of key, decoded as QSettings decodes it: a byte array (@ByteArray(...)),
// a text (in UTF-8) or nothing (@Invalid()). Any other kind of value, a list, a value whose bytes
// are not UTF-8, a name with a NUL byte or one longer than LongestDevice is a problem.
Device deviceOf(const std::optional<Value> &value, const QString &key);

// The same for key in the text of a settings file.
Device deviceIn(QByteArrayView text, const QString &key);

} // namespace SettingsText
