#pragma once
// The home folder: where the program keeps its settings, catalogue and work folders
// (the folder beside the program in a portable installation, else a per-user folder).
// Plain values; any thread.

#include <QString>

namespace telvaris {

class HomeFolder {
public:
    HomeFolder() = default;
    explicit HomeFolder(const QString& path);

    QString path() const { return m_path; }
    QString dataFolder() const { return file(QStringLiteral("PhotosTelvarisDatabase")); }
    QString pictureStore() const { return file(QStringLiteral("PhotosTelvarisDatabase/images")); }
    QString initialDatabaseFolder() const { return file(QStringLiteral("initialDatabase")); }
    QString backupFolder() const { return file(QStringLiteral("backup")); }
    QString startingUpMarker() const { return file(QStringLiteral("startingUp")); }
    QString emailAttachmentsFolder() const { return file(QStringLiteral("EMAILATTACHMENTS")); }
    QString settingsFile() const { return file(QStringLiteral("TelvarisPhoto.ini")); }
    QString extraSettingsFile() const { return file(QStringLiteral("TelvarisExtra.ini")); }
    QString dictionaryFile() const { return file(QStringLiteral("inglPort.tra")); }
    QString lockFile() const { return file(QStringLiteral("TelvarisPhotoManager.lock")); }

    QString file(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }

private:
    QString m_path;
};

// Where the home folder may come from, in order of precedence.
struct HomeFolderSources {
    QString commandLine;         // --home DIR
    QString environment;         // TELVARIS_HOME
    QString executableFolder;    // used when it is a writable portable installation
    QString perUserDataLocation; // the fallback
};

QString chooseHomeFolder(const HomeFolderSources& sources);

// A portable installation keeps `initialDatabase` beside the executable; an installed
// program keeps its shipped files under share/ and its data per user.
bool isPortableInstallation(const QString& executableFolder);

// The folder holding the shipped dictionary and `initialDatabase`.
QString shippedDataFolder(const QString& executableFolder);

// The per-user data folder, the same for the program and the command line.
QString perUserDataLocation();

// Creates the fixed folders and, when the data folder does not exist yet, seeds it with
// the files of `initialDatabase` (the home's own, else the shipped one). Returns an
// error text for the user when the home folder cannot be created or written, else empty.
QString prepareHomeFolder(const HomeFolder& home, const QString& shippedData);

} // namespace telvaris
