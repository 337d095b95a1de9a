/*
 * Carries the settings record between the main window's controls and a PhotoSettings value.
 * applySettingsToWindow writes each shown field into its control, and collectSettingsFromWindow
 * starts from a copy of `unshown` and overwrites the same fields from the controls, so fields
 * without a control pass through unchanged. The automatic backup choice is four radio buttons,
 * turned into an index from 0 to 3 by their position in one list.
 */
#include "MainWindowSettings.h"

#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QRadioButton>

namespace telvaris {

namespace {

// A button's position here is the stored backupChoice: choice 2 is RadioButtonBackupChoice2.
QList<QRadioButton*> backupChoices(Ui::TFormPhotoManager& ui)
{
    return {ui.RadioButtonBackupChoice0, ui.RadioButtonBackupChoice1, ui.RadioButtonBackupChoice2,
            ui.RadioButtonBackupChoice3};
}

} // namespace

int checkedBackupChoice(TFormPhotoManager& window)
{
    const QList<QRadioButton*> choices = backupChoices(window.ui());
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i]->isChecked())
            return i;
    // With no button checked the choice reads as 0.
    return 0;
}

void applySettingsToWindow(TFormPhotoManager& window, const PhotoSettings& settings)
{
    Ui::TFormPhotoManager& ui = window.ui();
    // Lines 9 to 12 first, as they are read; then 2 to 8 in the file's order.
    ui.EditDatabaseBackupDirectory->setText(settings.backupFolder);
    const QList<QRadioButton*> choices = backupChoices(ui);
    // An out-of-range choice such as 4 or -1 leaves the buttons as they were instead of indexing
    // past the list.
    if (settings.backupChoice >= 0 && settings.backupChoice < choices.size())
        choices[settings.backupChoice]->setChecked(true);
    ui.EditNewFotosForBackUp->setText(settings.photosForBackup);
    ui.EditDaysPassedForBackup->setText(settings.daysForBackup);

    ui.PageControlGridsPhotos->setCurrentIndex(settings.photoViewPage);
    ui.PageControl1->setCurrentIndex(settings.mainPage);
    ui.EditPort->setText(settings.serverPort);
    ui.CheckBoxEnableServerFunctions->setChecked(settings.serverEnabled);
    ui.EditPasswordHttpServer->setText(settings.serverPassword);
    window.setColorValue(settings.windowColor);
    ui.EditUserTelvaris->setText(settings.serviceUser);
}

PhotoSettings collectSettingsFromWindow(TFormPhotoManager& window, const PhotoSettings& unshown)
{
    Ui::TFormPhotoManager& ui = window.ui();
    PhotoSettings settings = unshown;
    settings.photoViewPage = ui.PageControlGridsPhotos->currentIndex();
    settings.mainPage = ui.PageControl1->currentIndex();
    settings.serverPort = ui.EditPort->text();
    settings.serverEnabled = ui.CheckBoxEnableServerFunctions->isChecked();
    settings.serverPassword = ui.EditPasswordHttpServer->text();
    settings.windowColor = window.colorValue();
    settings.serviceUser = ui.EditUserTelvaris->text();
    settings.backupFolder = ui.EditDatabaseBackupDirectory->text();
    // The value read back is therefore always 0 to 3, even after an out-of-range value was
    // applied.
    settings.backupChoice = checkedBackupChoice(window);
    settings.photosForBackup = ui.EditNewFotosForBackUp->text();
    settings.daysForBackup = ui.EditDaysPassedForBackup->text();
    return settings;
}

} // namespace telvaris
