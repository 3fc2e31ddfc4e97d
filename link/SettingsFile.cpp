/*
 * Answers lookups from a copy of the settings in memory and merges changes back into the file.
 * Lookups load the copy through readOnce(); keep() changes it first, then reads the file again
 * under the lock, lays this run's keys over the result and writes that. Failures come back as
 * one-line texts, while an absent file reads as no entries.
 */
#include "SettingsFile.h"

#include "DeviceName.h"
#include "Files.h"
#include "Platform.h"

SettingsFile::SettingsFile(QObject *parent) : SettingsFile(std::nullopt, parent)
{
    // Without a configuration folder path_ stays empty: values then last for the run only, and
    // keep() reports that there is no file.
    if (const std::optional<QByteArray> folder = Platform::configFolder())
        path_ = pathIn(*folder);
}

SettingsFile::SettingsFile(const std::optional<QByteArray> &path, QObject *parent) : QObject(parent), path_(path)
{
}

QByteArray SettingsFile::pathIn(const QByteArray &configFolder)
{
    return configFolder + "/demopanel/demopanel.conf";
}

QString SettingsFile::shownPath() const
{
    return path_ ? displayDeviceName(*path_) : QString();
}

SettingsFile::Contents SettingsFile::readFile() const
{
    if (!path_)
        return {};
    const Platform::SmallFile file = Platform::readSmallFile(*path_, MostBytes);
    const auto problem = [&](const QString &why) { return Contents{{}, QStringLiteral("settings file %1 %2").arg(shownPath(), why)}; };
    switch (file.outcome) {
    case Platform::SmallFile::Outcome::Read:
        return {SettingsText::parse(file.bytes), QString()};
    case Platform::SmallFile::Outcome::Absent:
        // No problem is set here, which lets keep() go on and create the file.
        return {};
    case Platform::SmallFile::Outcome::NotRegular:
        return problem(QStringLiteral("is not a regular file; remove it, or put the panel's settings there"));
    case Platform::SmallFile::Outcome::TooLarge:
        return problem(QStringLiteral("is too large (%1 bytes; it holds a few settings, at most %2 bytes); remove it")
                           .arg(file.size)
                           .arg(MostBytes));
    case Platform::SmallFile::Outcome::Failed:
        break;
    }
    return problem(QStringLiteral("cannot be read (%1)").arg(Platform::errorText(file.error)));
}

void SettingsFile::readOnce()
{
    if (read_)
        return;
    // Set whatever the read brings, so a failed read is not repeated by later lookups and its
    // problem stays the answer.
    read_ = true;
    const Contents contents = readFile();
    readProblem_ = contents.problem;
    entries_ = contents.entries;
}

std::optional<SettingsText::Value> SettingsFile::value(const QString &key)
{
    readOnce();
    return SettingsText::valueIn(entries_, key);
}

QString SettingsFile::readProblem()
{
    readOnce();
    return readProblem_;
}

QString SettingsFile::keep(const SettingsText::Entries &values)
{
    readOnce();
    bool changed = false;
    for (const SettingsText::Entry &e : values) {
        // Only a value that differs is marked as this run's. The copy changes before any writing,
        // so value() gives the new value even if a step below fails, and the next save that has a
        // change writes this key too.
        if (SettingsText::valueIn(entries_, e.key) != e.value) {
            kept_.insert(e.key);
            SettingsText::put(entries_, e.key, e.value);
            changed = true;
        }
    }
    if (!changed)
        return QString();
    if (!path_)
        return QStringLiteral("no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    const auto notWritten = [&](const QString &why) { return QStringLiteral("settings file %1 cannot be written: %2").arg(shownPath(), why); };
    const QByteArray folder = path_->first(path_->lastIndexOf('/'));
    if (const QString why = Platform::makeFolders(folder); !why.isEmpty())
        return notWritten(why);
    // Comes after makeFolders(), as the lock file lies in that folder. It has to outlast the read,
    // merge and replacement below, or a write by another program between them would be lost.
    const Platform::FileLock lock(*path_ + ".lock");
    if (!lock.held())
        return lock.busy() ? QStringLiteral("settings file %1 is not written now: %2").arg(shownPath(), lock.why())
                           : notWritten(lock.why());
    // Read again under the lock: what another program wrote since stays, this run's keys over it.
    Contents now = readFile();
    // Contents with a problem carry no entries, so going on would replace the whole file with this
    // run's keys alone.
    if (!now.problem.isEmpty())
        return now.problem;
    // Each key in kept_ was also put into entries_, so the dereference finds a value. If this run
    // kept ports/port1 and another program changed trend/span, the file gets both.
    for (const QString &key : std::as_const(kept_))
        SettingsText::put(now.entries, key, *SettingsText::valueIn(entries_, key));
    if (const QString why = Platform::replaceFile(*path_, SettingsText::write(now.entries), Platform::Owners::ThisUser);
        !why.isEmpty())
        return notWritten(why);
    // From here value() also gives what other programs wrote to keys this run never kept.
    entries_ = now.entries;
    return QString();
}

QString SettingsFile::keepProblem()
{
    if (!path_)
        return QStringLiteral("no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    // This answer dates from the first read, whereas replaceProblem() is asked anew on each call.
    if (const QString problem = readProblem(); !problem.isEmpty())
        return problem;
    if (const QString why = Platform::replaceProblem(*path_, Platform::Owners::ThisUser); !why.isEmpty())
        return QStringLiteral("settings file %1 cannot be written: %2").arg(shownPath(), why);
    return QString();
}

#include "moc_SettingsFile.cpp"
