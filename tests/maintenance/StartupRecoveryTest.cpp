// Recovery after an interrupted start: the marker, the check that keeps a sound catalogue
// without a word, the restore from the program's own backup folder of one that fails it,
// and starts killed at the worst moments.

#include "BackupRun.h"
#include "MaintenanceTestSupport.h"
#include "ReadOnlyFolder.h"
#include "StartupRecovery.h"
#include "table/SqliteDatabase.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <functional>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

class StartupRecoveryTest : public ::testing::Test {
protected:
    // The catalogue of photos a and b backed up (so also into the program's own backup
    // folder), then photo c added and the catalogue closed.
    void SetUp() override
    {
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        SilentMaintenanceView view;
        BackupRun run(*h.catalogue, h.home, view);
        ASSERT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, h.path(QStringLiteral("usb"))).kind,
                  MaintenanceOutcome::Kind::Completed);
        backedUp = folderContents(h.home.dataFolder());
        h.addPhoto(QStringLiteral("c.jpg"));
        ASSERT_TRUE(h.catalogue->CloseTables());
        changed = folderContents(h.home.dataFolder());
        ASSERT_NE(changed, backedUp);
    }

    bool marker() const { return StartingUpMarkerExists(h.home); }
    QString data(const QString& file) const { return h.home.dataFolder() + u'/' + file; }

    // The data folder back as SetUp left it.
    void putBack()
    {
        QDir(h.home.dataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(h.home.pictureStore()));
        for (const auto& [name, bytes] : changed)
            writeFile(data(name), bytes);
    }

    // A damage the check finds, named as the report names it.
    struct Damage {
        const char* what;
        std::function<void()> make;
        QString reason;
    };
    std::vector<Damage> damages()
    {
        return {
            {"a table that is not a database", [this] { writeFile(data(QStringLiteral("namesGroups.txt")), "not a table"); },
             QStringLiteral("This table of the catalogue is damaged: namesGroups.txt")},
            {"a table with a damaged page the open does not read",
             [this] {
                 // The last page holds the blobs (none here), which only the quick check reads.
                 QFile file(data(QStringLiteral("photos.txt")));
                 ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                 ASSERT_TRUE(file.seek(file.size() - 4096));
                 file.write(QByteArray(4096, '\x5a'));
             },
             QStringLiteral("This table of the catalogue is damaged: photos.txt")},
            {"the photos table missing", [this] { ASSERT_TRUE(QFile::remove(data(QStringLiteral("photos.txt")))); },
             QStringLiteral("This table of the catalogue is missing: photos.txt")},
            {"the placements table missing", [this] { ASSERT_TRUE(QFile::remove(data(QStringLiteral("namesGroups.txt")))); },
             QStringLiteral("This table of the catalogue is missing: namesGroups.txt")},
            {"a placement without its photo",
             [this] {
                 h.reopen();
                 ASSERT_TRUE(h.catalogue->photos().remove(3));
                 ASSERT_TRUE(h.catalogue->CloseTables());
             },
             QStringLiteral("The catalogue's tables do not agree: placements without their photo: 1")},
        };
    }
    // The data folder's tables and pictures as the backup left them (a newer picture may
    // stay: a restore deletes nothing).
    ::testing::AssertionResult tablesAsBackedUp() const
    {
        auto now = folderContents(h.home.dataFolder());
        for (const char* table : {"photos.txt", "namesGroups.txt"})
            if (now[QLatin1String(table)] != backedUp.at(QLatin1String(table)))
                return ::testing::AssertionFailure() << table << " differs from the backup";
        return ::testing::AssertionSuccess();
    }

    struct Child {
        bool killed = false;
        int exitCode = -1;
        QStringList photos;
    };
    Child startChild(int dieAfterCopies, bool dieAfterChange)
    {
        QProcess child;
        child.start(QStringLiteral(STARTUP_CRASH_CHILD),
                    {h.home.path(), QString::number(dieAfterCopies), dieAfterChange ? QStringLiteral("1") : QStringLiteral("0")});
        EXPECT_TRUE(child.waitForFinished(60000));
        Child result;
        result.killed = child.exitStatus() == QProcess::CrashExit;
        result.exitCode = child.exitCode();
        result.photos = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }

    HomeWithCatalogue h;
    std::map<QString, QByteArray> backedUp;
    std::map<QString, QByteArray> changed;
};

TEST_F(StartupRecoveryTest, NormalStartMakesTheMarkerAndChangesNothing)
{
    EXPECT_EQ(RecoverInterruptedStart(h.home).kind, StartupRecoveryReport::Kind::NormalStart);
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed);
    RemoveStartingUpMarker(h.home);
    EXPECT_FALSE(marker());
}

// Saves are atomic: a catalogue that passes the check at open is as its last save left it,
// newer than the backup, and is kept without a word, leftovers and gaps that the open
// mends or tolerates included.
TEST_F(StartupRecoveryTest, LeftMarkerKeepsACatalogueThatPassesTheCheck)
{
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"as its last save left it", [] {}},
        {"a picture no photo owns", [this] { writeFile(h.home.pictureStore() + QStringLiteral("/UID-orphan"), "jpeg"); }},
        {"a photo without its picture", [this] { ASSERT_TRUE(QFile::remove(h.home.pictureStore() + QStringLiteral("/UID-c.jpg"))); }},
        {"a table of the e-mail log missing", [this] { ASSERT_TRUE(QFile::remove(data(QStringLiteral("photosSent.txt")))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putBack();
        c.make();
        const auto before = folderContents(h.home.dataFolder());
        CreateStartingUpMarker(h.home);
        const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
        EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::Kept);
        EXPECT_EQ(report.message(), QString());
        EXPECT_EQ(folderContents(h.home.dataFolder()), before);
        EXPECT_TRUE(QDir(h.home.dataFolder()).entryList({QStringLiteral("replaced-*")}, QDir::Dirs).isEmpty());
        // The marker stands for this start until it completes.
        EXPECT_TRUE(marker());
        RemoveStartingUpMarker(h.home);
    }
}

// A damaged table or a failed check restores the backup; the report says which, and the
// catalogue it replaced is kept whole: its tables and the picture only they name.
TEST_F(StartupRecoveryTest, LeftMarkerRestoresADamagedCatalogueAndKeepsTheReplacedOne)
{
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.what);
        putBack();
        damage.make();
        const auto damaged = folderContents(h.home.dataFolder());
        CreateStartingUpMarker(h.home);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
        ASSERT_EQ(report.kind, StartupRecoveryReport::Kind::Restored) << report.error.toStdString();
        EXPECT_EQ(report.reason, damage.reason);
        EXPECT_TRUE(tablesAsBackedUp());
        // The marker stays until the start completes.
        EXPECT_TRUE(marker());
        EXPECT_EQ(report.photos, 2);
        EXPECT_GE(report.backupTime, before);
        EXPECT_EQ(report.message(),
                  QStringLiteral("The previous start did not finish; the catalogue was restored from the backup of ")
                      + report.backupTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(".\n")
                      + damage.reason + QStringLiteral("\nPhotos in the catalogue now: 2\nThe catalogue it replaced was kept in: ")
                      + report.keptFolder);

        ASSERT_TRUE(report.keptFolder.startsWith(h.home.dataFolder() + QStringLiteral("/replaced-")));
        for (const char* table : {"photos.txt", "namesGroups.txt", "people.txt"}) {
            const auto it = damaged.find(QLatin1String(table));
            const QString kept = report.keptFolder + u'/' + QLatin1String(table);
            EXPECT_EQ(QFileInfo::exists(kept), it != damaged.end()) << table;
            if (it != damaged.end()) {
                EXPECT_EQ(fileBytes(kept), it->second) << table;
            }
        }
        // The picture only the replaced photos table names, when that table names it.
        if (const auto photos = damaged.find(QStringLiteral("photos.txt"));
            photos != damaged.end() && photos->second == changed.at(QStringLiteral("photos.txt"))) {
            EXPECT_EQ(QDir(report.keptFolder + QStringLiteral("/images")).entryList(QDir::Files),
                      QStringList{QStringLiteral("UID-c.jpg")});
        }
        RemoveStartingUpMarker(h.home);
    }
}

TEST_F(StartupRecoveryTest, EmptyOrMissingProgramBackupChangesNothingAndSaysWhatIsDamaged)
{
    writeFile(data(QStringLiteral("namesGroups.txt")), "not a table");
    const auto damaged = folderContents(h.home.dataFolder());
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        QDir(h.home.backupFolder()).removeRecursively();
        if (!missing) {
            ASSERT_TRUE(QDir().mkpath(h.home.backupFolder()));
        }
        CreateStartingUpMarker(h.home);
        const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
        EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::NothingToRestore);
        EXPECT_EQ(report.message(), QStringLiteral("The previous start did not finish, and there is no backup to restore "
                                                   "the catalogue from.\nThis table of the catalogue is damaged: namesGroups.txt"));
        EXPECT_EQ(folderContents(h.home.dataFolder()), damaged);
        EXPECT_TRUE(QFileInfo(h.home.backupFolder() + QStringLiteral("/images")).isDir());
    }
}

// A table out of reach for another reason than damage (here one of a newer version) is no
// reason to restore: nothing changes, and the open that follows says what it is.
TEST_F(StartupRecoveryTest, TableThatCannotBeReadForAnotherReasonIsNoReasonToRestore)
{
    {
        Result<SqliteDatabase> db = SqliteDatabase::open(data(QStringLiteral("photos.txt")), SqliteDatabase::Access::ReadWrite);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(QStringLiteral("PRAGMA user_version = 9999")));
    }
    const auto before = folderContents(h.home.dataFolder());
    CreateStartingUpMarker(h.home);
    const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
    EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::NotChecked);
    EXPECT_EQ(report.message(), QString());
    EXPECT_EQ(folderContents(h.home.dataFolder()), before);
    EXPECT_EQ(RecoverLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::NotChecked);
    EXPECT_TRUE(marker()) << "checked again at the next start";
}

TEST_F(StartupRecoveryTest, CommandLineChecksRecoversAndRemovesTheMarkerUnlessTheRestoreFails)
{
    EXPECT_EQ(RecoverLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::NormalStart);
    EXPECT_EQ(CheckLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::NormalStart);
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed) << "no marker, no restore";

    // A sound catalogue is kept by both kinds of command, which remove the marker.
    for (const auto recover : {&CheckLeftBehindStart, +[](const HomeFolder& home) { return RecoverLeftBehindStart(home); }}) {
        CreateStartingUpMarker(h.home);
        const StartupRecoveryReport report = recover(h.home);
        EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::Kept);
        EXPECT_EQ(report.message(), QString());
        EXPECT_FALSE(marker());
        EXPECT_EQ(folderContents(h.home.dataFolder()), changed);
    }

    writeFile(data(QStringLiteral("namesGroups.txt")), "not a table");
    const auto damaged = folderContents(h.home.dataFolder());
    CreateStartingUpMarker(h.home);
    // A command that only reads leaves a damaged catalogue and says what is due.
    StartupRecoveryReport report = CheckLeftBehindStart(h.home);
    EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::RestoreDue);
    EXPECT_EQ(report.message(), QStringLiteral("The previous start of the program did not finish: its next start, or a command "
                                               "that changes the catalogue, restores the catalogue from its backup.\n"
                                               "This table of the catalogue is damaged: namesGroups.txt"));
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), damaged);

    {
        ReadOnlyFolder readOnly(h.home.dataFolder());
        ASSERT_TRUE(readOnly.active());
        report = RecoverLeftBehindStart(h.home);
    }
    EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::RestoreFailed);
    EXPECT_TRUE(report.error.startsWith(QStringLiteral("Cannot write "))) << report.error.toStdString();
    EXPECT_TRUE(report.message().startsWith(QStringLiteral(
        "The previous start did not finish, and the catalogue could not be restored from its backup: Cannot write ")));
    EXPECT_TRUE(report.message().endsWith(
        QStringLiteral("\nThis table of the catalogue is damaged: namesGroups.txt\nThe catalogue was left as it was.")));
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), damaged);

    EXPECT_EQ(RecoverLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::Restored);
    EXPECT_FALSE(marker());
    EXPECT_TRUE(tablesAsBackedUp());
}

// A start killed after it made the marker and saved a change keeps that change, and the
// newer photos with it: the next start has the whole catalogue, and nothing set aside.
TEST_F(StartupRecoveryTest, StartKilledAfterItChangedTheCatalogueKeepsItsWork)
{
    Child child = startChild(0, true);
    ASSERT_TRUE(child.killed);
    ASSERT_TRUE(marker());

    child = startChild(0, false);
    ASSERT_FALSE(child.killed);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.photos, (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg"),
                                         QStringLiteral("/photos/c.jpg"), QStringLiteral("/photos/during-start.jpg")}));
    EXPECT_FALSE(marker());
    EXPECT_TRUE(QDir(h.home.dataFolder()).entryList({QStringLiteral("replaced-*")}, QDir::Dirs).isEmpty());
}

// A damaged catalogue, then a start killed in the middle of its recovery at each file in
// turn: the next complete start has the catalogue of the last backup.
TEST_F(StartupRecoveryTest, StartsKilledAtEveryPointOfTheRestoreRecoverTheLastBackup)
{
    writeFile(data(QStringLiteral("namesGroups.txt")), "not a table");
    CreateStartingUpMarker(h.home);

    // Five tables and two pictures to copy; death after each.
    for (int copies = 1; copies <= 7; ++copies) {
        SCOPED_TRACE(copies);
        const Child child = startChild(copies, false);
        EXPECT_TRUE(child.killed);
        EXPECT_TRUE(marker());
    }

    Child child = startChild(0, false);
    ASSERT_FALSE(child.killed);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.photos, (QStringList{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg")}));
    EXPECT_FALSE(marker());
    EXPECT_TRUE(tablesAsBackedUp());
    const QStringList leftovers = QDir(h.home.dataFolder()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u' ').toStdString();

    // The next start is a normal one.
    child = startChild(0, false);
    EXPECT_EQ(child.photos.size(), 2);
}

} // namespace
