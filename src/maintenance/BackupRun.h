#pragma once
// Backup and restore of the catalogue (BitBtnBackupClick) and the automatic backup at
// close (CheckAutomaticBackup), as the main window's buttons, its File menu and the
// command line run them. The window supplies a MaintenanceView. Owned by the main window
// (or a command); user-interface thread only.

#include "BackupCopy.h"
#include "BackupRules.h"
#include "ClosedTables.h"
#include "HomeFolder.h"
#include "MaintenanceView.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace telvaris {

class Catalogue;

// StartingUp: until start-up has opened the tables; ClosingDown: once the main window
// accepted a close request.
enum class ProgramPhase { StartingUp, Running, ClosingDown };

struct MaintenanceOutcome {
    enum class Kind {
        Completed,
        NotDue,     // the automatic rule did not ask for a backup
        SameFolder, // nothing copied, no table touched
        NoFolder,   // the backup folder text is empty
        Failed,     // the destination kept its previous files; the catalogue is open
    };
    Kind kind = Kind::Completed;
    QString message; // what was shown, or would have been, translated
    QString warning; // Completed: what went wrong besides, translated; shown after the message
};

class BackupRun {
public:
    BackupRun(Catalogue& catalogue, const HomeFolder& home, MaintenanceView& view);

    void addOtherTables(OtherTables tables) { m_others.push_back(std::move(tables)); }
    ProgramPhase phase() const { return m_phase; }
    void setPhase(ProgramPhase phase) { m_phase = phase; }
    // LastBackupTime, days since 30 December 1899 (settings line 14); set by every backup.
    double lastBackupTime() const { return m_lastBackupTime; }
    void setLastBackupTime(double days) { m_lastBackupTime = days; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // Restores from the backup folder when `sender` is BitBtnRestore, else backs the data
    // folder up into it and into the program's own backup folder. A backup resets the
    // photos counter of the catalogue and LastBackupTime. A failed copy leaves the
    // catalogue open as it was and says so, also while closing down.
    MaintenanceOutcome BitBtnBackupClick(MaintenanceSender sender, const QString& backupFolderText);

    // The automatic rule of the backup tab; backs up without a sender when it holds.
    MaintenanceOutcome CheckAutomaticBackup(int choice, const QString& photosThresholdText,
                                            const QString& daysThresholdText, const QString& backupFolderText);

private:
    MaintenanceOutcome copyWithTablesClosed(BackupDirection direction, const BackupFolders& folders);
    MaintenanceOutcome shown(MaintenanceOutcome::Kind kind, const QString& message);

    Catalogue& m_catalogue;
    HomeFolder m_home;
    MaintenanceView& m_view;
    std::vector<OtherTables> m_others;
    ProgramPhase m_phase = ProgramPhase::Running;
    double m_lastBackupTime = 0;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
};

} // namespace telvaris
