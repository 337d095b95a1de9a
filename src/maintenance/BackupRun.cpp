#include "BackupRun.h"

#include "Catalogue.h"
#include "Translator.h"

namespace telvaris {

namespace {

// Puts the main window's title back however the operation ends.
class TitleShown {
public:
    TitleShown(MaintenanceView& view, const QString& title) : m_view(view), m_previous(view.title())
    {
        m_view.setTitle(title);
    }
    ~TitleShown() { m_view.setTitle(m_previous); }
    TitleShown(const TitleShown&) = delete;
    TitleShown& operator=(const TitleShown&) = delete;

private:
    MaintenanceView& m_view;
    QString m_previous;
};

class WaitCursor {
public:
    explicit WaitCursor(MaintenanceView& view) : m_view(view) { m_view.setWaitCursor(true); }
    ~WaitCursor() { m_view.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    MaintenanceView& m_view;
};

QString notCompletedText(BackupDirection direction)
{
    return direction == BackupDirection::Restore
        ? TranslateText(QStringLiteral("Restore not completed: the catalogue was left as it was."))
        : TranslateText(QStringLiteral("Backup not completed: the tables already in the backup folder were kept."));
}

} // namespace

BackupRun::BackupRun(Catalogue& catalogue, const HomeFolder& home, MaintenanceView& view)
    : m_catalogue(catalogue), m_home(home), m_view(view)
{
}

MaintenanceOutcome BackupRun::shown(MaintenanceOutcome::Kind kind, const QString& message)
{
    m_view.showMessage(message);
    return {kind, message};
}

MaintenanceOutcome BackupRun::BitBtnBackupClick(MaintenanceSender sender, const QString& backupFolderText)
{
    const BackupDirection direction =
        sender == MaintenanceSender::BitBtnRestore ? BackupDirection::Restore : BackupDirection::Backup;
    const SenderDisabled disabled(m_view, sender);
    const TitleShown title(m_view, TranslateText(direction == BackupDirection::Restore ? QStringLiteral("Restore operations")
                                                                                      : QStringLiteral("Backup operations")));
    const BackupFolders folders{m_catalogue.dataFolder(), backupFolderFromText(backupFolderText, m_home.path()),
                                m_home.backupFolder()};
    if (folders.backup.isEmpty())
        return shown(MaintenanceOutcome::Kind::NoFolder, TranslateText(QStringLiteral("Choose the backup folder first.")));
    if (prepareBackupFolders(folders))
        return shown(MaintenanceOutcome::Kind::SameFolder,
                     TranslateText(QStringLiteral("Backup folder is the same as the final folder")));
    return copyWithTablesClosed(direction, folders);
}

MaintenanceOutcome BackupRun::copyWithTablesClosed(BackupDirection direction, const BackupFolders& folders)
{
    const bool startingUp = m_phase == ProgramPhase::StartingUp;
    ClosedTables tables(m_catalogue, ClosedTables::Scope::AllTables, m_others);
    if (!startingUp) {
        const WaitCursor wait(m_view);
        if (Status status = tables.close(); !status) {
            const QString message = notCompletedText(direction) + u'\n'
                + TranslateText(QStringLiteral("The catalogue could not be written:")) + u' ' + status.message();
            (void)tables.reopen();
            return shown(MaintenanceOutcome::Kind::Failed, message);
        }
    }
    BackupCopyResult copied;
    {
        const WaitCursor wait(m_view);
        copied = copyBackupFolders(direction, folders, m_view.progress());
    }
    if (!startingUp) {
        const WaitCursor wait(m_view);
        if (Status status = tables.reopen(); !status)
            return shown(MaintenanceOutcome::Kind::Failed,
                         TranslateText(QStringLiteral("The catalogue cannot be opened:")) + u' ' + status.message());
        if (copied.kind == BackupCopyResult::Kind::Copied && direction == BackupDirection::Restore)
            m_catalogue.RefreshSearchData();
    }
    if (copied.kind == BackupCopyResult::Kind::Failed)
        return shown(MaintenanceOutcome::Kind::Failed, notCompletedText(direction) + u'\n' + copied.error);

    if (direction == BackupDirection::Backup) {
        m_catalogue.setPhotosStoredSinceBackup(0);
        m_lastBackupTime = daysSince1899(m_now());
    }
    const QString completed = TranslateText(operationWord(direction) + QStringLiteral(" completed"));
    if (startingUp || m_phase == ProgramPhase::ClosingDown)
        return {MaintenanceOutcome::Kind::Completed, completed};
    return shown(MaintenanceOutcome::Kind::Completed, completed);
}

MaintenanceOutcome BackupRun::CheckAutomaticBackup(int choice, const QString& photosThresholdText,
                                                   const QString& daysThresholdText, const QString& backupFolderText)
{
    const AutomaticBackupState state{choice, photosThresholdText, daysThresholdText,
                                     m_catalogue.photosStoredSinceBackup(), m_lastBackupTime};
    if (!automaticBackupDue(state, m_now().date()))
        return {MaintenanceOutcome::Kind::NotDue, {}};
    return BitBtnBackupClick(MaintenanceSender::None, backupFolderText);
}

} // namespace telvaris
