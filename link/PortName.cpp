/*
 * Finds the device of a port number and keeps the user's choice in the settings file.
 * resolvePort() asks one source after another, stops at the first that gives a device or a
 * problem, and leaves it to resolvePortDevice() to label the result with its source. The choice is
 * written and read under the same key.
 */
#include "PortName.h"

#include "Platform.h"
#include "SettingsFile.h"

#include <QtGlobal>

namespace {

QString choiceKey(int n)
{
    return QStringLiteral("ports/port%1").arg(n);
}

} // namespace

PortDevice resolvePortDevice(int n, const std::optional<QByteArray> &given, const std::optional<QByteArray> &environment,
                             const std::optional<QByteArray> &remembered)
{
    // A given name is passed on even when empty; only the variable is refused for that.
    if (given)
        return {*given, QString(), PortSource::CommandLine};
    if (environment) {
        if (environment->isEmpty())
            return {QByteArray(), QStringLiteral("%1 is set but empty; set it to the board's device, or unset it")
                        .arg(QString::fromLatin1(portVariable(n))), PortSource::Environment};
        return {*environment, QString(), PortSource::Environment};
    }
    // An empty remembered name counts as no choice, and the default port follows.
    if (remembered && !remembered->isEmpty())
        return {*remembered, QString(), PortSource::Remembered};
    return {Platform::defaultSerialDevice(n), QString(), PortSource::Default};
}

QByteArray portVariable(int n)
{
    return "DEMOPANEL_PORT" + QByteArray::number(n);
}

PortDevice resolvePort(int n, const std::optional<QByteArray> &given, SettingsFile &settings)
{
    if (given)
        return resolvePortDevice(n, given, std::nullopt, std::nullopt);
    const QByteArray name = portVariable(n);
    if (qEnvironmentVariableIsSet(name.constData()))
        return resolvePortDevice(n, std::nullopt, qgetenv(name.constData()), std::nullopt);
    const RememberedDevice remembered = rememberedPortDevice(settings, n);
    // The search ends here on a problem; going on would open the default port in place of the one
    // the user chose.
    if (!remembered.problem.isEmpty())
        return {QByteArray(), remembered.problem, PortSource::Remembered};
    return resolvePortDevice(n, std::nullopt, std::nullopt, remembered.device);
}

RememberedDevice rememberedPortDevice(SettingsFile &settings, int n)
{
    // Asked before the value, so that an unreadable file is not mistaken for one without a choice.
    if (const QString problem = settings.readProblem(); !problem.isEmpty())
        return {std::nullopt, problem};
    const SettingsText::Device value = SettingsText::deviceOf(settings.value(choiceKey(n)), choiceKey(n));
    if (!value.problem.isEmpty())
        return {std::nullopt, QStringLiteral("settings file %1: %2").arg(settings.shownPath(), value.problem)};
    return {value.device, QString()};
}

QString rememberPortDevice(SettingsFile &settings, int n, const QByteArray &device)
{
    return settings.keep({{choiceKey(n), SettingsText::bytesValue(device)}});
}
