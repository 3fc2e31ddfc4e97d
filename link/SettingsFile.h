#pragma once

#include "SettingsText.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// The panel's settings file, demopanel/demopanel.conf in the user's configuration folder, in the
// INI format of QSettings (see SettingsText): the device chosen for each serial port
// ("ports/port1"), the trend window's size and span ("trend/size", "trend/span"). One object per
// run owns it, and every key goes through it: QSettings is not used, as it opens the file (and
// system-wide fallback files) with a blocking read of any size, and writes through links.
//
// The file is read once, at the first use, and only when it is a regular file of at most
// MostBytes, opened without blocking (Platform::readSmallFile), so that a FIFO, a device or a huge
// file in its place can neither stop nor swamp the panel. It is written only where it is absent
// or is a regular file of this user's, never through a link, through a new file renamed over it
// (Platform::replaceFile), under its lock file, which is never waited for: when another program
// holds it, that save is skipped. Under the lock the file is read again, so that what another
// program wrote meanwhile stays, with this run's values over it.
class SettingsFile : public QObject
{
    Q_OBJECT

public:
    // More than this and the file is refused: it holds a few short values.
    static constexpr qsizetype MostBytes = 16 * 1024;

    // This user's settings file, in Platform::configFolder().
    explicit SettingsFile(QObject *parent = nullptr);
    // The settings file at path; with nothing, there is none.
    explicit SettingsFile(const std::optional<QByteArray> &path, QObject *parent = nullptr);

    // The path of demopanel/demopanel.conf in a configuration folder.
    static QByteArray pathIn(const QByteArray &configFolder);

    // The file's path fit for a one-line message; empty when there is none.
    QString shownPath() const;

    // The value under key, as the file held it when first read, with what this run kept since;
    // nothing when there is none, or the file cannot be read.
    std::optional<SettingsText::Value> value(const QString &key);

    // Why the file cannot be read, naming it, in one line; empty when it was read or is absent.
    QString readProblem();

    // Keeps values under their keys for the rest of the run, and in the file. Returns why the file
    // was not written, naming it, in one line; empty when it was, or nothing changed. A file that
    // cannot be read is left as it is.
    QString keep(const SettingsText::Entries &values);

    // Why keep() would not write the file now, found out without writing anything.
    QString keepProblem();

private:
    struct Contents
    {
        SettingsText::Entries entries;
        QString problem; // why the file cannot be read
    };
    Contents readFile() const;
    void readOnce();

    std::optional<QByteArray> path_;
    bool read_ = false;
    QString readProblem_;
    SettingsText::Entries entries_;
    QSet<QString> kept_; // the keys this run kept, which go over what another program wrote
};
