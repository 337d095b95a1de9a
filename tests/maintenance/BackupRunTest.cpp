// Backup and restore of a real catalogue between real folders.

#include "BackupRun.h"
#include "EraseTables.h"
#include "FileSizeLimit.h"
#include "MaintenanceTestSupport.h"
#include "ReadOnlyFolder.h"
#include "Translator.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

class BackupRunTest : public ::testing::Test {
protected:
    BackupRunTest() : run(*h.catalogue, h.home, view)
    {
        run.setClock([this] { return now; });
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        h.catalogue->RefreshSearchData();
    }

    QString backupFolder() const { return h.path(QStringLiteral("usb/backup")); }
    QString data() const { return h.home.dataFolder(); }
    QString program() const { return h.home.backupFolder(); }

    MaintenanceOutcome backup(const QString& folderText) { return run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, folderText); }
    MaintenanceOutcome restore(const QString& folderText) { return run.BitBtnBackupClick(MaintenanceSender::BitBtnRestore, folderText); }

    // The catalogue as its files hold it: read by a fresh catalogue.
    static QStringList photosIn(const QString& folder)
    {
        Catalogue catalogue(folder);
        EXPECT_TRUE(catalogue.OpenMainTables());
        QStringList names;
        for (const auto& entry : catalogue.photos().rows())
            names.append(entry.row.NameOriginal);
        return names;
    }

    HomeWithCatalogue h;
    RecordingView view;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(23, 59));
    BackupRun run;
};

TEST_F(BackupRunTest, BackupCopiesIntoTheFolderAndTheProgramsOwnAndRestoreBringsItBack)
{
    h.catalogue->setPhotosStoredSinceBackup(42);
    const MaintenanceOutcome backedUp = backup(backupFolder() + QStringLiteral("/"));
    EXPECT_EQ(backedUp.kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Backup completed")});
    EXPECT_EQ(view.progressDisplay.captions,
              (QStringList{QStringLiteral("Backup to ") + backupFolder(), QStringLiteral("Backup to ") + backupFolder() + QStringLiteral("/images"),
                           QStringLiteral("Backup to ") + program(), QStringLiteral("Backup to ") + program() + QStringLiteral("/images")}));
    EXPECT_FALSE(view.progressDisplay.cancelShown);
    EXPECT_EQ(view.titles, (QStringList{QStringLiteral("Backup operations"), QStringLiteral("Telvaris Photo Manager")}));
    EXPECT_EQ(view.senderCalls, (QList<std::pair<MaintenanceSender, bool>>{{MaintenanceSender::BitBtnBackup, false},
                                                                            {MaintenanceSender::BitBtnBackup, true}}));
    EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 0);
    EXPECT_EQ(run.lastBackupTime(), daysSince1899(now));
    EXPECT_EQ(folderContents(backupFolder()), folderContents(data()));
    EXPECT_EQ(folderContents(program()), folderContents(data()));
    EXPECT_EQ(photosIn(backupFolder()), (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")}));
    // The tables are open again.
    EXPECT_TRUE(h.catalogue->photos().isOpen() && h.catalogue->placements().isOpen() && h.catalogue->people().isOpen());

    h.addPhoto(QStringLiteral("c.jpg"));
    h.catalogue->setPhotosStoredSinceBackup(1);
    const auto programBefore = folderContents(program());
    view = RecordingView();
    EXPECT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Restore completed")});
    EXPECT_EQ(view.titles.first(), QStringLiteral("Restore operations"));
    EXPECT_EQ(h.photoNames(), (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")}));
    // The search data follow the restored tables.
    EXPECT_EQ(h.catalogue->placements().visibleCount(), 2);
    // A restore neither resets the counters nor writes the program's own backup. The
    // picture of the photo that the restored tables do not hold is left to the reopened
    // catalogue, which removes it: no row will ever own it again.
    EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 1);
    EXPECT_EQ(folderContents(program()), programBefore);
    EXPECT_FALSE(QFile::exists(h.home.pictureStore() + QStringLiteral("/UID-c.jpg")));
    EXPECT_EQ(h.catalogue->openCheck().storeFilesWithoutPhoto, 1);
}

// Of the titles' joining words only the second one's is translated; the messages are.
TEST_F(BackupRunTest, InPortuguese)
{
    Translator& translator = appTranslator();
    ASSERT_TRUE(translator.dictionary().load(QStringLiteral(TELVARIS_BIN "/inglPort.tra")));
    translator.setTranslatorAllowed(false);
    translator.setLanguageIsEnglish(false);
    const MaintenanceOutcome outcome = backup(program());
    translator.setLanguageIsEnglish(true);
    EXPECT_EQ(outcome.kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(view.progressDisplay.captions, (QStringList{QStringLiteral("Backup to ") + program(),
                                                          QStringLiteral("Backup para ") + program() + QStringLiteral("/images")}));
    EXPECT_EQ(view.titles.first(), QStringLiteral("Operações de cópia de segurança"));
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Cópia de segurança concluída")});
}

TEST_F(BackupRunTest, EdgeCasesOfTheFolders)
{
    struct Case {
        const char* what;
        MaintenanceSender sender;
        QString folderText;
        MaintenanceOutcome::Kind kind;
        QString message;
        int copies; // progress captions
    } cases[] = {
        {"data folder in another letter case", MaintenanceSender::BitBtnBackup,
         h.path(QStringLiteral("home/photostelvarisdatabase/")), MaintenanceOutcome::Kind::SameFolder,
         QStringLiteral("Backup folder is the same as the final folder"), 0},
        {"restore from the data folder", MaintenanceSender::BitBtnRestore, data(), MaintenanceOutcome::Kind::SameFolder,
         QStringLiteral("Backup folder is the same as the final folder"), 0},
        {"no folder", MaintenanceSender::BitBtnBackup, QString(), MaintenanceOutcome::Kind::NoFolder,
         QStringLiteral("Choose the backup folder first."), 0},
        {"two trailing separators", MaintenanceSender::BitBtnBackup, h.path(QStringLiteral("two//")),
         MaintenanceOutcome::Kind::Completed, QStringLiteral("Backup completed"), 4},
        {"backup into the program's own folder: one copy", MaintenanceSender::BitBtnBackup,
         program() + QStringLiteral("/"), MaintenanceOutcome::Kind::Completed, QStringLiteral("Backup completed"), 2},
        {"restore from a folder that does not exist", MaintenanceSender::BitBtnRestore, h.path(QStringLiteral("none")),
         MaintenanceOutcome::Kind::Completed, QStringLiteral("Restore completed"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView();
        h.catalogue->setPhotosStoredSinceBackup(7);
        const MaintenanceOutcome outcome = run.BitBtnBackupClick(c.sender, c.folderText);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(view.messages, QStringList{c.message});
        EXPECT_EQ(view.progressDisplay.captions.size(), c.copies);
        EXPECT_EQ(view.titles.last(), QStringLiteral("Telvaris Photo Manager"));
        EXPECT_EQ(view.senderCalls.last().second, true);
        EXPECT_EQ(h.catalogue->photosStoredSinceBackup(),
                  c.kind == MaintenanceOutcome::Kind::Completed && c.sender == MaintenanceSender::BitBtnBackup ? 0 : 7);
        EXPECT_EQ(h.photoNames().size(), 2);
    }
    EXPECT_FALSE(QDir(h.path(QStringLiteral("home/photostelvarisdatabase"))).entryList(QDir::Files).size());
    EXPECT_TRUE(QFileInfo(h.path(QStringLiteral("none/images"))).isDir());
    EXPECT_EQ(photosIn(h.path(QStringLiteral("two"))).size(), 2);
}

TEST_F(BackupRunTest, FilesOnlyInTheDestinationSurvive)
{
    ASSERT_TRUE(QDir().mkpath(backupFolder() + QStringLiteral("/images")));
    writeFile(backupFolder() + QStringLiteral("/notes.txt"), "mine");
    writeFile(backupFolder() + QStringLiteral("/images/OLD-UID"), "old picture");
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(fileBytes(backupFolder() + QStringLiteral("/notes.txt")), "mine");
    EXPECT_EQ(fileBytes(backupFolder() + QStringLiteral("/images/OLD-UID")), "old picture");

    writeFile(data() + QStringLiteral("/local.txt"), "kept");
    ASSERT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(fileBytes(data() + QStringLiteral("/local.txt")), "kept");
    EXPECT_EQ(fileBytes(data() + QStringLiteral("/notes.txt")), "mine");
}

TEST_F(BackupRunTest, ClosingDownShowsNoCompletionAndAutomaticRuleDecides)
{
    run.setPhase(ProgramPhase::ClosingDown);
    h.catalogue->setPhotosStoredSinceBackup(100);
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));

    h.catalogue->setPhotosStoredSinceBackup(101);
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::Completed);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(view.senderCalls.size(), 0);
    EXPECT_EQ(photosIn(backupFolder()).size(), 2);
    EXPECT_EQ(run.lastBackupTime(), daysSince1899(now));

    // The days rule from that backup on 1 March at 23:59.
    now = QDateTime(QDate(2026, 3, 15), QTime(23, 0));
    EXPECT_EQ(run.CheckAutomaticBackup(2, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);
    now = QDateTime(QDate(2026, 3, 16), QTime(0, 1));
    EXPECT_EQ(run.CheckAutomaticBackup(2, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(run.CheckAutomaticBackup(0, QStringLiteral("0"), QStringLiteral("0"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);

    // The same-folder message can still appear at close.
    h.catalogue->setPhotosStoredSinceBackup(101);
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), data()).kind,
              MaintenanceOutcome::Kind::SameFolder);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Backup folder is the same as the final folder")});
}

TEST_F(BackupRunTest, StartingUpTouchesNoTableAndShowsNothing)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    h.addPhoto(QStringLiteral("c.jpg"));
    ASSERT_TRUE(h.catalogue->CloseTables());
    view = RecordingView();
    run.setPhase(ProgramPhase::StartingUp);
    EXPECT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_FALSE(h.catalogue->photos().isOpen());
    EXPECT_EQ(photosIn(data()).size(), 2);
}

// A destination that cannot take the files: the previous backup stays whole, nothing
// half-written or temporary is left, the catalogue is open with its rows, and the user
// is told.
TEST_F(BackupRunTest, FailedBackupKeepsThePreviousOneAndTheCatalogue)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    const auto previous = folderContents(backupFolder());
    for (int i = 0; i < 40; ++i)
        h.addPhoto(QStringLiteral("more-%1.jpg").arg(i));
    h.catalogue->setPhotosStoredSinceBackup(40);
    // Written now, so that only the copies meet the failure.
    ASSERT_TRUE(h.catalogue->SaveAndReopenPhotos() && h.catalogue->SaveAndReopenPlacements());
    const double lastBackup = run.lastBackupTime();
    now = now.addDays(1);

    struct Failure {
        const char* what;
        std::function<bool()> make; // false when this machine cannot make it
        std::function<void()> undo;
    };
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<ReadOnlyFolder> readOnly;
    const Failure failures[] = {
        {"full medium", [&] { limit = std::make_unique<FileSizeLimit>(2048); return limit->active(); },
         [&] { limit.reset(); }},
        {"read-only medium", [&] { readOnly = std::make_unique<ReadOnlyFolder>(backupFolder()); return readOnly->active(); },
         [&] { readOnly.reset(); }},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        view = RecordingView();
        if (!failure.make()) {
            failure.undo();
            ADD_FAILURE() << "cannot make the failure on this machine";
            continue;
        }
        const MaintenanceOutcome outcome = backup(backupFolder());
        failure.undo();
        EXPECT_EQ(outcome.kind, MaintenanceOutcome::Kind::Failed);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages.first().startsWith(
            QStringLiteral("Backup not completed: the tables already in the backup folder were kept.\nCannot write ")))
            << view.messages.first().toStdString();
        EXPECT_EQ(folderContents(backupFolder()), previous);
        EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 40);
        EXPECT_EQ(run.lastBackupTime(), lastBackup);
        EXPECT_TRUE(h.catalogue->photos().isOpen() && h.catalogue->placements().isOpen());
        EXPECT_EQ(h.photoNames().size(), 42);
    }
    h.reopen();
    EXPECT_EQ(h.photoNames().size(), 42);
}

TEST_F(BackupRunTest, RestoreRefusesFilesThatAreNotTables)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    writeFile(backupFolder() + QStringLiteral("/namesGroups.txt"), "a spreadsheet, not a table");
    h.addPhoto(QStringLiteral("c.jpg"));
    const auto before = folderContents(data());
    view = RecordingView();
    EXPECT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Failed);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.first().contains(QStringLiteral("namesGroups.txt"))) << view.messages.first().toStdString();
    EXPECT_EQ(h.photoNames().size(), 3);
    auto after = folderContents(data());
    // Closing wrote the new photo; no table file was replaced by the backup's.
    EXPECT_EQ(after[QStringLiteral("namesGroups.txt")], fileBytes(data() + QStringLiteral("/namesGroups.txt")));
    EXPECT_NE(after[QStringLiteral("namesGroups.txt")], fileBytes(backupFolder() + QStringLiteral("/namesGroups.txt")));
    EXPECT_NE(after[QStringLiteral("photos.txt")], fileBytes(backupFolder() + QStringLiteral("/photos.txt")));
    h.reopen();
    EXPECT_EQ(h.photoNames().size(), 3);
}

TEST_F(BackupRunTest, EraseButtons)
{
    PersonRow person;
    person.Name = QStringLiteral("Ana");
    ASSERT_TRUE(h.catalogue->people().append(person));
    const qint32 photo = (*h.catalogue->photos().rows().begin()).row.Ordem;
    ASSERT_TRUE(h.catalogue->photosPeople().append({photo, 1, {}, 0}));

    EXPECT_TRUE(Button28Click(*h.catalogue));
    EXPECT_EQ(h.catalogue->photos().count(), 0);
    EXPECT_EQ(h.catalogue->placements().count(), 0);
    EXPECT_EQ(h.catalogue->photosPeople().count(), 0);
    EXPECT_EQ(h.catalogue->people().count(), 1);
    EXPECT_TRUE(QFile::exists(h.home.pictureStore() + QStringLiteral("/UID-a.jpg")));

    EXPECT_TRUE(Button29Click(*h.catalogue));
    EXPECT_EQ(h.catalogue->people().count(), 0);

    // A table that cannot be emptied stops the rest.
    h.addPhoto(QStringLiteral("d.jpg"));
    ASSERT_TRUE(h.catalogue->photosSent().close());
    EXPECT_FALSE(Button28Click(*h.catalogue));
    EXPECT_EQ(h.catalogue->placements().count(), 0);
    EXPECT_EQ(h.catalogue->photos().count(), 1);
}

} // namespace
