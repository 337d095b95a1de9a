// The program's start and close on a real home folder: the splash, the settings written at
// close and applied at the next start, the help key, and a close that cannot write.

#include "BackupPage.h"
#include "Catalogue.h"
#include "ImportPage.h"
#include "PhotoViews.h"
#include "SearchPage.h"
#include "ServerSetupPage.h"
#include "InstanceRaise.h"
#include "ProgramTestSupport.h"
#include "TFormPhotoManager.h"
#include "TFormPhotoManagerhelp.h"
#include "ui_TFormPhotoManager.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        // The maintainers' translation prompts would wait for an answer.
        appTranslator().setTranslatorAllowed(false);
    }
    void TearDown() override
    {
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }
    QString home() const { return m_home.path(); }
    QTemporaryDir m_home;
};

// Two starts on one home folder: the first changes a setting on several pages and closes to write
// them, and the second start must show every one again, including a web server answering on the
// saved port.
TEST_F(ProgramTest, SettingsWrittenAtCloseComeBackAtTheNextStart)
{
    // Taken once, before the first start, so the value written at close and the value read back at
    // the next start can be compared.
    const double lastBackup = daysSince1899(QDateTime::currentDateTime().addDays(-1));
    {
        // The first RunningProgram is destroyed at the closing brace of this block, before the
        // settings file is checked and before the second start begins.
        RunningProgram first = startProgram(home(), "BitBtnEnglish");
        ASSERT_TRUE(first.program);
        TFormPhotoManager& window = first.program->mainWindow();
        Ui::TFormPhotoManager& ui = window.ui();
        EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/startingUp")));
        EXPECT_TRUE(ui.ImageImportFile->isVisible());
        EXPECT_TRUE(ui.BitBtnExitGeral->isVisible());
        // Index 3 of the photo views and index 5 of the main pages are non-default choices, so the
        // second start can only show them if it read them back.
        ui.PageControlGridsPhotos->setCurrentIndex(3);
        ui.PageControl1->setCurrentIndex(5);
        ui.EditPort->setText(QStringLiteral("0")); // any free port: the next start serves
        ui.CheckBoxEnableServerFunctions->setChecked(true);
        ui.EditPasswordHttpServer->setText(QStringLiteral("it's mine"));
        window.findChild<QPushButton*>(QStringLiteral("PanelColorSkyBlue"))->click();
        ui.EditUserTelvaris->setText(QStringLiteral("ana"));
        ui.EditDatabaseBackupDirectory->setText(home() + QStringLiteral("/usb/backup/"));
        ui.RadioButtonBackupChoice3->setChecked(true);
        ui.EditNewFotosForBackUp->setText(QStringLiteral("7"));
        ui.EditDaysPassedForBackup->setText(QStringLiteral("3"));
        // Below both thresholds, so that the close makes no automatic backup.
        first.program->catalogue().setPhotosStoredSinceBackup(5);
        // One day since the last backup against the three days set, and 5 new photos against the 7
        // set, means neither rule for an automatic backup holds at this close.
        first.program->backupPage().run().setLastBackupTime(lastBackup);
        // close() returns true only when the close was accepted, and a refused settings write
        // makes it return false.
        ASSERT_TRUE(window.close());
    }
    ASSERT_TRUE(QFileInfo::exists(home() + QStringLiteral("/TelvarisPhoto.ini")));

    // Started through the splash button BitBtn3; every value checked below was set by the first
    // program, not by this start.
    RunningProgram second = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(second.program);
    Ui::TFormPhotoManager& ui = second.program->mainWindow().ui();
    EXPECT_EQ(ui.PageControlGridsPhotos->currentIndex(), 3);
    EXPECT_EQ(ui.PageControl1->currentIndex(), 5);
    EXPECT_EQ(ui.EditPort->text(), QStringLiteral("0"));
    // The saved port is 0, so the server was started because the enable checkbox was saved as
    // checked, and port() reports the port it actually bound.
    ASSERT_TRUE(second.program->serverSetupPage().server().isActive());
    {
        // A browser reaches the running program's catalogue.
        QNetworkAccessManager browser;
        QNetworkReply* reply = browser.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(second.program->serverSetupPage().server().port()))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // wait() runs the event loop for up to 5000 ms so the request can complete, and fails the
        // check if the reply never finishes.
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_EQ(reply->rawHeader("Server"), QByteArray("TELVARIS Photo manager byBRIX"));
        // The reply belongs to the caller; deleteLater() frees it once control is back in an event
        // loop.
        reply->deleteLater();
    }
    EXPECT_FALSE(ui.RichEditExplainServerFunctions->isVisibleTo(&second.program->mainWindow()));
    EXPECT_TRUE(ui.CheckBoxEnableServerFunctions->isChecked());
    EXPECT_EQ(ui.EditPasswordHttpServer->text(), QStringLiteral("it's mine"));
    // The colour chosen in the first run with the PanelColorSkyBlue button, read back as a number.
    EXPECT_EQ(second.program->mainWindow().colorValue(), 0xF0CAA6);
    EXPECT_EQ(ui.EditUserTelvaris->text(), QStringLiteral("ana"));
    EXPECT_EQ(ui.EditDatabaseBackupDirectory->text(), home() + QStringLiteral("/usb/backup/"));
    EXPECT_TRUE(ui.RadioButtonBackupChoice3->isChecked());
    EXPECT_EQ(ui.EditNewFotosForBackUp->text(), QStringLiteral("7"));
    EXPECT_EQ(ui.EditDaysPassedForBackup->text(), QStringLiteral("3"));
    // The stored-photo counter comes back unchanged, so no backup reset it at the first close.
    EXPECT_EQ(second.program->catalogue().photosStoredSinceBackup(), 5);
    // The time is a fractional day count and may not come back bit for bit, so a small tolerance
    // is allowed.
    EXPECT_NEAR(second.program->backupPage().run().lastBackupTime(), lastBackup, 1e-6);
    // No automatic backup ran at the first close, so the chosen backup folder was never created.
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/usb/backup")));
    EXPECT_TRUE(second.program->mainWindow().close());
}

// The first close happens with the photo-count rule chosen and 101 new photos, and must make the
// backup: both the chosen folder and the home folder's own backup folder receive a copy, and the
// counter and last-backup time come back reset.
TEST_F(ProgramTest, CloseMakesTheAutomaticBackupWhenItsRuleHolds)
{
    {
        RunningProgram first = startProgram(home(), "BitBtnEnglish");
        ASSERT_TRUE(first.program);
        Ui::TFormPhotoManager& ui = first.program->mainWindow().ui();
        // Choice 1 shows only the new-photos field and hides the days field, so the rule in force
        // is the photo count.
        ui.RadioButtonBackupChoice1->setChecked(true);
        EXPECT_FALSE(ui.EditNewFotosForBackUp->isHidden());
        EXPECT_TRUE(ui.EditDaysPassedForBackup->isHidden());
        ui.EditDatabaseBackupDirectory->setText(home() + QStringLiteral("/usb/"));
        // 101 new photos is expected to exceed the threshold in force, so the close makes the
        // automatic backup.
        first.program->catalogue().setPhotosStoredSinceBackup(101);
        ASSERT_TRUE(first.program->mainWindow().close());
    }
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/usb/photos.txt")));
    // A second copy lands in the home folder's backup folder as well as in the chosen one.
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/backup/photos.txt")));

    RunningProgram second = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(second.program);
    // The backup set the counter back to 0, and that value was written at the same close.
    EXPECT_EQ(second.program->catalogue().photosStoredSinceBackup(), 0);
    // Later than one day ago means the time was renewed by the backup the close just made.
    EXPECT_GT(second.program->backupPage().run().lastBackupTime(), daysSince1899(QDateTime::currentDateTime().addDays(-1)));
    EXPECT_TRUE(second.program->mainWindow().close());
}

// Answers the next message box and remembers its text.
void answerNextMessage(QString* text)
{
    // The box is modal, so the code that opens it does not return until the box closes; this
    // repeating 10 ms timer fires inside the box's own event loop and finds it there. It must
    // therefore be armed before the call that shows the box.
    auto* poll = new QTimer;
    // The timer is both sender and context, and it deletes itself only after it has answered one
    // box; until then it keeps polling.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The small-screen note of the offscreen screen stays open beside the program.
        if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
            *text = box->text();
            // accept() closes the box as confirmed, which returns control to the code that opened
            // it.
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Answers the next message box and remembers its text and icon.
void answerNextMessage(QString* text, QMessageBox::Icon* icon)
{
    // Polls the same way as the overload above and also records the icon, so a caller can check
    // which kind of box the program showed.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text, icon] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
            *text = box->text();
            *icon = box->icon();
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Writes small solid-colour pictures into folder, creating it and any missing parents first; each
// file's format follows its name's suffix.
void writePictures(const QString& folder, const QStringList& names)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The hue goes up by 40 for each picture, so the first is 40 and the second 80, and no two
    // files hold the same pixels.
    int hue = 0;
    for (const QString& name : names) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(hue += 40, 200, 200));
        // ASSERT_TRUE inside a void helper returns from this helper only; the failure is still
        // recorded, but the calling test keeps running.
        ASSERT_TRUE(picture.save(folder + u'/' + name));
    }
}

// Imports a folder and answers the summary box shown at the end, keeping its text nowhere.
void importQuietly(TelvarisProgram& program, const QString& folder)
{
    QString summary;
    answerNextMessage(&summary);
    program.importPage().importFolder(folder);
    // Runs events still queued after the import before the caller checks the window.
    QApplication::processEvents();
}

// A first start with `names` imported from the home folder's Photos folder.
RunningProgram startWithPictures(const QString& home, const QStringList& names)
{
    // The pictures are written before the start, so the import below finds all of them.
    writePictures(home + QStringLiteral("/Photos"), names);
    RunningProgram running = startProgram(home, "BitBtnEnglish");
    // If the start failed, the import is skipped and the empty result goes back, so the caller's
    // ASSERT_TRUE reports the failure.
    if (running.program)
        importQuietly(*running.program, home + QStringLiteral("/Photos"));
    return running;
}

// Names of every placement from rows(), not only the visible ones, sorted so that comparisons do
// not depend on catalogue order.
QStringList placementNames(Catalogue& catalogue)
{
    QStringList names;
    for (const auto& entry : catalogue.placements().rows())
        names << entry.row.Name;
    names.sort();
    return names;
}

// Runs a backup from each of its two entry points, moving to another photo first each time, and
// checks that the current photo, scroll position, title and name field are all unchanged
// afterwards; then the name field and the navigator's Delete must still act on that photo.
TEST_F(ProgramTest, AfterABackupEveryActionWorksOnThePhotoShown)
{
    RunningProgram running = startWithPictures(home(), {"a.png", "b.png", "c.png", "d.png"});
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    Catalogue& catalogue = running.program->catalogue();
    PhotoViews& views = running.program->views();
    // Four pictures imported give four results before any backup.
    ASSERT_EQ(views.ResultCount(), 4);
    ui.EditDatabaseBackupDirectory->setText(home() + QStringLiteral("/usb/"));
    ui.PageControl1->setCurrentWidget(ui.TabSheetPhotoData);
    // The navigator's buttons are found by object name: the navigator's name followed by the
    // action.
    QToolButton* next = ui.DBNavigator1->findChild<QToolButton*>(QStringLiteral("DBNavigator1Next"));

    // The button on the backup page, then the File menu, each after choosing another photo.
    const std::function<void()> backups[] = {[&ui] { ui.BitBtnBackup->click(); }, [&ui] { ui.Backup1->trigger(); }};
    for (const auto& backup : backups) {
        // Moving on first makes the photo shown differ from the first row, so a backup that reset
        // the position would be caught.
        next->click();
        const QString chosen = catalogue.placements().current()->Name;
        const int position = views.scrollBar()->value();
        const QString title = window.windowTitle();
        QString message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answerNextMessage(&message, &icon);
        backup();
        EXPECT_EQ(message, QStringLiteral("Backup completed"));
        // A completed backup is reported with the Question icon, which tells this box apart from a
        // warning.
        EXPECT_EQ(icon, QMessageBox::Question);
        ASSERT_NE(catalogue.placements().current(), nullptr);
        EXPECT_EQ(catalogue.placements().current()->Name, chosen);
        EXPECT_EQ(views.scrollBar()->value(), position);
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_EQ(ui.DBEdit1->text(), chosen);
    }
    ASSERT_TRUE(QFileInfo::exists(home() + QStringLiteral("/usb/namesGroups.txt")));

    // Typing a name renames the photo shown; Delete deletes it.
    const QString shown = catalogue.placements().current()->Name;
    ui.DBEdit1->setText(QStringLiteral("renamed.png"));
    // setText alone does not commit; the field commits when editingFinished is emitted, as on
    // Enter or on leaving it.
    emit ui.DBEdit1->editingFinished();
    QStringList expected = placementNames(catalogue);
    EXPECT_TRUE(expected.contains(QStringLiteral("renamed.png")));
    EXPECT_FALSE(expected.contains(shown));
    // singleShot(0) fires inside the confirmation box's event loop once Delete opens it, and
    // presses Yes there.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    ui.DBNavigator1->findChild<QToolButton*>(QStringLiteral("DBNavigator1Delete"))->click();
    // After the rename the photo shown is renamed.png, so that is the name Delete must remove.
    expected.removeOne(QStringLiteral("renamed.png"));
    EXPECT_EQ(placementNames(catalogue), expected);
    EXPECT_TRUE(window.close());
}

// Restores a backup of 2 photos over a catalogue of 5, then erases people and photos, and checks
// that the title, scroll bar, folder list, name field and picture box follow each change without a
// restart.
TEST_F(ProgramTest, RestoreAndEraseShowTheNewCatalogueAtOnce)
{
    writePictures(home() + QStringLiteral("/Photos/first"), {"a.png", "b.png"});
    writePictures(home() + QStringLiteral("/Photos/later"), {"c.png", "d.png", "e.png"});
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    Catalogue& catalogue = running.program->catalogue();
    PhotoViews& views = running.program->views();
    auto* folders = ui.TabSheetList->findChild<QListWidget*>(QStringLiteral("ListBoxSearchDir"));
    auto* people = window.findChild<QListWidget*>(QStringLiteral("ListBoxSearchPeople"));
    ASSERT_TRUE(folders && people);
    // True while some entry in the folder list ends with /later, that is, while the second
    // import's folder is still in the catalogue.
    auto laterListed = [folders] { return !folders->findItems(QStringLiteral("/later"), Qt::MatchEndsWith).isEmpty(); };
    ui.EditDatabaseBackupDirectory->setText(home() + QStringLiteral("/usb/"));
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    importQuietly(*running.program, home() + QStringLiteral("/Photos/first"));
    answerNextMessage(&message, &icon);
    // This backup holds only the two photos from the first folder; the restore below goes back to
    // it.
    ui.BitBtnBackup->click();
    importQuietly(*running.program, home() + QStringLiteral("/Photos/later"));
    ASSERT_EQ(views.ResultCount(), 5);
    ASSERT_TRUE(laterListed());
    // Value 4 is the fifth and last photo, so the title reads 5 of 5, and a restore must then move
    // the position back inside the smaller catalogue.
    views.scrollBar()->setValue(4);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager - 5 of 5 photos."));

    {
        // The restore asks first, naming what is lost; No, the default, keeps the catalogue.
        BoxAnswers no(QMessageBox::No);
        // The no object answers every message box shown while it exists with No, and records each
        // box's text, icon and default button; only the confirmation appears.
        ui.BitBtnRestore->click();
        EXPECT_EQ(no.texts, QStringList{QStringLiteral("Replace the catalogue with the backup in this folder?\n") + home()
                                        + QStringLiteral("/usb/\nEvery change made since that backup is lost. Photos in the catalogue now: 5")});
        EXPECT_EQ(no.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
        EXPECT_EQ(views.ResultCount(), 5);
    }
    {
        BoxAnswers yes(QMessageBox::Yes);
        ui.BitBtnRestore->click();
        // Two boxes appear: the confirmation, answered Yes, then the completion note.
        ASSERT_EQ(yes.texts.size(), 2);
        EXPECT_EQ(yes.texts[1], QStringLiteral("Restore completed"));
        EXPECT_EQ(yes.icons[1], QMessageBox::Question);
    }
    // The catalogue is back to the backup's 2 photos, so the scroll bar's last index is 1 and the
    // later folder is no longer listed.
    EXPECT_EQ(views.ResultCount(), 2);
    EXPECT_EQ(views.scrollBar()->maximum(), 1);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" of 2 photos."))) << window.windowTitle().toStdString();
    EXPECT_FALSE(laterListed());
    // The folder list is refilled from the restored catalogue, not merely emptied.
    EXPECT_GT(folders->count(), 0);
    ASSERT_NE(catalogue.placements().current(), nullptr);
    // The name field follows the restored current photo.
    EXPECT_EQ(views.renameEdit()->text(), catalogue.placements().current()->Name);

    // The people's register emptied: the links list loses them.
    const auto ana = catalogue.people().append({0, QStringLiteral("Ana"), QStringLiteral("Family"), {}, {}});
    ASSERT_TRUE(ana);
    running.program->searchPage().FillSearchControls();
    ASSERT_EQ(people->count(), 1);
    {
        // Each erase asks first, naming what goes; No, the default, keeps everything.
        BoxAnswers no(QMessageBox::No);
        // Button29 erases people and Button28 erases photos, in that order, as the two recorded
        // texts show; both are refused here.
        ui.Button29->click();
        ui.Button28->click();
        EXPECT_EQ(no.texts, (QStringList{QStringLiteral("Erase all data from the people database?\n"
                                                        "Entries deleted for good, with their links to photos: 1"),
                                         QStringLiteral("Erase all data from the photo database?\n"
                                                        "Photos deleted for good, with their pictures, albums and links: 2")}));
        EXPECT_EQ(no.defaults, (QList<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::No}));
        EXPECT_EQ(catalogue.people().count(), 1);
        EXPECT_EQ(views.ResultCount(), 2);
    }
    // This object stays in scope to the end of the test, answering Yes to both erase confirmations
    // and to any later box.
    BoxAnswers yes(QMessageBox::Yes);
    ui.Button29->click();
    EXPECT_EQ(catalogue.people().count(), 0);
    EXPECT_EQ(people->count(), 0);

    // Checked first so that the check below proves the erase removed stored picture files, rather
    // than finding none to begin with.
    ASSERT_FALSE(QDir(catalogue.pictureStore()).isEmpty(QDir::Files));
    ui.Button28->click();
    EXPECT_TRUE(QDir(catalogue.pictureStore()).isEmpty(QDir::Files)) << "the pictures go with their photos";
    EXPECT_EQ(views.ResultCount(), 0);
    // With no photos left, the title drops the position count.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager - No photos."));
    EXPECT_EQ(folders->count(), 0);
    EXPECT_TRUE(ui.dbImagePhoto->isHidden());
    EXPECT_TRUE(window.close());
}

// Imports 40 files through the import page, pressing STOP once five are scanned, then imports the
// same folder again to check that the stopped run's photos are recognised and the rest are added.
TEST_F(ProgramTest, ImportThroughThePageWithStopPressedMidway)
{
    const QString photos = home() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    // arg with width 2 and fill '0' gives the names p00 to p39, and hue i * 9 runs from 0 to 351,
    // so each picture has its own colour.
    for (int i = 0; i < 40; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 9, 200, 200));
        ASSERT_TRUE(picture.save(photos + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    }
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();

    // While the run goes: the panel instead of the pages; STOP after the fifth file.
    bool panelShown = false, pagesHidden = false;
    QTimer watcher;
    // A 0 ms timer fires whenever the import lets events run, so the run must process events
    // between files for STOP to have any effect.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Waits until five files are scanned, the button is enabled and the panel is shown, so the
        // stop lands in the middle of the run.
        if (ui.LabelScanned->text().toInt() >= 5 && ui.BitBtnStopImport->isEnabled() && ui.PanelImport->isVisible()) {
            panelShown = true;
            pagesHidden = ui.PageControl1->isHidden() && ui.PageControlGridsPhotos->isHidden();
            ui.BitBtnStopImport->click();
        }
    });
    watcher.start(0);
    QString summary;
    answerNextMessage(&summary);
    running.program->importPage().importFolder(photos);
    watcher.stop();

    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(pagesHidden);
    const int imported = ui.LabelImported->text().toInt();
    // Files after the stop are not imported, but how many finish after the click depends on
    // timing, so only the range 5 to 39 is checked.
    EXPECT_GE(imported, 5);
    EXPECT_LT(imported, 40);
    // The summary's count must match the label; for example both read 6 if a sixth file finished
    // before the stop took effect.
    EXPECT_EQ(summary, QStringLiteral("Imported %1 photo(s) in 640x640 or smaller format (originals remain on disk).").arg(imported));
    EXPECT_TRUE(ui.PanelImport->isHidden());
    EXPECT_FALSE(ui.PageControl1->isHidden());
    EXPECT_EQ(running.program->catalogue().photos().count(), imported);
    // The views show the new photos at once.
    EXPECT_EQ(running.program->views().ResultCount(), imported);

    // The same folder again: what was imported is there already, the rest comes in.
    answerNextMessage(&summary);
    running.program->importPage().importFolder(photos);
    // Every photo from the stopped run counts as existing, and the remaining 40 minus imported are
    // added, for 40 in all.
    EXPECT_EQ(ui.LabelExisting->text().toInt(), imported);
    EXPECT_EQ(running.program->catalogue().photos().count(), 40);
    EXPECT_TRUE(window.close());
}

// Imports three 800-wide pictures, checks that the photo page shows the current photo's name,
// extension and a reduced picture with its proportions kept, then edits name, date and time and
// deletes through the navigator.
TEST_F(ProgramTest, PhotoPageShowsAndEditsTheCurrentPhoto)
{
    const QString photos = home() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    for (int i = 0; i < 3; ++i) {
        // Widths 800, 801 and 802 against a height of 600 make the files differ, while all reduce
        // to about 640 x 480.
        QImage picture(800 + i, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(photos + QStringLiteral("/p%1.jpg").arg(i)));
    }
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    Ui::TFormPhotoManager& ui = running.program->mainWindow().ui();
    Catalogue& catalogue = running.program->catalogue();
    ui.PageControl1->setCurrentWidget(ui.TabSheetPhotoData);
    EXPECT_TRUE(ui.dbImagePhoto->isHidden()); // nothing found yet
    QString summary;
    answerNextMessage(&summary);
    running.program->importPage().importFolder(photos);
    QApplication::processEvents();

    EXPECT_FALSE(ui.dbImagePhoto->isHidden());
    const PlacementRow* first = catalogue.placements().current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ui.DBEdit1->text(), first->Name);
    EXPECT_EQ(ui.LabelExtension->text(), QStringLiteral(".jpg"));
    // The 640 x 480 reduced copy, fitted into the picture box with its proportions.
    const QSize shown = ui.dbImagePhoto->pixmap().size();
    // Fitting keeps the proportions, so one side fills the box and the other is smaller.
    EXPECT_TRUE(shown.width() == ui.dbImagePhoto->width() || shown.height() == ui.dbImagePhoto->height());
    // 640 / 480 is 1.333; 801 x 600 scaled to 640 wide gives about 640 x 479.4, which is still
    // within 0.02 of that ratio.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 640.0 / 480.0, 0.02);

    ui.DBNavigator1->findChild<QToolButton*>(QStringLiteral("DBNavigator1Next"))->click();
    const PlacementRow* second = catalogue.placements().current();
    ASSERT_NE(second, nullptr);
    // Order identifies the placement, so a different Order shows the navigator moved to another
    // row.
    EXPECT_NE(second->Order, first->Order);
    EXPECT_EQ(ui.DBEdit1->text(), second->Name);

    // The name, the date and the time are written through the rules.
    ui.DBEdit1->setText(QStringLiteral("Beach.jpg"));
    emit ui.DBEdit1->editingFinished();
    EXPECT_EQ(catalogue.placements().current()->Name, QStringLiteral("Beach.jpg"));
    ui.DateTimePickerDate->setDate(QDate(2001, 9, 8));
    ui.DateTimePickerTime->setTime(QTime(7, 6, 5));
    // Date and time are stored on the photo row behind the placement, and each is written as soon
    // as its picker changes.
    const PhotoRow* photo = catalogue.photoOf(*catalogue.placements().current());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Date, QDate(2001, 9, 8));
    EXPECT_EQ(photo->Time, QTime(7, 6, 5));

    // Delete asks first; "No" keeps the photo, "Yes" deletes its placement.
    auto answer = [](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(button)->click();
        });
    };
    QToolButton* remove = ui.DBNavigator1->findChild<QToolButton*>(QStringLiteral("DBNavigator1Delete"));
    answer(QMessageBox::No);
    remove->click();
    // No leaves all 3 placements.
    EXPECT_EQ(catalogue.placements().count(), 3);
    answer(QMessageBox::Yes);
    remove->click();
    EXPECT_EQ(catalogue.placements().count(), 2);
    // The views follow the delete without any refresh being asked for.
    EXPECT_EQ(running.program->views().ResultCount(), 2);
    EXPECT_TRUE(running.program->mainWindow().close());
}

// Imports four files in a folder tree and checks each search criterion in turn: part of a name,
// tree selection, part of a folder name, date, linked person, e-mail recipient and colour depth,
// clearing back to all 4 after each.
TEST_F(ProgramTest, SearchPageFindsByNameFolderAndDepth)
{
    const QString photos = home() + QStringLiteral("/Photos");
    const struct {
        const char* path;
        const char* format;
    } files[] = {{"/Banana.jpg", "JPG"}, {"/trip/ANAtomy.png", "PNG"}, {"/trip/beach/sea.jpg", "JPG"}, {"/other.png", "PNG"}};
    for (const auto& file : files) {
        const QString path = photos + QLatin1String(file.path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        // other.png has an alpha channel: 32 bits against the others' 24.
        const bool alpha = path.endsWith(QLatin1String("other.png"));
        QImage picture(40, 30, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        picture.fill(alpha ? QColor(255, 255, 0, 128) : QColor(Qt::yellow));
        ASSERT_TRUE(picture.save(path, file.format));
    }
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    Ui::TFormPhotoManager& ui = running.program->mainWindow().ui();
    QString summary;
    answerNextMessage(&summary);
    running.program->importPage().importFolder(photos);
    PhotoViews& views = running.program->views();
    ASSERT_EQ(views.ResultCount(), 4);
    // Names of the visible rows only, the ones the active criteria let through, sorted for
    // comparison.
    auto found = [&running] {
        QStringList names;
        for (const auto& entry : running.program->catalogue().placements().visibleRows())
            names << entry.row.Name;
        names.sort();
        return names;
    };

    // The name: a to z without regard to case.
    ui.EditSearchName->setText(QStringLiteral("ana"));
    // Typing a criterion checks the searches box by itself, and clearing all criteria unchecks it.
    EXPECT_TRUE(ui.CheckBoxSearches->isChecked());
    // ana matches inside Banana.jpg and at the start of ANAtomy.png, and in neither sea.jpg nor
    // other.png.
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "Banana.jpg"}));
    EXPECT_EQ(views.ResultCount(), 2);
    running.program->searchPage().ClearAllSearchCriteria();
    EXPECT_FALSE(ui.CheckBoxSearches->isChecked());
    EXPECT_EQ(views.ResultCount(), 4);

    // A collapsed folder in the tree selects its whole subtree; an expanded one itself alone.
    auto* tree = ui.TabSheetTree->findChild<QTreeWidget*>(QStringLiteral("TreeViewDirectories"));
    const QList<QTreeWidgetItem*> trip = tree->findItems(QStringLiteral("trip"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(trip.size(), 1);
    trip.first()->setExpanded(false);
    trip.first()->setSelected(true);
    // Collapsed, trip stands for itself and trip/beach, so sea.jpg joins ANAtomy.png.
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "sea.jpg"}));
    tree->clearSelection();
    trip.first()->setExpanded(true);
    trip.first()->setSelected(true);
    // Expanded, only the files directly in trip are found.
    EXPECT_EQ(found(), QStringList({"ANAtomy.png"}));
    tree->clearSelection();

    // A part of a folder's name finds the folder, which then stands for its subtree.
    auto* findFolder = ui.TabSheetFolders->findChild<QLineEdit*>(QStringLiteral("EditSearchDirectory"));
    ASSERT_NE(findFolder, nullptr);
    findFolder->setText(QStringLiteral("TRI"));
    // TRI matches trip regardless of case and selects its subtree; bea then matches only beach.
    EXPECT_EQ(found(), QStringList({"ANAtomy.png", "sea.jpg"}));
    findFolder->setText(QStringLiteral("bea"));
    EXPECT_EQ(found(), QStringList({"sea.jpg"}));
    findFolder->clear();
    // Clearing the text also clears the tree selection it made, and all 4 photos come back.
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_EQ(views.ResultCount(), 4);

    // Dates: the photos carry their files' date, today.
    auto* thisDate = ui.TabSheetDate->findChild<QRadioButton*>(QStringLiteral("RadioButtonSearchDate1"));
    auto* calendar = ui.TabSheetDate->findChild<QCalendarWidget*>(QStringLiteral("MonthCalendarSearchFirst"));
    ASSERT_TRUE(thisDate && calendar);
    // Search by a single date; with the calendar still on today, all 4 match.
    thisDate->click();
    EXPECT_EQ(views.ResultCount(), 4);
    calendar->setSelectedDate(QDate(2000, 1, 1));
    // setSelectedDate does not emit clicked, and the search reacts to clicked, so the signal is
    // emitted by hand.
    emit calendar->clicked(QDate(2000, 1, 1));
    EXPECT_EQ(views.ResultCount(), 0);
    // Takes the date from the current photo, which carries today's date, so the calendar returns
    // to today and all 4 match again.
    ui.TabSheetDate->findChild<QPushButton*>(QStringLiteral("ButtonSetFromActivePhoto"))->click();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(views.ResultCount(), 4);
    ui.TabSheetDate->findChild<QRadioButton*>(QStringLiteral("RadioButtonSearchDate0"))->click();

    // Links and e-mails: Ana is linked to Banana.jpg and got sea.jpg by e-mail.
    Catalogue& catalogue = running.program->catalogue();
    auto photoNumberOf = [&catalogue](const QString& name) {
        for (const auto& entry : catalogue.placements().rows())
            if (entry.row.Name == name)
                return entry.row.OrderPhotos;
        // Gives -1 if no placement has that name.
        return -1;
    };
    const auto ana = catalogue.people().append({0, QStringLiteral("Ana"), QStringLiteral("Family"), {}, QStringLiteral("ana@example.org")});
    ASSERT_TRUE(ana);
    // Links the photo number of Banana.jpg to Ana's new id.
    ASSERT_TRUE(catalogue.photosPeople().append({photoNumberOf(QStringLiteral("Banana.jpg")), qint32(*ana), {}, *ana}));
    ASSERT_TRUE(catalogue.photosSent().append({0, photoNumberOf(QStringLiteral("sea.jpg")), QStringLiteral("Ana"), QStringLiteral("ana@example.org"), {}}));
    running.program->searchPage().FillSearchControls();
    auto* people = ui.TabSheetSearchLinks->findChild<QListWidget*>(QStringLiteral("ListBoxSearchPeople"));
    ASSERT_EQ(people->count(), 1);
    // The list shows the group in capitals, then the name.
    EXPECT_EQ(people->item(0)->text(), QStringLiteral("FAMILY - Ana"));
    people->item(0)->setSelected(true);
    EXPECT_EQ(found(), QStringList({"Banana.jpg"}));
    ui.TabSheetSearchLinks->findChild<QPushButton*>(QStringLiteral("ListBoxSearchPeopleUnselect"))->click();
    EXPECT_EQ(views.ResultCount(), 4);
    auto* recipients = ui.TabSheetEmailed->findChild<QListWidget*>(QStringLiteral("ListBoxPhotosSentTo"));
    ASSERT_EQ(recipients->count(), 1);
    recipients->item(0)->setSelected(true);
    EXPECT_EQ(found(), QStringList({"sea.jpg"}));
    ui.TabSheetEmailed->findChild<QPushButton*>(QStringLiteral("ListBoxPhotosSentToUnselect"))->click();
    EXPECT_EQ(views.ResultCount(), 4);

    // A colour depth, then "Clear all search criteria" from the menu.
    auto* depths = ui.TabSheetSizesTypes->findChild<QListWidget*>(QStringLiteral("ListBoxSearchColor"));
    ASSERT_GE(depths->count(), 1);
    running.program->searchPage().ClearAllSearchCriteria();
    // After ClearAllSearchCriteria the list holds 2 entries, matching the two depths among the
    // four files noted above.
    ASSERT_EQ(depths->count(), 2);
    depths->item(1)->setSelected(true);
    // Item 1 is the depth that only other.png has.
    EXPECT_EQ(found(), QStringList({"other.png"}));
    ui.ActionSearchClearAllSearchCriteria->trigger();
    EXPECT_TRUE(depths->selectedItems().isEmpty());
    EXPECT_EQ(views.ResultCount(), 4);
    EXPECT_TRUE(running.program->mainWindow().close());
}

// Written for a person to look at: build/screenshots/view-*.png (the test command also runs
// this on a real X server).
TEST_F(ProgramTest, EachViewWithPhotos)
{
    // Fourteen pictures are imported, then each photo view is grabbed into the build tree's
    // screenshots folder.
    const QString photos = home() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    for (int i = 0; i < 14; ++i) {
        // i % 3 is 0 for i = 0, 3, 6, 9 and 12, so those five are 480 x 600 and the other nine are
        // 800 x 600, giving the views both shapes.
        QImage picture(i % 3 ? 800 : 480, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 25, 160, 220));
        ASSERT_TRUE(picture.save(photos + QStringLiteral("/holiday %1.jpg").arg(i + 1)));
    }
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    window.resize(1280, 800);
    QString summary;
    answerNextMessage(&summary);
    running.program->importPage().importFolder(photos);
    QTabWidget* views = window.ui().PageControlGridsPhotos;
    const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots");
    QDir().mkpath(folder);
    for (int view = 0; view < views->count(); ++view) {
        views->setCurrentIndex(view);
        // processEvents lets the newly current view lay itself out and paint before grab() takes
        // the picture.
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QStringLiteral("%1/view-%2.png").arg(folder).arg(view)));
    }
    EXPECT_EQ(running.program->views().ResultCount(), 14);
    EXPECT_TRUE(window.close());
}

// The first start picks Portuguese on the splash; the second, after the shared translator is put
// back to English, must come up in Portuguese from the saved settings, and the English menu entry
// must switch every text back.
TEST_F(ProgramTest, PortugueseChosenOnTheFirstStartStaysForTheNext)
{
    {
        RunningProgram first = startProgram(home(), "BitBtnPortuguese");
        ASSERT_TRUE(first.program);
        Ui::TFormPhotoManager& ui = first.program->mainWindow().ui();
        EXPECT_EQ(ui.PageControl1->tabText(0), QStringLiteral("Importar"));
        EXPECT_EQ(ui.BitBtnExitGeral->text(), QStringLiteral("S A I R"));
        EXPECT_TRUE(ui.RadioButtonPortuguese->isChecked());
        ASSERT_TRUE(first.program->mainWindow().close());
    }
    // The translator object outlives the first program in this process, so it is put back to
    // English as at a fresh start of the process.
    appTranslator().setLanguageIsEnglish(true);
    appTranslator().setAppliedLanguage(QStringLiteral("English"));

    RunningProgram second = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(second.program);
    // The splash's own button already reads in Portuguese, so the saved language is applied before
    // the splash shows.
    EXPECT_EQ(second.program->splash().findChild<QPushButton*>(QStringLiteral("BitBtn3"))->text(),
              QStringLiteral("Benvindo ao Telvaris Photo Manager"));
    EXPECT_EQ(second.program->mainWindow().ui().PageControl1->tabText(0), QStringLiteral("Importar"));
    // And back: the menu entry turns every text into English again.
    second.program->mainWindow().ui().English1->trigger();
    EXPECT_EQ(second.program->mainWindow().ui().PageControl1->tabText(0), QStringLiteral("Import"));
    EXPECT_TRUE(second.program->mainWindow().close());
}

TEST_F(ProgramTest, EverySettingReadAtStartReachesEveryControlThatShowsIt)
{
    {
        RunningProgram first = startProgram(home(), "BitBtnEnglish");
        ASSERT_TRUE(first.program);
        TFormPhotoManager& window = first.program->mainWindow();
        window.findChild<QPushButton*>(QStringLiteral("PanelColorSkyBlue"))->click();
        window.ui().Portugus1->trigger();
        ASSERT_TRUE(window.close());
    }
    // A new process: the dictionary and the language as the program reads them first.
    appTranslator().setLanguageIsEnglish(true);
    appTranslator().setAppliedLanguage(QStringLiteral("English"));
    // The dictionary file is copied into the home folder and home and language are chosen through
    // the same call the program's start uses, so translated texts come from that file.
    const HomeFolder folder(home());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TELVARIS_SOURCE_DIR "/data/inglPort.tra"), folder.dictionaryFile()));
    HomeSession::chooseHomeAndLanguage(home());
    // Turned off again, as in SetUp, before the program starts.
    appTranslator().setTranslatorAllowed(false);

    RunningProgram second = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(second.program);
    TFormPhotoManager& window = second.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    EXPECT_EQ(ui.PageControl1->tabText(0), QStringLiteral("Importar"));
    // Compared with TranslateText rather than literal Portuguese, so the check follows the
    // dictionary; the next check makes sure a translation actually happened.
    EXPECT_EQ(ui.MenuFile->title(), TranslateText(QStringLiteral("File")));
    EXPECT_EQ(ui.BitBtnBackup->text(), TranslateText(QStringLiteral("Start database backup now")));
    EXPECT_NE(ui.BitBtnBackup->text(), QStringLiteral("Start database backup now"));
    EXPECT_TRUE(ui.RadioButtonPortuguese->isChecked());
    auto* colorBox = window.findChild<QComboBox*>(QStringLiteral("ColorBox1"));
    ASSERT_NE(colorBox, nullptr);
    // Both the numeric colour and the combo box's selected item carry the sky-blue choice, and the
    // item's label is translated.
    EXPECT_EQ(window.colorValue(), 0xF0CAA6);
    EXPECT_EQ(colorBox->currentData().toInt(), 0xF0CAA6);
    EXPECT_EQ(colorBox->currentText(), QStringLiteral("Azul-celeste"));
    // Screenshots are taken only when that environment variable is set and non-empty.
    if (!qEnvironmentVariableIsEmpty("TELVARIS_SCREENSHOTS")) {
        ui.PageControl1->setCurrentWidget(ui.TabSheetSetupPrincipal);
        ui.PageControlHelp->setCurrentWidget(ui.TabSheetSubSetup);
        ui.PageControlTopLeft->setCurrentWidget(ui.TabSheetBrowse);
        saveScreenshot(window, QStringLiteral("restart-setup"), Language::Portuguese);
    }
    EXPECT_TRUE(window.close());
}

// Checks that all ten navigator buttons on the browse page are shown, that moving updates the
// scroll bar and title, and that Delete, refused and then confirmed, removes the photo and moves
// every view on.
TEST_F(ProgramTest, BrowsePageNavigatorMovesAndDeletesWithEveryView)
{
    RunningProgram running = startWithPictures(home(), {"a.png", "b.png", "c.png"});
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    Catalogue& catalogue = running.program->catalogue();
    PhotoViews& views = running.program->views();
    ui.PageControlTopLeft->setCurrentWidget(ui.TabSheetBrowse);
    QWidget* navigator = ui.TabSheetBrowse->findChild<QWidget*>(QStringLiteral("DBNavigator2"));
    ASSERT_NE(navigator, nullptr);
    // The buttons are named DBNavigator2 followed by the action, for example DBNavigator2Last.
    auto button = [navigator](const char* name) {
        return navigator->findChild<QToolButton*>(QStringLiteral("DBNavigator2") + QLatin1String(name));
    };
    for (const char* name : {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"}) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_TRUE(button(name)->isVisible()) << name;
    }
    saveScreenshot(window, QStringLiteral("browse-page"), Language::English);

    button("Last")->click();
    // With 3 photos, Last is index 2 and Prior then gives 1, which the title shows as 2 of 3.
    EXPECT_EQ(views.scrollBar()->value(), 2);
    button("Prior")->click();
    EXPECT_EQ(views.scrollBar()->value(), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager - 2 of 3 photos."));
    const QString chosen = catalogue.placements().current()->Name;
    EXPECT_EQ(ui.DBEdit1->text(), chosen);

    // Delete asks first; Yes deletes the placement shown and every view moves on.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Armed before each click: the first Delete is answered No, the second Yes.
        QTimer::singleShot(0, [answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(answer)->click();
        });
        button("Delete")->click();
    }
    EXPECT_FALSE(placementNames(catalogue).contains(chosen));
    EXPECT_EQ(views.ResultCount(), 2);
    // Two photos remain, so the last scroll index is 1.
    EXPECT_EQ(views.scrollBar()->maximum(), 1);
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" of 2 photos.")));
    EXPECT_EQ(ui.DBEdit1->text(), catalogue.placements().current()->Name);
    EXPECT_TRUE(window.close());
}

// Opens the help window from its menu entry and shows the splash by clicking the import picture,
// then closes the main window and lists by object name any top-level widget still visible.
TEST_F(ProgramTest, ClosingTheMainWindowLeavesNoOtherWindowOpen)
{
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    window.ui().N7->trigger();
    QTest::mouseClick(window.ui().ImageImportFile, Qt::LeftButton);
    ASSERT_TRUE(running.program->helpWindow().isVisible());
    ASSERT_TRUE(running.program->splash().isVisible());
    EXPECT_TRUE(window.close());
    QStringList stillShown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            stillShown << widget->objectName();
    EXPECT_TRUE(stillShown.isEmpty()) << stillShown.join(u' ').toStdString();
}

TEST_F(ProgramTest, PhotoNameEntryAndEnter)
{
    RunningProgram running = startWithPictures(home(), {"a.png", "b.png"});
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    ui.PageControl1->setCurrentWidget(ui.TabSheetPhotoData);
    window.activateWindow();
    QApplication::processEvents();
    // Run in views 2 and 5 so the behaviour is checked in more than one view.
    for (int view : {2, 5}) {
        ui.PageControlGridsPhotos->setCurrentIndex(view);
        // Clicks 3 pixels in from the left at mid-height, inside the text; that click must select
        // the whole name.
        QTest::mouseClick(ui.DBEdit1, Qt::LeftButton, {}, QPoint(3, ui.DBEdit1->height() / 2));
        QApplication::processEvents();
        EXPECT_TRUE(ui.DBEdit1->hasFocus());
        EXPECT_EQ(ui.DBEdit1->selectedText(), ui.DBEdit1->text()) << view;
        // Typing replaces the selected name; Return commits it and hands focus to the current
        // view's active control.
        QTest::keyClicks(ui.DBEdit1, QStringLiteral("n%1.png").arg(view));
        QTest::keyClick(ui.DBEdit1, Qt::Key_Return);
        EXPECT_EQ(running.program->catalogue().placements().current()->Name, QStringLiteral("n%1.png").arg(view));
        EXPECT_EQ(QApplication::focusWidget(), running.program->views().activeControl()) << view;
    }
    EXPECT_TRUE(window.close());
}

TEST_F(ProgramTest, StatusLineLeavesTheImportsCaptionAlone)
{
    writePictures(home() + QStringLiteral("/Photos"), {"a.png", "b.png", "c.png", "d.png"});
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    QStringList captionsWhileImporting;
    QTimer watcher;
    // Runs on each event-loop pass during the import and forces a status-line update while the
    // import panel is shown.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (window.ui().PanelImport->isHidden())
            return;
        running.program->views().ShowStatusLine();
        captionsWhileImporting << window.windowTitle();
    });
    watcher.start(0);
    importQuietly(*running.program, home() + QStringLiteral("/Photos"));
    watcher.stop();
    ASSERT_FALSE(captionsWhileImporting.isEmpty());
    for (const QString& caption : captionsWhileImporting)
        EXPECT_FALSE(caption.startsWith(QStringLiteral("Telvaris Photo Manager - "))) << caption.toStdString();
    // After the import the status line comes back, on the first of the four photos.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager - 1 of 4 photos."));
    EXPECT_TRUE(window.close());
}

TEST_F(ProgramTest, SecondStartBringsBackTheWindowAsItWas)
{
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    // The window is minimised once from normal and once from maximised; the raise must bring back
    // the state it had before.
    for (bool maximized : {false, true}) {
        if (maximized)
            window.showMaximized();
        else
            window.showNormal();
        window.showMinimized();
        ASSERT_TRUE(window.isMinimized());
        // RequestRaise sends the request to the running program that holds this home folder, as a
        // second start would.
        ASSERT_TRUE(RequestRaise(home()));
        // qWaitFor processes events for up to 5000 ms, so the program can receive the request and
        // restore the window.
        ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.isMinimized(); }, 5000)) << maximized;
        EXPECT_EQ(window.isMaximized(), maximized);
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_TRUE(window.close());
}

TEST_F(ProgramTest, HelpKeyOpensTheHelpWindowFromAnyWindow)
{
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManagerhelp& help = running.program->helpWindow();
    EXPECT_FALSE(help.isVisible());
    // A plain key in a line edit must not open help, while F1 in the same field must.
    QTest::keyClick(running.program->mainWindow().ui().EditPort, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_FALSE(help.isVisible());
    QTest::keyClick(running.program->mainWindow().ui().EditPort, Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_TRUE(help.isVisible());
    help.hide();
    // N7 opens help from the menu too.
    running.program->mainWindow().ui().N7->trigger();
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(running.program->mainWindow().close());
}

TEST_F(ProgramTest, SettingsThatCannotBeWrittenKeepTheWindowOpen)
{
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    // A folder where the file should be: no write can replace it.
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/TelvarisPhoto.ini")));
    QString shown;
    // The box reporting the failed write opens while close() runs; the zero-delay timer fires in
    // its event loop, records the text and accepts it.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            shown = box->text();
            box->accept();
        }
    });
    // false means the close was refused because the settings could not be written.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(window.isVisible());
    // The refused close left the program running: a backup still says it is done.
    window.ui().EditDatabaseBackupDirectory->setText(home() + QStringLiteral("/usb/"));
    QString completed;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answerNextMessage(&completed, &icon);
    window.ui().BitBtnBackup->click();
    EXPECT_EQ(completed, QStringLiteral("Backup completed"));

    // With the folder removed the write succeeds, the close is accepted, and a regular file now
    // stands at the path.
    ASSERT_TRUE(QDir(home() + QStringLiteral("/TelvarisPhoto.ini")).removeRecursively());
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(QFileInfo(home() + QStringLiteral("/TelvarisPhoto.ini")).isFile());
}

TEST_F(ProgramTest, DamagedSettingsFileStillStarts)
{
    QFile settings(home() + QStringLiteral("/TelvarisPhoto.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // A readable first line, then a line that is not a number, then bytes that are not text.
    settings.write(QByteArray("English\r\nnot a number\r\n\xff\xfe\x00garbage", 36));
    settings.close();

    RunningProgram running = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(running.program);
    Ui::TFormPhotoManager& ui = running.program->mainWindow().ui();
    // Reading stops at the bad line; the window's lines never read count as 0 or empty.
    EXPECT_EQ(ui.PageControl1->currentIndex(), 0);
    EXPECT_EQ(ui.EditPort->text(), QString());
    EXPECT_FALSE(ui.CheckBoxEnableServerFunctions->isChecked());
    // Backup choice 1 is what the window shows when nothing was read for it.
    EXPECT_TRUE(ui.RadioButtonBackupChoice1->isChecked());
    EXPECT_TRUE(running.program->mainWindow().close());
}

// The message is empty only when the width is at least 1024 and the height at least 768; 1280 x
// 720 fails on height, and 1023 x 768 fails on width.
TEST(ScreenCheck, SmallScreensAreToldTheRecommendedSize)
{
    // Set by hand, since this test has no fixture to do it.
    appTranslator().setLanguageIsEnglish(true);
    EXPECT_EQ(ScreenSizeMessage({800, 600}), QStringLiteral("Screen resolution = 800x600. Recommended minimum is 1024x768."));
    EXPECT_EQ(ScreenSizeMessage({1280, 720}), QStringLiteral("Screen resolution = 1280x720. Recommended minimum is 1024x768."));
    EXPECT_EQ(ScreenSizeMessage({1023, 768}), QStringLiteral("Screen resolution = 1023x768. Recommended minimum is 1024x768."));
    EXPECT_EQ(ScreenSizeMessage({1024, 768}), QString());
    EXPECT_EQ(ScreenSizeMessage({1920, 1080}), QString());
}

TEST(SecondStart, RaisesTheFirstCopyAndEndsSilently)
{
    QTemporaryDir home;
    // first listens for raise requests on this home folder, so a RequestRaise naming the same
    // folder must reach it as a raiseRequested signal.
    RaiseRequests first(home.path());
    ASSERT_TRUE(first.listening());
    QSignalSpy raised(&first, &RaiseRequests::raiseRequested);
    EXPECT_TRUE(RequestRaise(home.path()));
    EXPECT_TRUE(raised.wait(2000));
    QTemporaryDir other;
    // Nothing listens for the other folder, so the request fails after its 200 ms wait.
    EXPECT_FALSE(RequestRaise(other.path(), 200));

    // The real program: a second start on a held home folder ends at once, with no window.
    QProcess program;
    program.setProgram(QStringLiteral(TELVARIS_BIN "/telvaris-photo-manager"));
    program.setArguments({QStringLiteral("--home"), home.path()});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the process run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    QTest::qWait(1500); // it now waits on its splash
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(TELVARIS_BIN "/telvaris-photo-manager"), {QStringLiteral("--home"), home.path()});
    // The second start on the same home folder must end within 10 seconds with exit code 0.
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    // The first process waits on its splash and does not end by itself, so it is killed.
    program.kill();
    program.waitForFinished();
}

} // namespace
