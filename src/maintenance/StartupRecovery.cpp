#include "StartupRecovery.h"

#include "BackupCopy.h"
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
    if (prepareBackupFolders(folders)) {
        report.kind = StartupRecoveryReport::Kind::NothingToRestore;
        return report;
    }
    const BackupCopyResult result = copyBackupFolders(BackupDirection::Restore, folders, progress, true);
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
} // namespace

QString StartupRecoveryReport::message() const
{
    if (kind == Kind::Restored) {
        QString text = TranslateText(QStringLiteral("The previous start did not finish; the catalogue was restored from the backup of"))
            + u' ' + backupTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'.' + u'\n'
            + TranslateText(QStringLiteral("Photos in the catalogue now:")) + u' ' + QString::number(photos);
        if (!keptFolder.isEmpty())
            text += u'\n' + TranslateText(QStringLiteral("The catalogue it replaced was kept in:")) + u' '
                + QDir::toNativeSeparators(keptFolder);
        return text;
    }
    if (kind == Kind::RestoreFailed)
        return TranslateText(QStringLiteral("The previous start did not finish, and the catalogue could not be restored from its backup:"))
            + u' ' + error + u'\n' + TranslateText(QStringLiteral("The catalogue was left as it was."));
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
    QDir().mkdir(home.startingUpMarker());
}

void RemoveStartingUpMarker(const HomeFolder& home)
{
    // Whatever came to lie inside it, a marker that cannot go would restore at every start.
    const QString marker = home.startingUpMarker();
    if (QFileInfo(marker).isDir() && !QFileInfo(marker).isSymLink())
        QDir(marker).removeRecursively();
    else
        QFile::remove(marker);
}

StartupRecoveryReport RecoverInterruptedStart(const HomeFolder& home, ProgressDisplay* progress)
{
    FinishInterruptedCopies(home);
    if (!StartingUpMarkerExists(home)) {
        CreateStartingUpMarker(home);
        return {};
    }
    // The marker stays until the start completes, so a start killed during this restore
    // restores again.
    return restoreProgramBackup(home, progress);
}

StartupRecoveryReport RecoverLeftBehindStart(const HomeFolder& home, ProgressDisplay* progress)
{
    if (!StartingUpMarkerExists(home))
        return {};
    StartupRecoveryReport report = restoreProgramBackup(home, progress);
    if (report.kind != StartupRecoveryReport::Kind::RestoreFailed)
        RemoveStartingUpMarker(home);
    return report;
}

QString LeftBehindStartNotice()
{
    return TranslateText(QStringLiteral(
        "The previous start of the program did not finish: its next start, or a command that changes the catalogue, restores the catalogue from its backup."));
}

} // namespace telvaris
