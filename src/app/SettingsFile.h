#pragma once
// TelvarisPhoto.ini: fifteen positional lines, one value each, CR LF. The main window
// applies these values at start and collects them at close. Plain values; any thread.

#include <QByteArray>
#include <QString>

namespace telvaris {

// Colour values are blue * 65536 + green * 256 + red.
inline constexpr qint32 MoneyGreen = 192 + 220 * 256 + 192 * 65536;

struct PhotoSettings {
    QString language = QStringLiteral("English");    // 1
    int photoViewPage = 0;                            // 2 PageControlGridsPhotos
    int mainPage = 0;                                 // 3 PageControl1
    QString serverPort = QStringLiteral("80");        // 4 EditPort
    bool serverEnabled = false;                       // 5 CheckBoxEnableServerFunctions
    QString serverPassword;                           // 6 plain here, scrambled in the file
    qint32 windowColor = MoneyGreen;                  // 7
    QString serviceUser;                              // 8 EditUserTelvaris
    QString backupFolder;                             // 9 EditDatabaseBackupDirectory
    int backupChoice = 1;                             // 10 RadioGroupBackupChoices
    QString photosForBackup = QStringLiteral("100");  // 11 EditNewFotosForBackUp
    QString daysForBackup = QStringLiteral("14");     // 12 EditDaysPassedForBackup
    int photosStoredSinceBackup = 0;                  // 13
    double lastBackupTime = 0;                        // 14 days since 30 December 1899
    QString lastScannedMailId;                        // 15

    bool operator==(const PhotoSettings&) const = default;
};

inline constexpr int SettingsLineCount = 15;

// The values a first start uses; the backup folder is the home folder's `backup`.
PhotoSettings defaultSettings(const QString& homeFolder);

struct SettingsFileRead {
    bool found = false; // the file existed; its absence means a first start
    int linesRead = 0;  // reading stops at the first line that does not parse
    // What to apply: when the file exists, lines 2 to 8 that were never read count as 0
    // or empty, and lines 9 to 15 that were never read keep the defaults.
    PhotoSettings values;
};

SettingsFileRead parseSettings(const QByteArray& fileBytes, const PhotoSettings& defaults);
QByteArray serializeSettings(const PhotoSettings& settings);

SettingsFileRead readSettingsFile(const QString& path, const PhotoSettings& defaults);
// Replaces the file atomically; on failure the previous file stays and `error` says why.
bool writeSettingsFile(const QString& path, const PhotoSettings& settings, QString* error);

} // namespace telvaris
