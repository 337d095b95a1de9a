// Backup and restore of a real catalogue between real folders.

#include "BackupRun.h"
#include "EraseTables.h"
#include "FileSizeLimit.h"
#include "MaintenanceTestSupport.h"
#include "ReadOnlyFolder.h"
#include "SmallDisk.h"
#include "Translator.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

class BackupRunTest : public ::testing::Test {
protected:
    // The members are declared in the order h, view, now, run, so the catalogue and the view exist
    // before this initializer binds run to them.
    BackupRunTest() : run(*h.catalogue, h.home, view)
    {
        // The clock returns the member now each time it is called, not a copy taken here, so a
        // test moves time just by assigning now before the next run.
        run.setClock([this] { return now; });
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        // The search data are refreshed once both photos are in, so each test starts from a
        // catalogue whose search data cover a.jpg and b.jpg.
        h.catalogue->RefreshSearchData();
    }

    // Lies outside the home folder in the temporary tree and does not exist until a backup creates
    // it; the closing-down test relies on that.
    QString backupFolder() const { return h.path(QStringLiteral("usb/backup")); }
    QString data() const { return h.home.dataFolder(); }
    // The home folder's own backup folder: a manual backup to any other folder also writes a
    // second set here.
    QString program() const { return h.home.backupFolder(); }

    // Backup and restore go through the same entry point; only the sender chooses the direction.
    MaintenanceOutcome backup(const QString& folderText) { return run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, folderText); }
    MaintenanceOutcome restore(const QString& folderText) { return run.BitBtnBackupClick(MaintenanceSender::BitBtnRestore, folderText); }

    // The catalogue as its files hold it: read by a fresh catalogue.
    static QStringList photosIn(const QString& folder)
    {
        // Opened on the given folder, not on h's data folder, so the names come only from the
        // table files written there and never from rows that h.catalogue holds in memory.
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
    // A nonzero count is set so that the reset to 0 by a completed backup can be seen.
    h.catalogue->setPhotosStoredSinceBackup(42);
    // The trailing separator is given on purpose: the captions below show the folder without it.
    const MaintenanceOutcome backedUp = backup(backupFolder() + QStringLiteral("/"));
    EXPECT_EQ(backedUp.kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Backup completed")});
    // Four captions, in this order: the chosen folder, its images subfolder, then the program's
    // own folder and its images subfolder, so each of the two sets is one table copy plus one
    // picture copy.
    EXPECT_EQ(view.progressDisplay.captions,
              (QStringList{QStringLiteral("Backup to ") + backupFolder(), QStringLiteral("Backup to ") + backupFolder() + QStringLiteral("/images"),
                           QStringLiteral("Backup to ") + program(), QStringLiteral("Backup to ") + program() + QStringLiteral("/images")}));
    EXPECT_FALSE(view.progressDisplay.cancelShown);
    // The title is switched to the operation's title for the run and then set back to the view's
    // previous title.
    EXPECT_EQ(view.titles, (QStringList{QStringLiteral("Backup operations"), QStringLiteral("Telvaris Photo Manager")}));
    // The sender is disabled before the work and enabled again at its end.
    EXPECT_EQ(view.senderCalls, (QList<std::pair<MaintenanceSender, bool>>{{MaintenanceSender::BitBtnBackup, false},
                                                                            {MaintenanceSender::BitBtnBackup, true}}));
    EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 0);
    EXPECT_EQ(run.lastBackupTime(), daysSince1899(now));
    // Each set holds the data folder's files and, beside them, its own description.
    for (const QString& set : {backupFolder(), program()}) {
        // erase returns 1 only if the description file is there exactly once; what remains must
        // then match the data folder file for file and byte for byte.
        auto contents = folderContents(set);
        EXPECT_EQ(contents.erase(QStringLiteral("backupSet.txt")), 1u) << set.toStdString();
        EXPECT_EQ(contents, folderContents(data())) << set.toStdString();
    }
    EXPECT_EQ(photosIn(backupFolder()), (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")}));
    // The tables are open again.
    EXPECT_TRUE(h.catalogue->photos().isOpen() && h.catalogue->placements().isOpen() && h.catalogue->people().isOpen());

    // c.jpg is added after the backup and the count is set to 1, so a restore that kept c or reset
    // the count would fail below.
    h.addPhoto(QStringLiteral("c.jpg"));
    h.catalogue->setPhotosStoredSinceBackup(1);
    const auto programBefore = folderContents(program());
    // A fresh view, so the restore's messages and titles are not mixed with the backup's.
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
    // c.jpg's picture is gone from the store, and the open check reports exactly that one store
    // file without a photo.
    EXPECT_FALSE(QFile::exists(h.home.pictureStore() + QStringLiteral("/UID-c.jpg")));
    EXPECT_EQ(h.catalogue->openCheck().storeFilesWithoutPhoto, 1);
}

// Of the titles' joining words only the second one's is translated; the messages are.
TEST_F(BackupRunTest, InPortuguese)
{
    // The translator is shared by the whole program, so the language set here must be set back for
    // the tests that follow.
    Translator& translator = appTranslator();
    ASSERT_TRUE(translator.dictionary().load(QStringLiteral(TELVARIS_BIN "/inglPort.tra")));
    translator.setTranslatorAllowed(false);
    translator.setLanguageIsEnglish(false);
    const MaintenanceOutcome outcome = backup(program());
    // English is set back right after the run and before any expectation, so no check can leave it
    // in Portuguese.
    translator.setLanguageIsEnglish(true);
    EXPECT_EQ(outcome.kind, MaintenanceOutcome::Kind::Completed);
    // Backing up into the program's own folder gives one set and so two captions; only the second
    // caption's joining word is translated.
    EXPECT_EQ(view.progressDisplay.captions, (QStringList{QStringLiteral("Backup to ") + program(),
                                                          QStringLiteral("Backup para ") + program() + QStringLiteral("/images")}));
    EXPECT_EQ(view.titles.first(), QStringLiteral("Operações de cópia de segurança"));
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Cópia de segurança concluída")});
}

TEST_F(BackupRunTest, EdgeCasesOfTheFolders)
{
    // One row per folder case; copies is the number of progress captions expected: 4 for two sets,
    // 2 for a single set, 0 when nothing is copied.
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
         MaintenanceOutcome::Kind::Failed,
         QStringLiteral("Restore not completed: the catalogue was left as it was.\nThis folder holds no backup: ")
             + h.path(QStringLiteral("none")),
         0},
    };
    // All cases share one fixture, so each case must leave the catalogue with its two photos for
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView();
        // 7 is set before each case, so only a completed backup may bring it to 0; a restore or a
        // refusal leaves 7.
        h.catalogue->setPhotosStoredSinceBackup(7);
        const MaintenanceOutcome outcome = run.BitBtnBackupClick(c.sender, c.folderText);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(view.messages, QStringList{c.message});
        EXPECT_EQ(view.progressDisplay.captions.size(), c.copies);
        // Even a refused or failed run ends with the program's title back and the sender enabled
        // again.
        EXPECT_EQ(view.titles.last(), QStringLiteral("Telvaris Photo Manager"));
        EXPECT_EQ(view.senderCalls.last().second, true);
        EXPECT_EQ(h.catalogue->photosStoredSinceBackup(),
                  c.kind == MaintenanceOutcome::Kind::Completed && c.sender == MaintenanceSender::BitBtnBackup ? 0 : 7);
        // No case may change the catalogue's rows: the two photos from the fixture must still be
        // there.
        EXPECT_EQ(h.photoNames().size(), 2);
    }
    // The data folder's path in another letter case was refused as the same folder, so no file was
    // written under that spelling.
    EXPECT_FALSE(QDir(h.path(QStringLiteral("home/photostelvarisdatabase"))).entryList(QDir::Files).size());
    EXPECT_TRUE(QFileInfo(h.path(QStringLiteral("none/images"))).isDir());
    // The doubled separator still led to a readable catalogue in "two" holding both photos.
    EXPECT_EQ(photosIn(h.path(QStringLiteral("two"))).size(), 2);
}

TEST_F(BackupRunTest, FilesOnlyInTheDestinationSurvive)
{
    // The destination already holds a note and a picture that the data folder lacks, to show that
    // a backup adds files and never clears the destination first.
    ASSERT_TRUE(QDir().mkpath(backupFolder() + QStringLiteral("/images")));
    writeFile(backupFolder() + QStringLiteral("/notes.txt"), "mine");
    writeFile(backupFolder() + QStringLiteral("/images/OLD-UID"), "old picture");
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(fileBytes(backupFolder() + QStringLiteral("/notes.txt")), "mine");
    EXPECT_EQ(fileBytes(backupFolder() + QStringLiteral("/images/OLD-UID")), "old picture");

    // A file that only the data folder holds must survive the restore, while notes.txt from the
    // backup folder is copied into the data folder.
    writeFile(data() + QStringLiteral("/local.txt"), "kept");
    ASSERT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(fileBytes(data() + QStringLiteral("/local.txt")), "kept");
    EXPECT_EQ(fileBytes(data() + QStringLiteral("/notes.txt")), "mine");
}

TEST_F(BackupRunTest, ClosingDownShowsNoCompletionAndAutomaticRuleDecides)
{
    // In this phase no completion message is shown and the sender is not touched, as the checks
    // below show.
    run.setPhase(ProgramPhase::ClosingDown);
    h.catalogue->setPhotosStoredSinceBackup(100);
    // With 100 photos stored against a threshold of "100" the backup is not due, so the count must
    // exceed the threshold; nothing is created in the backup folder.
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));

    h.catalogue->setPhotosStoredSinceBackup(101);
    // 101 stored is one above the threshold, so the backup runs.
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::Completed);
    // A backup made while closing down shows no message and makes no sender calls.
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(view.senderCalls.size(), 0);
    EXPECT_EQ(photosIn(backupFolder()).size(), 2);
    EXPECT_EQ(run.lastBackupTime(), daysSince1899(now));

    // The days rule from that backup on 1 March at 23:59.
    now = QDateTime(QDate(2026, 3, 15), QTime(23, 0));
    // 13 days, 23 hours and 1 minute after the last backup: under 14 days, so not due.
    EXPECT_EQ(run.CheckAutomaticBackup(2, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);
    // 14 days and 2 minutes after the last backup, so the days rule is met.
    now = QDateTime(QDate(2026, 3, 16), QTime(0, 1));
    EXPECT_EQ(run.CheckAutomaticBackup(2, QStringLiteral("100"), QStringLiteral("14"), backupFolder()).kind,
              MaintenanceOutcome::Kind::Completed);
    // Right after that backup, with zero given as both thresholds, the test expects nothing to be
    // due.
    EXPECT_EQ(run.CheckAutomaticBackup(0, QStringLiteral("0"), QStringLiteral("0"), backupFolder()).kind,
              MaintenanceOutcome::Kind::NotDue);

    // The same-folder message can still appear at close.
    h.catalogue->setPhotosStoredSinceBackup(101);
    // The data folder as destination is refused as the same folder, and unlike a completed backup
    // this is shown even while closing down.
    EXPECT_EQ(run.CheckAutomaticBackup(1, QStringLiteral("100"), QStringLiteral("14"), data()).kind,
              MaintenanceOutcome::Kind::SameFolder);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Backup folder is the same as the final folder")});
}

TEST_F(BackupRunTest, StartingUpTouchesNoTableAndShowsNothing)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    h.addPhoto(QStringLiteral("c.jpg"));
    // The tables are closed first so that the restore runs on a catalogue that has none open.
    ASSERT_TRUE(h.catalogue->CloseTables());
    view = RecordingView();
    run.setPhase(ProgramPhase::StartingUp);
    EXPECT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_TRUE(view.messages.isEmpty());
    // A restore while starting up leaves the photos table closed: it does not reopen the tables.
    EXPECT_FALSE(h.catalogue->photos().isOpen());
    // The data folder's files hold the backup's two photos; c.jpg, added later, is gone from them.
    EXPECT_EQ(photosIn(data()).size(), 2);
}

// A destination that cannot take the files: the previous backup stays whole, nothing
// half-written or temporary is left, the catalogue is open with its rows, and the user
// is told.
TEST_F(BackupRunTest, FailedBackupKeepsThePreviousOneAndTheCatalogue)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    const auto previous = folderContents(backupFolder());
    // 40 more photos make 42 rows, and the count since the backup is set to match.
    for (int i = 0; i < 40; ++i)
        h.addPhoto(QStringLiteral("more-%1.jpg").arg(i));
    h.catalogue->setPhotosStoredSinceBackup(40);
    // Written now, so that only the copies meet the failure.
    ASSERT_TRUE(h.catalogue->SaveAndReopenPhotos() && h.catalogue->SaveAndReopenPlacements());
    // Kept, with now moved a day on, so that a failed run that still wrote the backup time would
    // show a different value.
    const double lastBackup = run.lastBackupTime();
    now = now.addDays(1);

    // Each failure has a setup that reports whether this machine could make it, and an undo that
    // lifts it again.
    struct Failure {
        const char* what;
        std::function<bool()> make; // false when this machine cannot make it
        std::function<void()> undo;
    };
    // Owned outside the lambdas so each undo can destroy its object and end the condition before
    // the checks run.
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
        // A failure this machine cannot make counts as a test failure, not a skip, and the loop
        // goes on to the next case.
        if (!failure.make()) {
            failure.undo();
            ADD_FAILURE() << "cannot make the failure on this machine";
            continue;
        }
        const MaintenanceOutcome outcome = backup(backupFolder());
        // Undone before any check, so the destination can be read again and the next case starts
        // on a writable folder.
        failure.undo();
        EXPECT_EQ(outcome.kind, MaintenanceOutcome::Kind::Failed);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages.first().startsWith(
            QStringLiteral("Backup not completed: the tables already in the backup folder were kept.\nCannot write ")))
            << view.messages.first().toStdString();
        // The destination holds exactly the earlier backup's files: none replaced, none
        // half-written, none temporary.
        EXPECT_EQ(folderContents(backupFolder()), previous);
        EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 40);
        EXPECT_EQ(run.lastBackupTime(), lastBackup);
        EXPECT_TRUE(h.catalogue->photos().isOpen() && h.catalogue->placements().isOpen());
        EXPECT_EQ(h.photoNames().size(), 42);
    }
    // Reopening reads the tables from their files, so 42 here shows that the failure did not undo
    // what had been saved.
    h.reopen();
    EXPECT_EQ(h.photoNames().size(), 42);
}

TEST_F(BackupRunTest, RestoreRefusesFilesThatAreNotTables)
{
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    // The backup's placements file is replaced with text that is not a table, so the restore must
    // stop at that file.
    writeFile(backupFolder() + QStringLiteral("/namesGroups.txt"), "a spreadsheet, not a table");
    // c.jpg is added after the backup, so a restore that went through would leave 2 rows instead
    // of 3.
    h.addPhoto(QStringLiteral("c.jpg"));
    const auto before = folderContents(data());
    view = RecordingView();
    EXPECT_EQ(restore(backupFolder()).kind, MaintenanceOutcome::Kind::Failed);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.first().contains(QStringLiteral("namesGroups.txt"))) << view.messages.first().toStdString();
    // The refusal leaves the catalogue open with all three rows.
    EXPECT_EQ(h.photoNames().size(), 3);
    auto after = folderContents(data());
    // Closing wrote the new photo; no table file was replaced by the backup's.
    EXPECT_EQ(after[QStringLiteral("namesGroups.txt")], fileBytes(data() + QStringLiteral("/namesGroups.txt")));
    EXPECT_NE(after[QStringLiteral("namesGroups.txt")], fileBytes(backupFolder() + QStringLiteral("/namesGroups.txt")));
    EXPECT_NE(after[QStringLiteral("photos.txt")], fileBytes(backupFolder() + QStringLiteral("/photos.txt")));
    // Reopening from the files still finds 3 photos, so the files were written from the catalogue
    // and not replaced by the backup.
    h.reopen();
    EXPECT_EQ(h.photoNames().size(), 3);
}

// A restore takes one whole set or nothing: each folder below is refused with its reason
// and the catalogue stays as it was; a set made before sets were described still restores.
TEST_F(BackupRunTest, RestoreTakesOneWholeSetOrNothing)
{
    // The first set holds a and b, the second holds a, b and c, and the catalogue then goes on to
    // a, b, c and d.
    ASSERT_EQ(backup(backupFolder()).kind, MaintenanceOutcome::Kind::Completed);
    const auto first = folderContents(backupFolder());
    h.addPhoto(QStringLiteral("c.jpg"));
    ASSERT_EQ(backup(h.path(QStringLiteral("second"))).kind, MaintenanceOutcome::Kind::Completed);
    const auto second = folderContents(h.path(QStringLiteral("second")));
    h.addPhoto(QStringLiteral("d.jpg"));

    using Contents = std::map<QString, QByteArray>;
    // Builds a set under sets/name from a name-to-bytes map; the images subfolder is always made,
    // even if no picture is written into it.
    const auto setFrom = [&](const QString& name, Contents contents) {
        const QString folder = h.path(QStringLiteral("sets/") + name);
        EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/images")));
        for (const auto& [file, bytes] : contents)
            writeFile(folder + u'/' + file, bytes);
        return folder;
    };
    // Both helpers take the map by value and return the changed copy, so first and second
    // themselves are never altered.
    const auto without = [](Contents contents, const QStringList& names) {
        for (const QString& name : names)
            contents.erase(name);
        return contents;
    };
    const auto with = [](Contents contents, const QString& name, const QByteArray& bytes) {
        contents[name] = bytes;
        return contents;
    };
    const QString lacks = QStringLiteral("The backup is incomplete; it lacks: ");
    const QString description = QStringLiteral("backupSet.txt");

    struct Case {
        const char* what;
        QString folder;
        QString reason; // the folder follows in brackets unless empty
        bool inBrackets = true;
    };
    writeFile(h.path(QStringLiteral("a-file")), "not a folder");
    ASSERT_TRUE(QDir().mkpath(h.path(QStringLiteral("empty"))));
    // Worked case: "tables of two backups and no description" pairs first's photos (a, b) with
    // second's placements (a, b, c), so without a description to tell the sets apart the tables
    // are checked against each other and c's placement has no photo: 1. With the description, the
    // same mix is refused earlier as files that do not belong together.
    const Case cases[] = {
        {"a file", h.path(QStringLiteral("a-file")), QStringLiteral("This folder holds no backup: ") + h.path(QStringLiteral("a-file")), false},
        {"an empty folder", h.path(QStringLiteral("empty")), QStringLiteral("This folder holds no backup: ") + h.path(QStringLiteral("empty")), false},
        {"a described set without its placements", setFrom(QStringLiteral("no-placements"), without(first, {QStringLiteral("namesGroups.txt")})),
         lacks + QStringLiteral("namesGroups.txt")},
        {"two tables and no description",
         setFrom(QStringLiteral("two"), without(first, {description, QStringLiteral("photosSent.txt"), QStringLiteral("people.txt"),
                                                         QStringLiteral("photosPeople.txt")})),
         lacks + QStringLiteral("photosSent.txt, people.txt, photosPeople.txt")},
        {"a table of another backup",
         setFrom(QStringLiteral("mixed"), with(first, QStringLiteral("namesGroups.txt"), second.at(QStringLiteral("namesGroups.txt")))),
         QStringLiteral("The backup's files do not belong together: namesGroups.txt")},
        {"tables of two backups and no description",
         setFrom(QStringLiteral("mixed-undescribed"),
                 without(with(first, QStringLiteral("namesGroups.txt"), second.at(QStringLiteral("namesGroups.txt"))), {description})),
         QStringLiteral("The backup's tables do not agree: placements without their photo: 1")},
        {"a picture that neither the backup nor the catalogue has",
         setFrom(QStringLiteral("no-picture"), without(second, {QStringLiteral("images/UID-c.jpg")})),
         QStringLiteral("The backup lacks pictures of its photos: 1")},
        {"a damaged description", setFrom(QStringLiteral("damaged"), with(first, description, "Telvaris Photo Manager backup set 1\nphotos x\n")),
         QStringLiteral("The description of the backup is damaged: ") + h.path(QStringLiteral("sets/damaged/backupSet.txt")), false},
    };
    // c's picture is removed from the store, so in the no-picture case it is missing both from the
    // set and from the catalogue.
    ASSERT_TRUE(QFile::remove(h.home.pictureStore() + QStringLiteral("/UID-c.jpg")));
    // Written now, so that a refused restore is seen to leave the files as they are.
    ASSERT_TRUE(h.catalogue->SaveAndReopenPhotos() && h.catalogue->SaveAndReopenPlacements());
    // Every case checks the five table files against their bytes from just before it, so a refusal
    // that replaced any table is caught.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = folderContents(data());
        view = RecordingView();
        EXPECT_EQ(restore(c.folder).kind, MaintenanceOutcome::Kind::Failed);
        // The folder is added in brackets after the reason, except for the three cases whose
        // reason already names the path.
        const QString reason = c.inBrackets ? c.reason + QStringLiteral(" (") + c.folder + u')' : c.reason;
        EXPECT_EQ(view.messages, QStringList{QStringLiteral("Restore not completed: the catalogue was left as it was.\n") + reason});
        EXPECT_EQ(h.photoNames().size(), 4);
        auto after = folderContents(data());
        for (const char* table : {"photos.txt", "namesGroups.txt", "photosSent.txt", "people.txt", "photosPeople.txt"})
            EXPECT_EQ(after[QLatin1String(table)], before.at(QLatin1String(table))) << table;
    }

    view = RecordingView();
    // A set without its description, but otherwise whole, still restores.
    EXPECT_EQ(restore(setFrom(QStringLiteral("undescribed"), without(first, {description}))).kind, MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Restore completed")});
    // Only a and b remain: c and d, added after the first set, are gone.
    EXPECT_EQ(h.photoNames(), (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")}));
}

// Full disks met for real. A full home disk still lets the user back up to another disk,
// saying what the backup lacks; a full backup disk is called what it is and keeps the
// backup it held.
TEST(BackupOnFullDisks, AFullHomeStillBacksUpElsewhereAndAFullDestinationSaysSo)
{
    QTemporaryDir temp;
    // A test disk of fixed size, filled and emptied below to meet a full disk for real.
    SmallDisk homeDisk(temp.filePath(QStringLiteral("home-disk")), 8 << 20);
    // Mounting needs privileges, so the test is skipped rather than failed where the disk cannot
    // be mounted.
    if (!homeDisk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    const QString usb = temp.filePath(QStringLiteral("usb"));
    const QString diskFull = QStringLiteral(": the disk is full");
    // Counts the rows read by a fresh catalogue from the folder's files.
    const auto photosIn = [](const QString& folder) {
        Catalogue catalogue(folder);
        EXPECT_TRUE(catalogue.OpenMainTables());
        return catalogue.photos().count();
    };
    {
        HomeWithCatalogue h(homeDisk.path() + QStringLiteral("/home"));
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        // Closed and reopened so that a and b are on the small disk before it fills; c, added
        // after, exists only in memory.
        ASSERT_TRUE(h.catalogue->CloseTables());
        h.reopen();
        h.addPhoto(QStringLiteral("c.jpg"));
        h.catalogue->setPhotosStoredSinceBackup(1);
        // With the home disk full, the backup can copy only what was already written.
        homeDisk.fill();

        RecordingView view;
        BackupRun run(*h.catalogue, h.home, view);
        // The destination lies off the full disk, so the run completes.
        const MaintenanceOutcome outcome = run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, usb);
        EXPECT_EQ(outcome.kind, MaintenanceOutcome::Kind::Completed);
        ASSERT_EQ(view.messages.size(), 1);
        const QStringList lines = view.messages.first().split(u'\n');
        // Three lines: the completion, what the backup lacks, and why the program's own set was
        // not made.
        ASSERT_EQ(lines.size(), 3) << view.messages.first().toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Backup completed"));
        EXPECT_TRUE(lines[1].startsWith(
            QStringLiteral("The latest changes could not be written in the home folder and are not in this backup: ")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("The copy into the home folder's own backup folder was not made: Cannot write ")
                                        + h.home.backupFolder()));
        EXPECT_TRUE(lines[2].endsWith(diskFull)) << lines[2].toStdString();
        // The backup holds a and b but not c, which could not be written first.
        EXPECT_EQ(photosIn(usb), 2);
        // The count is left at 1 because the new photo did not reach the backup.
        EXPECT_EQ(h.catalogue->photosStoredSinceBackup(), 1) << "the new photo is not in the backup";
        // The program's own backup folder is left with no file, hidden ones included: nothing
        // half-written stays behind.
        EXPECT_TRUE(QDir(h.home.backupFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        // With room again the changes kept open reach the disk.
        homeDisk.makeRoom();
        ASSERT_TRUE(h.catalogue->CloseTables());
        h.reopen();
        EXPECT_EQ(h.photoNames().size(), 3);
    }
    {
        // Here the home is in the temporary folder and only the destination lies on the small
        // disk.
        HomeWithCatalogue h;
        h.addPhoto(QStringLiteral("a.jpg"));
        RecordingView view;
        BackupRun run(*h.catalogue, h.home, view);
        const QString backup = homeDisk.path() + QStringLiteral("/backup");
        ASSERT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, backup).kind, MaintenanceOutcome::Kind::Completed);
        const auto previous = folderContents(backup);
        h.addPhoto(QStringLiteral("b.jpg"));
        // The disk is filled only after a first backup succeeds, so the second backup meets the
        // full disk while the first set is still there.
        homeDisk.fill();
        view = RecordingView();
        EXPECT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, backup).kind, MaintenanceOutcome::Kind::Failed);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages.first().startsWith(
            QStringLiteral("Backup not completed: the tables already in the backup folder were kept.\nCannot write ") + backup))
            << view.messages.first().toStdString();
        EXPECT_TRUE(view.messages.first().endsWith(diskFull)) << view.messages.first().toStdString();
        // The failed backup leaves the first set exactly as it was.
        EXPECT_EQ(folderContents(backup), previous);
    }
}

TEST_F(BackupRunTest, EraseButtons)
{
    // A person and a link from the first photo to a person are added, so the erase can be seen to
    // clear the links but keep the people.
    PersonRow person;
    person.Name = QStringLiteral("Ana");
    ASSERT_TRUE(h.catalogue->people().append(person));
    const qint32 photo = (*h.catalogue->photos().rows().begin()).row.Ordem;
    ASSERT_TRUE(h.catalogue->photosPeople().append({photo, 1, {}, 0}));

    // This button empties photos, placements and photo-person links, and leaves the people.
    EXPECT_TRUE(Button28Click(*h.catalogue));
    EXPECT_EQ(h.catalogue->photos().count(), 0);
    EXPECT_EQ(h.catalogue->placements().count(), 0);
    EXPECT_EQ(h.catalogue->photosPeople().count(), 0);
    EXPECT_EQ(h.catalogue->people().count(), 1);
    // The erase is written at once, and the pictures go with their photos.
    EXPECT_TRUE(QDir(h.home.pictureStore()).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
    {
        // A fresh catalogue in its own scope reads the files, showing that the erase reached the
        // disk and not only memory.
        Catalogue written(h.catalogue->dataFolder());
        ASSERT_TRUE(written.OpenMainTables());
        EXPECT_EQ(written.photos().count(), 0);
        EXPECT_EQ(written.placements().count(), 0);
    }

    // This button empties the people table.
    EXPECT_TRUE(Button29Click(*h.catalogue));
    EXPECT_EQ(h.catalogue->people().count(), 0);

    // A table that cannot be emptied stops the rest.
    h.addPhoto(QStringLiteral("d.jpg"));
    // photosSent is closed so that emptying it fails.
    ASSERT_TRUE(h.catalogue->photosSent().close());
    EXPECT_FALSE(Button28Click(*h.catalogue));
    // Placements were emptied before the closed table stopped the run, while the photos, the
    // picture of d and its row were kept.
    EXPECT_EQ(h.catalogue->placements().count(), 0);
    EXPECT_EQ(h.catalogue->photos().count(), 1);
    EXPECT_TRUE(QFile::exists(h.home.pictureStore() + QStringLiteral("/UID-d.jpg")))
        << "an erase that did not finish keeps the pictures";
}

} // namespace
