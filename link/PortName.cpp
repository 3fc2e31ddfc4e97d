#include "PortName.h"

#include "Platform.h"
#include "SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QtGlobal>

#include <cerrno>
#include <unistd.h>

namespace {

QString choiceKey(int n)
{
    return QStringLiteral("ports/port%1").arg(n);
}

struct GivenDevice
{
    QByteArray device;
    PortSource source;
};

QHash<int, GivenDevice> &givenDevices()
{
    static QHash<int, GivenDevice> given;
    return given;
}

} // namespace

PortDevice resolvePortDevice(int n, const std::optional<QByteArray> &given, const std::optional<QByteArray> &environment,
                             const std::optional<QByteArray> &remembered)
{
    if (given)
        return {*given, QString(), PortSource::CommandLine};
    if (environment) {
        if (environment->isEmpty())
            return {QByteArray(), QStringLiteral("%1 is set but empty; set it to the board's device, or unset it")
                        .arg(QString::fromLatin1(portVariable(n))), PortSource::Environment};
        return {*environment, QString(), PortSource::Environment};
    }
    if (remembered && !remembered->isEmpty())
        return {*remembered, QString(), PortSource::Remembered};
    return {Platform::defaultSerialDevice(n), QString(), PortSource::Default};
}

QByteArray portVariable(int n)
{
    return "DEMOPANEL_PORT" + QByteArray::number(n);
}

PortDevice portDevice(int n)
{
    const auto given = givenDevices().constFind(n);
    if (given != givenDevices().cend()) {
        PortDevice d = resolvePortDevice(n, given->device, std::nullopt, std::nullopt);
        d.source = given->source;
        return d;
    }
    const QByteArray name = portVariable(n);
    const std::optional<QByteArray> environment =
        qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
    if (environment)
        return resolvePortDevice(n, std::nullopt, environment, std::nullopt);
    const RememberedDevice remembered = rememberedPortDevice(n);
    if (!remembered.problem.isEmpty())
        return {QByteArray(), remembered.problem, PortSource::Remembered};
    return resolvePortDevice(n, std::nullopt, std::nullopt, remembered.device);
}

void givePortDevice(int n, const QByteArray &device, PortSource source)
{
    givenDevices().insert(n, {device, source});
}

RememberedDevice rememberedPortDevice(int n)
{
    const std::optional<QByteArray> path = SettingsFile::path();
    if (!path)
        return {};
    const SettingsFile::Text file = SettingsFile::readText(*path);
    if (!file.problem.isEmpty())
        return {std::nullopt, file.problem};
    const SettingsFile::Device value = SettingsFile::deviceIn(file.text, choiceKey(n));
    if (!value.problem.isEmpty())
        return {std::nullopt, QStringLiteral("settings file %1: %2").arg(displayDeviceName(*path), value.problem)};
    return {value.device, QString()};
}

QString rememberPortDevice(int n, const QByteArray &device)
{
    const std::optional<QByteArray> path = SettingsFile::path();
    if (!path)
        return QStringLiteral("no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    // Checked first: QSettings reports only that it failed, not why.
    if (const QString problem = choicesFileProblem(); !problem.isEmpty())
        return problem;
    // QSettings reads the file before it writes it: only a file that reads safely is handed to it.
    const SettingsFile::Text file = SettingsFile::readText(*path);
    if (!file.problem.isEmpty())
        return file.problem;
    QSettings s(QFile::decodeName(*path), QSettings::IniFormat);
    s.setValue(choiceKey(n), device);
    s.sync();
    if (s.status() != QSettings::NoError)
        return QStringLiteral("%1 cannot be written").arg(choicesFilePath());
    return QString();
}

QString choicesFilePath()
{
    const std::optional<QByteArray> path = SettingsFile::path();
    return path ? QFile::decodeName(*path) : QString();
}

QString choicesFileProblem()
{
    const QString file = choicesFilePath();
    if (file.isEmpty())
        return QStringLiteral("no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    const QByteArray name = QFile::encodeName(file);
    if (::access(name.constData(), F_OK) == 0) {
        if (::access(name.constData(), W_OK) != 0)
            return QStringLiteral("%1 cannot be written (%2)").arg(file, Platform::errorText(errno));
        // The file is replaced whole, through a new file beside it: its folder must take one.
        const QString dir = QFileInfo(file).path();
        if (::access(QFile::encodeName(dir).constData(), W_OK | X_OK) != 0)
            return QStringLiteral("%1 cannot be written in %2 (%3)").arg(file, dir, Platform::errorText(errno));
        return QString();
    }
    // The file is made with the folders on the way that are missing: the nearest one there must
    // be a folder this user can write to.
    for (QString dir = QFileInfo(file).path();; dir = QFileInfo(dir).path()) {
        const QByteArray d = QFile::encodeName(dir);
        if (::access(d.constData(), F_OK) == 0) {
            if (!QFileInfo(dir).isDir())
                return QStringLiteral("%1 cannot be made: %2 is not a folder").arg(file, dir);
            if (::access(d.constData(), W_OK | X_OK) != 0)
                return QStringLiteral("%1 cannot be made in %2 (%3)").arg(file, dir, Platform::errorText(errno));
            return QString();
        }
        if (dir == QFileInfo(dir).path())
            return QString(); // nothing exists up to the root; let the write say
    }
}
