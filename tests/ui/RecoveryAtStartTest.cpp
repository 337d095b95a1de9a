// The program's start after a start that did not finish: a catalogue that passes its check
// is kept without a word; a damaged one is restored with the splash and the progress window
// showing, and once the main window shows the user is told what was restored and why.

#include "BackupRun.h"
#include "Catalogue.h"
#include "ProgramTestSupport.h"
#include "TFormPhotoManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Remembers the captions of the progress window shown while the splash is up.
class ProgressOverSplash : public QObject {
public:
    // Installed on the whole application, so it sees the events of every object; it only records
    // and always returns false, so each event still reaches its widget as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The splash is checked at the moment the progress window shows, so a progress window
        // shown after the splash has closed adds no caption.
        if (event->type() == QEvent::Show && watched->inherits("telvaris::TformProgression")) {
            bool splashUp = false;
            // Any visible top-level splash counts; a splash that exists but is hidden does not.
            for (QWidget* window : QApplication::topLevelWidgets())
                splashUp = splashUp || (window->inherits("telvaris::TsplashScreenPhotos") && window->isVisible());
            if (splashUp)
                captions.append(static_cast<QWidget*>(watched)->windowTitle());
        }
        return false;
    }
    QStringList captions;
};

// Adds the three things a photo needs to be found: a photo row, a placement in "/photos" that
// points at the photo's number, and a file in the picture store named after the photo's UID. An
// ASSERT that fails here returns only from this helper, and the caller goes on.
void addPhoto(Catalogue& catalogue, const QString& name)
{
    PhotoRow photo;
    photo.NameOriginal = QStringLiteral("/photos/") + name;
    photo.UID = QStringLiteral("UID-") + name;
    photo.Thumbnail = QStringLiteral("F");
    const auto number = catalogue.photos().append(photo);
    ASSERT_TRUE(number);
    // The fourth field ties the placement to the photo row just appended, by the number that
    // append returned.
    ASSERT_TRUE(catalogue.placements().append({0, name, QStringLiteral("/photos"), qint32(*number)}));
    QFile picture(catalogue.pictureStore() + QStringLiteral("/UID-") + name);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpeg");
}

// Photos a and b backed up into the program's own backup folder, then c added.
void makeCatalogueNewerThanItsBackup(const HomeFolder& folder)
{
    // The picture store must exist before addPhoto writes its files into it.
    ASSERT_TRUE(QDir().mkpath(folder.pictureStore()));
    {
        // The catalogue lives only in this block, so its tables are closed and on disk before the
        // program under test opens them.
        Catalogue catalogue(folder.dataFolder());
        ASSERT_TRUE(catalogue.OpenMainTables() && catalogue.OpenPhotosSentTable() && catalogue.OpenPeopleTables());
        addPhoto(catalogue, QStringLiteral("a.jpg"));
        addPhoto(catalogue, QStringLiteral("b.jpg"));
        SilentMaintenanceView view;
        // The backup holds a and b; c is added after it, so the catalogue counts 3 and its backup
        // 2, and the photo count shows which of the two the start ended with.
        BackupRun run(catalogue, folder, view);
        ASSERT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, folder.backupFolder()).kind,
                  MaintenanceOutcome::Kind::Completed);
        addPhoto(catalogue, QStringLiteral("c.jpg"));
        ASSERT_TRUE(catalogue.CloseTables());
    }
}

// The marker folder stands for a start that did not finish. With sound tables, all 3 photos stay,
// the marker is gone, no recovery message is shown and no "replaced-*" folder is made.
TEST(RecoveryAtStart, ASoundCatalogueIsKeptWithoutAWord)
{
    QTemporaryDir home;
    const HomeFolder folder(home.path());
    makeCatalogueNewerThanItsBackup(folder);
    // mkdir fails if the marker already exists, so the start always begins with a fresh marker.
    ASSERT_TRUE(QDir().mkdir(folder.startingUpMarker()));

    RunningProgram running = startProgram(home.path(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    EXPECT_EQ(running.program->catalogue().photos().count(), 3);
    EXPECT_FALSE(QFileInfo::exists(folder.startingUpMarker()));
    EXPECT_FALSE(running.program->mainWindow().findChild<QMessageBox*>(QStringLiteral("RecoveryMessage")));
    EXPECT_TRUE(QDir(folder.dataFolder()).entryList({QStringLiteral("replaced-*")}, QDir::Dirs).isEmpty());
    EXPECT_TRUE(running.program->mainWindow().close());
}

TEST(RecoveryAtStart, TheRestoreShowsOnTheSplashAndTheUserIsToldWhatItLeftAndWhy)
{
    QTemporaryDir home;
    const HomeFolder folder(home.path());
    makeCatalogueNewerThanItsBackup(folder);
    {
        // Overwriting namesGroups.txt with text that is not a table is the damage the start's
        // check must find.
        QFile placements(folder.dataFolder() + QStringLiteral("/namesGroups.txt"));
        ASSERT_TRUE(placements.open(QIODevice::WriteOnly));
        placements.write("not a table");
    }
    ASSERT_TRUE(QDir().mkdir(folder.startingUpMarker()));

    // The watcher is installed only for the length of the start, so only progress windows shown
    // during it are counted.
    ProgressOverSplash watcher;
    qApp->installEventFilter(&watcher);
    RunningProgram running = startProgram(home.path(), "BitBtnEnglish");
    qApp->removeEventFilter(&watcher);
    ASSERT_TRUE(running.program);
    EXPECT_EQ(watcher.captions.size(), 2) << watcher.captions.join(u'|').toStdString();
    if (!watcher.captions.isEmpty())
        EXPECT_EQ(watcher.captions.first(), QStringLiteral("Restore to ") + folder.dataFolder());

    // 2 photos is the backup's count: c, added after the backup, is gone.
    EXPECT_EQ(running.program->catalogue().photos().count(), 2);
    EXPECT_FALSE(QFileInfo::exists(folder.startingUpMarker()));
    auto* message = running.program->mainWindow().findChild<QMessageBox*>(QStringLiteral("RecoveryMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().startsWith(
        QStringLiteral("The previous start did not finish; the catalogue was restored from the backup of ")))
        << message->text().toStdString();
    // The message names the damaged table, the new photo count and a "replaced-" folder under the
    // data folder, where the catalogue it replaced was kept.
    EXPECT_TRUE(message->text().contains(QStringLiteral(".\nThis table of the catalogue is damaged: namesGroups.txt"
                                                        "\nPhotos in the catalogue now: 2\nThe catalogue it replaced was kept in: ")
                                         + folder.dataFolder() + QStringLiteral("/replaced-")))
        << message->text().toStdString();
    // The message box is closed first so that closing the main window is not held up by it.
    message->accept();
    EXPECT_TRUE(running.program->mainWindow().close());
}

} // namespace
