/*
 * Decides, at start-up or before a command, whether an interrupted previous start left a catalogue
 * to restore. The sign of interruption is the `startingUp` marker folder, made when a start begins
 * and removed once it completes. When the marker survived, checkCatalogue reads the table files,
 * and only a damaged, missing or inconsistent catalogue leads restoreProgramBackup to copy the
 * program's backup folder into the data folder. checkAndRestore joins the two and carries the
 * check's reason into the restore's report, which message() turns into the user's text.
 */
#include "StartupRecovery.h"

#include "BackupCopy.h"
#include "Catalogue.h"
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace telvaris {

namespace {
// The restore of the backup tab's restore button with StartingUp set and the folder text
// set to the program's own backup folder: no table is open, and the tables it replaces
// are kept.
StartupRecoveryReport restoreProgramBackup(const HomeFolder& home, ProgressDisplay* progress)
{
    const BackupFolders folders{home.dataFolder(), home.backupFolder(), home.backupFolder()};
    StartupRecoveryReport report;
    // A true answer from prepareBackupFolders ends the restore here as NothingToRestore, before
    // anything is copied.
    if (prepareBackupFolders(folders)) {
        report.kind = StartupRecoveryReport::Kind::NothingToRestore;
        return report;
    }
    const BackupCopyResult result = copyBackupFolders(BackupDirection::Restore, folders, progress, true);
    // Every result that copied nothing is reported as NothingToRestore. Only Copied fills in the
    // backup time, photo count and kept folder.
    switch (result.kind) {
    case BackupCopyResult::Kind::Copied:
        report.kind = StartupRecoveryReport::Kind::Restored;
        report.backupTime = result.backupTime;
        report.photos = result.photos;
        report.keptFolder = result.keptFolder;
        break;
    case BackupCopyResult::Kind::SameFolder:
    case BackupCopyResult::Kind::NoBackup:
        report.kind = StartupRecoveryReport::Kind::NothingToRestore;
        break;
    case BackupCopyResult::Kind::Failed:
        report.kind = StartupRecoveryReport::Kind::RestoreFailed;
        report.error = result.error;
        break;
    }
    return report;
}

// The catalogue's check at open, read from the files; Restored and the other failures
// carry which table or check failed.
StartupRecoveryReport checkCatalogue(const HomeFolder& home)
{
    using Check = Catalogue::FileCheck;
    const Check check = Catalogue::CheckTableFiles(home.dataFolder());
    StartupRecoveryReport report;
    // Passed and Unreadable return at once, so nothing is restored. Every other kind falls through
    // to RestoreDue with a translated reason; for example, Damaged for table T gives "This table
    // of the catalogue is damaged: T".
    switch (check.kind) {
    case Check::Kind::Passed:
        report.kind = StartupRecoveryReport::Kind::Kept;
        return report;
    case Check::Kind::Unreadable:
        report.kind = StartupRecoveryReport::Kind::NotChecked;
        return report;
    case Check::Kind::Damaged:
        report.reason = TranslateText(QStringLiteral("This table of the catalogue is damaged:")) + u' ' + check.table;
        break;
    case Check::Kind::Missing:
        report.reason = TranslateText(QStringLiteral("This table of the catalogue is missing:")) + u' ' + check.table;
        break;
    case Check::Kind::PlacementsWithoutPhoto:
        report.reason = TranslateText(QStringLiteral("The catalogue's tables do not agree: placements without their photo:"))
                        + u' ' + QString::number(check.placementsWithoutPhoto);
        break;
    }
    report.kind = StartupRecoveryReport::Kind::RestoreDue;
    return report;
}

StartupRecoveryReport checkAndRestore(const HomeFolder& home, ProgressDisplay* progress)
{
    StartupRecoveryReport checked = checkCatalogue(home);
    // Kept and NotChecked are returned as the check made them, so the backup is touched only when
    // the check found damage.
    if (checked.kind != StartupRecoveryReport::Kind::RestoreDue)
        return checked;
    StartupRecoveryReport report = restoreProgramBackup(home, progress);
    // The restore's own report has no reason, so the check's reason is copied in; the message then
    // says both what was done and why.
    report.reason = checked.reason;
    return report;
}
} // namespace

QString StartupRecoveryReport::message() const
{
    // The reason starts on its own line and is left out entirely when empty. Restored, for
    // example, reads "...backup of 2021-03-04 05:06." followed by the reason on the next line.
    const QString because = reason.isEmpty() ? QString() : u'\n' + reason;
    switch (kind) {
    case Kind::Restored: {
        QString text = TranslateText(QStringLiteral("The previous start did not finish; the catalogue was restored from the backup of"))
            + u' ' + backupTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'.' + because + u'\n'
            + TranslateText(QStringLiteral("Photos in the catalogue now:")) + u' ' + QString::number(photos);
        if (!keptFolder.isEmpty())
            text += u'\n' + TranslateText(QStringLiteral("The catalogue it replaced was kept in:")) + u' '
                + QDir::toNativeSeparators(keptFolder);
        return text;
    }
    case Kind::RestoreFailed:
        return TranslateText(QStringLiteral("The previous start did not finish, and the catalogue could not be restored from its backup:"))
            + u' ' + error + because + u'\n' + TranslateText(QStringLiteral("The catalogue was left as it was."));
    case Kind::NothingToRestore:
        return TranslateText(QStringLiteral("The previous start did not finish, and there is no backup to restore the catalogue from."))
            + because;
    case Kind::RestoreDue:
        return TranslateText(QStringLiteral(
                   "The previous start of the program did not finish: its next start, or a command that changes the catalogue, restores the catalogue from its backup."))
            + because;
    case Kind::NormalStart:
    case Kind::Kept:
    case Kind::NotChecked:
        break;
    }
    // NormalStart, Kept and NotChecked fall through to here and give an empty text, so the user is
    // told nothing.
    return {};
}

void FinishInterruptedCopies(const HomeFolder& home)
{
    finishInterruptedCopies(home.dataFolder());
    finishInterruptedCopies(home.backupFolder());
}

bool StartingUpMarkerExists(const HomeFolder& home)
{
    return QFileInfo::exists(home.startingUpMarker());
}

void CreateStartingUpMarker(const HomeFolder& home)
{
    // The marker is a folder, so its existence test needs no file contents.
    QDir().mkdir(home.startingUpMarker());
}

void RemoveStartingUpMarker(const HomeFolder& home)
{
    // Whatever came to lie inside it, a marker that cannot go would restore at every start.
    const QString marker = home.startingUpMarker();
    // A symlink is removed as a link by QFile::remove, so whatever it points at is not emptied. A
    // real folder is removed with everything that came to lie in it.
    if (QFileInfo(marker).isDir() && !QFileInfo(marker).isSymLink())
        QDir(marker).removeRecursively();
    else
        QFile::remove(marker);
}

StartupRecoveryReport RecoverInterruptedStart(const HomeFolder& home, ProgressDisplay* progress)
{
    // Interrupted copies are finished before the marker is looked at, so the check reads the files
    // as the last completed copy left them.
    FinishInterruptedCopies(home);
    if (!StartingUpMarkerExists(home)) {
        CreateStartingUpMarker(home);
        // A value-initialised report is NormalStart, which message() turns into no text.
        return {};
    }
    // The old marker stands for this start's own until the start completes, so a start
    // killed during a restore checks, and restores, again.
    return checkAndRestore(home, progress);
}

StartupRecoveryReport RecoverLeftBehindStart(const HomeFolder& home, ProgressDisplay* progress)
{
    if (!StartingUpMarkerExists(home))
        return {};
    StartupRecoveryReport report = checkAndRestore(home, progress);
    // The marker stays after RestoreFailed and NotChecked, so the next start or changing command
    // tries again. Every other outcome, NothingToRestore included, removes it.
    if (report.kind != StartupRecoveryReport::Kind::RestoreFailed && report.kind != StartupRecoveryReport::Kind::NotChecked)
        RemoveStartingUpMarker(home);
    return report;
}

StartupRecoveryReport CheckLeftBehindStart(const HomeFolder& home)
{
    if (!StartingUpMarkerExists(home))
        return {};
    StartupRecoveryReport report = checkCatalogue(home);
    // Only a catalogue that passed removes the marker. RestoreDue and NotChecked leave it for a
    // later start or changing command.
    if (report.kind == StartupRecoveryReport::Kind::Kept)
        RemoveStartingUpMarker(home);
    return report;
}

} // namespace telvaris
