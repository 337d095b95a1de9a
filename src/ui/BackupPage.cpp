/*
 * Connects the backup page's buttons, radio choices and menu actions in TFormPhotoManager to two
 * maintenance runs. m_run handles backup, restore and the automatic backup; m_programCopy handles
 * copying the program files. Destructive steps are confirmed first with a No default.
 * catalogueShownAgain lets the window reload the catalogue, and its flag is true when the contents
 * were replaced. Both runs receive *this and call back through title, setTitle, setWaitCursor,
 * setSenderEnabled, showMessage and askYesNo.
 */
#include "BackupPage.h"

#include "Catalogue.h"
#include "EraseTables.h"
#include "MainWindowSettings.h"
#include "MessageBoxes.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace telvaris {

BackupPage::BackupPage(TFormPhotoManager& window, Catalogue& catalogue, const HomeFolder& home, ProgressDisplay* progress)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_progress(progress), m_run(catalogue, home, *this), m_programCopy(catalogue, home, *this)
{
    Ui::TFormPhotoManager& ui = window.ui();
    connect(ui.BitBtnBackup, &QPushButton::clicked, this, [this] { backupOrRestore(MaintenanceSender::BitBtnBackup); });
    connect(ui.BitBtnRestore, &QPushButton::clicked, this, [this] { backupOrRestore(MaintenanceSender::BitBtnRestore); });
    // The menu action passes None, so setSenderEnabled falls back to the program-copy button for
    // it.
    connect(ui.Backup1, &QAction::triggered, this, [this] { backupOrRestore(MaintenanceSender::None); });
    connect(ui.BitBtn9, &QPushButton::clicked, this, &BackupPage::BitBtn9Click);
    // toggled fires for the button that is unchecked as well as the one checked, so the handler
    // runs twice per change.
    for (QRadioButton* choice : {ui.RadioButtonBackupChoice0, ui.RadioButtonBackupChoice1, ui.RadioButtonBackupChoice2,
                                 ui.RadioButtonBackupChoice3})
        connect(choice, &QRadioButton::toggled, this, &BackupPage::RadioGroupBackupChoicesClick);
    connect(ui.Button28, &QPushButton::clicked, this, [this] {
        // The question carries the photo count, so the user sees how much is about to go.
        const QString question = TranslateText(QStringLiteral("Erase all data from the photo database?")) + u'\n'
            + TranslateText(QStringLiteral("Photos deleted for good, with their pictures, albums and links:")) + u' '
            + QString::number(m_catalogue.photos().count());
        if (!AskYesNo(&m_window, question, QMessageBox::No))
            return;
        Button28Click(m_catalogue);
        // true, because the catalogue contents were replaced.
        emit catalogueShownAgain(true);
    });
    connect(ui.Button29, &QPushButton::clicked, this, [this] {
        const QString question = TranslateText(QStringLiteral("Erase all data from the people database?")) + u'\n'
            + TranslateText(QStringLiteral("Entries deleted for good, with their links to photos:")) + u' '
            + QString::number(m_catalogue.people().count());
        if (!AskYesNo(&m_window, question, QMessageBox::No))
            return;
        Button29Click(m_catalogue);
        emit catalogueShownAgain(true);
    });
    connect(ui.BitBtnCopyExeFilesToDirectory, &QPushButton::clicked, this,
            [this] { BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::BitBtnCopyExeFilesToDirectory); });
    connect(ui.ExportProgramandData1, &QAction::triggered, this,
            [this] { BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None); });
    // Matches the threshold boxes to the radio choice loaded at start.
    RadioGroupBackupChoicesClick();
}

void BackupPage::backupOrRestore(MaintenanceSender sender)
{
    const QString folder = m_window.ui().EditDatabaseBackupDirectory->text();
    // Without a folder the run says what is missing; with one, a restore asks first.
    if (sender == MaintenanceSender::BitBtnRestore && !folder.trimmed().isEmpty()) {
        const QString question = TranslateText(QStringLiteral("Replace the catalogue with the backup in this folder?"))
            + u'\n' + folder.trimmed() + u'\n'
            + TranslateText(QStringLiteral("Every change made since that backup is lost.")) + u' '
            + TranslateText(QStringLiteral("Photos in the catalogue now:")) + u' '
            + QString::number(m_catalogue.photos().count());
        if (!AskYesNo(&m_window, question, QMessageBox::No))
            return;
    }
    const MaintenanceOutcome outcome = m_run.BitBtnBackupClick(sender, folder);
    // Only a completed restore counts as replaced. A backup, or a restore that did not complete,
    // still emits false.
    const bool replaced = sender == MaintenanceSender::BitBtnRestore && outcome.kind == MaintenanceOutcome::Kind::Completed;
    emit catalogueShownAgain(replaced);
}

void BackupPage::BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender sender)
{
    QFileDialog chooser(&m_window, programCopyDialogTitle(), programCopyInitialFolder());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        m_programCopy.BitBtnCopyExeFilesToDirectoryClick(sender, chooser.selectedFiles().first());
}

void BackupPage::RadioGroupBackupChoicesClick()
{
    const ThresholdBoxes boxes = thresholdBoxesFor(checkedBackupChoice(m_window));
    m_window.ui().EditNewFotosForBackUp->setVisible(boxes.photosVisible);
    m_window.ui().EditDaysPassedForBackup->setVisible(boxes.daysVisible);
}

void BackupPage::CheckAutomaticBackup()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    // The phase is set before the check, which marks this as the closing-down path.
    m_run.setPhase(ProgramPhase::ClosingDown);
    const MaintenanceOutcome outcome =
        m_run.CheckAutomaticBackup(checkedBackupChoice(m_window), ui.EditNewFotosForBackUp->text(),
                                   ui.EditDaysPassedForBackup->text(), ui.EditDatabaseBackupDirectory->text());
    // When nothing was due, the catalogue is not reloaded.
    if (outcome.kind != MaintenanceOutcome::Kind::NotDue)
        emit catalogueShownAgain(false);
}

void BackupPage::BitBtn9Click()
{
    QLineEdit* folder = m_window.ui().EditDatabaseBackupDirectory;
    const BackupFolderDialog dialog = backupFolderDialogFor(folder->text());
    QFileDialog chooser(&m_window, TranslateText(QStringLiteral("Database backup directory")), dialog.initialFolder);
    // AnyFile with a proposed file lets the user pick a place in the chooser; only the folder of
    // the chosen path is kept.
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.selectFile(dialog.proposedFile);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        folder->setText(backupFolderText(QFileInfo(chooser.selectedFiles().first()).path()));
}

QString BackupPage::title() const
{
    return m_window.windowTitle();
}

void BackupPage::setTitle(const QString& title)
{
    m_window.setWindowTitle(title);
}

void BackupPage::setWaitCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void BackupPage::setSenderEnabled(MaintenanceSender sender, bool enabled)
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    // Any sender other than the two backup buttons, None included, maps to the program-copy
    // button.
    QWidget* button = sender == MaintenanceSender::BitBtnBackup    ? static_cast<QWidget*>(ui.BitBtnBackup)
                      : sender == MaintenanceSender::BitBtnRestore ? ui.BitBtnRestore
                                                                   : ui.BitBtnCopyExeFilesToDirectory;
    button->setEnabled(enabled);
    // repaint() draws the change now instead of waiting for the event loop.
    button->repaint();
}

void BackupPage::showMessage(const QString& text)
{
    // The confirmation style of every message box, also for plain information.
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text, QMessageBox::Ok, &m_window);
    KeepTitleWhole(box);
    box.exec();
}

bool BackupPage::askYesNo(const QString& text)
{
    return AskYesNo(&m_window, text);
}

} // namespace telvaris
