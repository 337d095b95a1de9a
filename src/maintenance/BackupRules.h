#pragma once
// The rules of the database backup tab as pure functions: when an automatic backup is
// due, which threshold boxes a choice shows, and the folder texts. Any thread.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace telvaris {

// The items of RadioGroupBackupChoices.
enum class AutomaticBackupChoice { None = 0, AfterPhotos = 1, AfterDays = 2, AfterEither = 3 };

// What the automatic check reads: the tab's controls and the two counters.
struct AutomaticBackupState {
    int choice = int(AutomaticBackupChoice::AfterPhotos); // RadioGroupBackupChoices
    QString photosThresholdText = QStringLiteral("100");  // EditNewFotosForBackUp
    QString daysThresholdText = QStringLiteral("14");     // EditDaysPassedForBackup
    int photosStoredSinceBackup = 0;
    double lastBackupTime = 0; // days since 30 December 1899; 0 for never
};

// More photo records stored than the threshold: with 100, the 101st record triggers.
bool photosRuleHolds(int photosStoredSinceBackup, int threshold);
// The last backup plus `days` lies before today's midnight: after a backup on 1 March at
// 23:59 with 14 days, the rule first holds on 16 March. Never backed up: holds at once.
bool daysRuleHolds(double lastBackupTime, int days, const QDate& today);
// The rule of the chosen item; thresholds are the first numbers in their boxes' texts.
// Choice None, or an unknown one, never backs up.
bool automaticBackupDue(const AutomaticBackupState& state, const QDate& today);

struct ThresholdBoxes {
    bool photosVisible = false; // EditNewFotosForBackUp
    bool daysVisible = false;   // EditDaysPassedForBackup
};
ThresholdBoxes thresholdBoxesFor(int choice);

// The settings file keeps date-times as days since 30 December 1899 with the time of day
// in the fraction, in local time.
double daysSince1899(const QDateTime& when);
QDateTime dateTimeFromDays(double days);

// The backup folder B: the folder text without one trailing separator; a relative text
// is taken from the home folder.
QString backupFolderFromText(const QString& folderText, const QString& homeFolder);
// The same folder: equal ignoring letter case once cleaned, or the same folder on disk
// (a link to it, "..").
bool isSameFolder(const QString& first, const QString& second);

// The folder chooser of the tab (BitBtn9Click): a file dialog opened in the folder of the
// text, proposing the name "files" in it, whose chosen file's folder becomes the text.
struct BackupFolderDialog {
    QString initialFolder;
    QString proposedFile;
};
BackupFolderDialog backupFolderDialogFor(const QString& folderText);
// The text the chosen folder puts in the box, which always ends in a separator.
QString backupFolderText(const QString& chosenFolder);

} // namespace telvaris
