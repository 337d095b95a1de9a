#include "StartupRecovery.h"

#include "BackupCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace telvaris {

namespace {
// The restore of the backup tab's restore button with StartingUp set and the folder text
// set to the program's own backup folder: no table is open, nothing is shown.
BackupCopyResult restoreProgramBackup(const HomeFolder& home, ProgressDisplay* progress)
{
    const BackupFolders folders{home.dataFolder(), home.backupFolder(), home.backupFolder()};
    if (prepareBackupFolders(folders))
        return {BackupCopyResult::Kind::SameFolder, {}};
    return copyBackupFolders(BackupDirection::Restore, folders, progress);
}
} // namespace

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

StartupRecovery RecoverInterruptedStart(const HomeFolder& home, ProgressDisplay* progress)
{
    if (!StartingUpMarkerExists(home)) {
        CreateStartingUpMarker(home);
        return StartupRecovery::MarkerCreated;
    }
    // The marker stays until the start completes, so a start killed during this restore
    // restores again.
    const BackupCopyResult result = restoreProgramBackup(home, progress);
    return result.kind == BackupCopyResult::Kind::Failed ? StartupRecovery::RestoreFailed : StartupRecovery::Restored;
}

bool RecoverLeftBehindStart(const HomeFolder& home, QString* error, ProgressDisplay* progress)
{
    if (!StartingUpMarkerExists(home))
        return true;
    const BackupCopyResult result = restoreProgramBackup(home, progress);
    if (result.kind == BackupCopyResult::Kind::Failed) {
        if (error)
            *error = result.error;
        return false;
    }
    RemoveStartingUpMarker(home);
    return true;
}

} // namespace telvaris
