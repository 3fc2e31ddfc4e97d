#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Between the seam's text and the core's (win32core). A path or device name comes to the seam as
// bytes in the encoding Qt gives file names on this system (QFile::encodeName: the process's code
// page, which the program's manifest makes UTF-8); the core takes UTF-8 and gives UTF-8.
namespace SeamText {

inline std::string coreName(const QByteArray &name)
{
    return QFile::decodeName(name).toStdString();
}

inline std::wstring widePath(const QByteArray &path)
{
    return QFile::decodeName(path).toStdWString();
}

inline QByteArray seamName(const std::string &utf8)
{
    return QFile::encodeName(QString::fromStdString(utf8));
}

inline QString words(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace SeamText
