#pragma once
// The "Database backup" page of the main window and the File menu's "Backup": the two big
// buttons, the folder chooser, the automatic choice with its threshold boxes, the erase
// buttons, and the automatic backup at close; and the copy of the program with its data
// ("Copy now", File > "Export Program and Data"). The work is BackupRun's and
// ProgramCopy's; this class shows it.
// User-interface thread only.

#include "BackupRun.h"
#include "ProgramCopy.h"

#include <QObject>

#include <memory>

namespace telvaris {

class Catalogue;
class HomeFolder;
class ProgressDisplay;
class TFormPhotoManager;

class BackupPage : public QObject, public MaintenanceView {
    Q_OBJECT
public:
    BackupPage(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home, ProgressDisplay* progress);

    BackupRun& run() { return m_run; }
    ProgramCopy& programCopy() { return m_programCopy; }
    // At close, after the window accepted the close request.
    void CheckAutomaticBackup();
    // The threshold boxes that the chosen rule uses.
    void RadioGroupBackupChoicesClick();

    ProgressDisplay* progress() override { return m_progress; }
    QString title() const override;
    void setTitle(const QString& title) override;
    void setWaitCursor(bool busy) override;
    void setSenderEnabled(MaintenanceSender sender, bool enabled) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;

signals:
    // The tables were closed and opened again, replaced or emptied: the window shows the
    // current row again, and with `searchDataChanged` also refills its search controls.
    void catalogueShownAgain(bool searchDataChanged);

private:
    void backupOrRestore(MaintenanceSender sender);

    void BitBtn9Click();
    void BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender sender);

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    ProgressDisplay* m_progress;
    BackupRun m_run;
    ProgramCopy m_programCopy;
};

} // namespace telvaris
