/*
 * Runs a backup or restore from the tab's folder text. BitBtnBackupClick resolves the data, backup
 * and program folders and refuses an empty or identical backup folder; copyWithTablesClosed then
 * closes the tables, copies, reopens them and reports. CheckAutomaticBackup evaluates the tab's
 * rule from the catalogue's photo counter, m_lastBackupTime and the m_now clock, then runs the
 * same backup with no sender. TitleShown and WaitCursor undo their change to the view on every
 * return, the early ones included.
 */
#include "BackupRun.h"

#include "Catalogue.h"
#include "Translator.h"

#include <QStringList>

namespace telvaris {

namespace {

// Puts the main window's title back however the operation ends.
class TitleShown {
public:
    // The current title is read before it is replaced, so the destructor puts exactly that one
    // back.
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

// Shows the message and returns it with an empty warning; used by the refusals and failures.
MaintenanceOutcome BackupRun::shown(MaintenanceOutcome::Kind kind, const QString& message)
{
    m_view.showMessage(message);
    return {kind, message, {}};
}

MaintenanceOutcome BackupRun::BitBtnBackupClick(MaintenanceSender sender, const QString& backupFolderText)
{
    // Only BitBtnRestore restores; every other sender, None from the automatic check included,
    // backs up.
    const BackupDirection direction =
        sender == MaintenanceSender::BitBtnRestore ? BackupDirection::Restore : BackupDirection::Backup;
    const SenderDisabled disabled(m_view, sender);
    const TitleShown title(m_view, TranslateText(direction == BackupDirection::Restore ? QStringLiteral("Restore operations")
                                                                                      : QStringLiteral("Backup operations")));
    const BackupFolders folders{m_catalogue.dataFolder(), backupFolderFromText(backupFolderText, m_home.path()),
                                m_home.backupFolder()};
    if (folders.backup.isEmpty())
        return shown(MaintenanceOutcome::Kind::NoFolder, TranslateText(QStringLiteral("Choose the backup folder first.")));
    // prepareBackupFolders creates B and B/images before answering, so they exist even when this
    // refuses.
    if (prepareBackupFolders(folders))
        return shown(MaintenanceOutcome::Kind::SameFolder,
                     TranslateText(QStringLiteral("Backup folder is the same as the final folder")));
    return copyWithTablesClosed(direction, folders);
}

MaintenanceOutcome BackupRun::copyWithTablesClosed(BackupDirection direction, const BackupFolders& folders)
{
    // Before start-up has opened the tables there is nothing to close or reopen, and no message is
    // shown at the end.
    const bool startingUp = m_phase == ProgramPhase::StartingUp;
    // Its destructor reopens only after close(); each path below that closes also calls reopen()
    // itself.
    ClosedTables tables(m_catalogue, ClosedTables::Scope::AllTables, m_others);
    QStringList warnings;
    bool changesLeftOut = false;
    if (!startingUp) {
        const WaitCursor wait(m_view);
        if (Status status = tables.close(); !status) {
            // A table left open with its changes would write them over restored files.
            if (direction == BackupDirection::Restore) {
                const QString message = notCompletedText(direction) + u'\n'
                    + TranslateText(QStringLiteral("The catalogue could not be written:")) + u' ' + status.message();
                (void)tables.reopen();
                return shown(MaintenanceOutcome::Kind::Failed, message);
            }
            // A full home disk must not stop a backup to another one: the tables as they
            // were last written are a whole catalogue, and the changes stay open here.
            changesLeftOut = true;
            // The flag set above keeps the photo counter from being reset, since this backup lacks
            // the changes still open.
            warnings.append(TranslateText(QStringLiteral(
                                "The latest changes could not be written in the home folder and are not in this backup:"))
                            + u' ' + status.message());
        }
    }
    // Starts as Copied; always overwritten by the copy below.
    BackupCopyResult copied;
    {
        const WaitCursor wait(m_view);
        // keepReplacedTables stays at its default false, so a restore here keeps no replaced
        // tables.
        copied = copyBackupFolders(direction, folders, m_view.progress());
    }
    if (!startingUp) {
        const WaitCursor wait(m_view);
        // Reopened whatever the copy's result; a reopen failure is reported instead of it, and the
        // counter and LastBackupTime then stay unchanged.
        if (Status status = tables.reopen(); !status)
            return shown(MaintenanceOutcome::Kind::Failed,
                         TranslateText(QStringLiteral("The catalogue cannot be opened:")) + u' ' + status.message());
        // Search data is rebuilt only after a successful restore, once the restored tables are
        // open.
        if (copied.kind == BackupCopyResult::Kind::Copied && direction == BackupDirection::Restore)
            m_catalogue.RefreshSearchData();
    }
    // A restore that found no backup is reported like a failed copy, after the tables were
    // reopened above.
    if (copied.kind == BackupCopyResult::Kind::Failed || copied.kind == BackupCopyResult::Kind::NoBackup)
        return shown(MaintenanceOutcome::Kind::Failed, notCompletedText(direction) + u'\n' + copied.error);

    // LastBackupTime moves even when changes were left out; the counter is reset only when all
    // were written.
    if (direction == BackupDirection::Backup) {
        if (!changesLeftOut)
            m_catalogue.setPhotosStoredSinceBackup(0);
        m_lastBackupTime = daysSince1899(m_now());
    }
    if (!copied.warning.isEmpty())
        warnings.append(copied.warning);
    // The untranslated word is joined first, so the key translated is "Backup completed" or
    // "Restore completed".
    const QString completed = TranslateText(operationWord(direction) + QStringLiteral(" completed"));
    const MaintenanceOutcome outcome{MaintenanceOutcome::Kind::Completed, completed, warnings.join(u'\n')};
    // What a backup left out is said even at close: the user would otherwise count on it.
    if (!startingUp && (m_phase != ProgramPhase::ClosingDown || !outcome.warning.isEmpty()))
        m_view.showMessage(outcome.warning.isEmpty() ? completed : completed + u'\n' + outcome.warning);
    return outcome;
}

MaintenanceOutcome BackupRun::CheckAutomaticBackup(int choice, const QString& photosThresholdText,
                                                   const QString& daysThresholdText, const QString& backupFolderText)
{
    // The counter comes from the catalogue and the time from m_lastBackupTime, which only backups
    // here and setLastBackupTime change.
    const AutomaticBackupState state{choice, photosThresholdText, daysThresholdText,
                                     m_catalogue.photosStoredSinceBackup(), m_lastBackupTime};
    // Today comes from the settable clock, so a test can choose the date.
    if (!automaticBackupDue(state, m_now().date()))
        return {MaintenanceOutcome::Kind::NotDue, {}, {}};
    return BitBtnBackupClick(MaintenanceSender::None, backupFolderText);
}

} // namespace telvaris
