// Recovery after an interrupted start: the marker, the silent restore from the program's
// own backup folder, and starts killed at the worst moments.

#include "BackupRun.h"
#include "MaintenanceTestSupport.h"
#include "ReadOnlyFolder.h"
#include "StartupRecovery.h"

#include <QProcess>
#include <gtest/gtest.h>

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

// The restore says what it did, and the catalogue it replaced is kept whole: its tables
// and the picture only they name, so that it can itself be restored.
TEST_F(StartupRecoveryTest, LeftMarkerRestoresTheProgramsOwnBackupAndKeepsTheReplacedCatalogue)
{
    CreateStartingUpMarker(h.home);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
    ASSERT_EQ(report.kind, StartupRecoveryReport::Kind::Restored) << report.error.toStdString();
    EXPECT_TRUE(tablesAsBackedUp());
    // The marker stays until the start completes.
    EXPECT_TRUE(marker());
    EXPECT_EQ(report.photos, 2);
    EXPECT_GE(report.backupTime, before);
    EXPECT_EQ(report.message(),
              QStringLiteral("The previous start did not finish; the catalogue was restored from the backup of ")
                  + report.backupTime.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                  + QStringLiteral(".\nPhotos in the catalogue now: 2\nThe catalogue it replaced was kept in: ")
                  + report.keptFolder);

    ASSERT_TRUE(report.keptFolder.startsWith(h.home.dataFolder() + QStringLiteral("/replaced-")));
    for (const char* table : {"photos.txt", "namesGroups.txt", "people.txt"})
        EXPECT_EQ(fileBytes(report.keptFolder + u'/' + QLatin1String(table)), changed.at(QLatin1String(table))) << table;
    EXPECT_EQ(QDir(report.keptFolder + QStringLiteral("/images")).entryList(QDir::Files),
              QStringList{QStringLiteral("UID-c.jpg")});

    // The kept catalogue comes back by an ordinary restore.
    SilentMaintenanceView view;
    h.reopen();
    BackupRun run(*h.catalogue, h.home, view);
    EXPECT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnRestore, report.keptFolder).kind,
              MaintenanceOutcome::Kind::Completed);
    EXPECT_EQ(h.photoNames().size(), 3);
}

TEST_F(StartupRecoveryTest, EmptyOrMissingProgramBackupChangesNothing)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        QDir(h.home.backupFolder()).removeRecursively();
        if (!missing)
            ASSERT_TRUE(QDir().mkpath(h.home.backupFolder()));
        CreateStartingUpMarker(h.home);
        const StartupRecoveryReport report = RecoverInterruptedStart(h.home);
        EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::NothingToRestore);
        EXPECT_TRUE(report.message().isEmpty());
        EXPECT_EQ(folderContents(h.home.dataFolder()), changed);
        EXPECT_TRUE(QFileInfo(h.home.backupFolder() + QStringLiteral("/images")).isDir());
    }
}

TEST_F(StartupRecoveryTest, CommandLineRecoversAndRemovesTheMarkerUnlessTheRestoreFails)
{
    EXPECT_EQ(RecoverLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::NormalStart);
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed) << "no marker, no restore";

    CreateStartingUpMarker(h.home);
    StartupRecoveryReport report;
    {
        ReadOnlyFolder readOnly(h.home.dataFolder());
        ASSERT_TRUE(readOnly.active());
        report = RecoverLeftBehindStart(h.home);
    }
    EXPECT_EQ(report.kind, StartupRecoveryReport::Kind::RestoreFailed);
    EXPECT_TRUE(report.error.startsWith(QStringLiteral("Cannot write "))) << report.error.toStdString();
    EXPECT_TRUE(report.message().startsWith(QStringLiteral(
        "The previous start did not finish, and the catalogue could not be restored from its backup: Cannot write ")));
    EXPECT_TRUE(report.message().endsWith(QStringLiteral("\nThe catalogue was left as it was.")));
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed);

    EXPECT_EQ(RecoverLeftBehindStart(h.home).kind, StartupRecoveryReport::Kind::Restored);
    EXPECT_FALSE(marker());
    EXPECT_TRUE(tablesAsBackedUp());
}

// A start killed after it made the marker and changed the catalogue, then a start killed
// in the middle of its recovery at each file in turn: the next complete start has the
// catalogue of the last backup.
TEST_F(StartupRecoveryTest, StartsKilledAtEveryPointRecoverTheLastBackup)
{
    Child child = startChild(0, true);
    ASSERT_TRUE(child.killed);
    ASSERT_TRUE(marker());
    ASSERT_FALSE(tablesAsBackedUp());

    // Five tables and two pictures to copy; death after each.
    for (int copies = 1; copies <= 7; ++copies) {
        SCOPED_TRACE(copies);
        child = startChild(copies, false);
        EXPECT_TRUE(child.killed);
        EXPECT_TRUE(marker());
    }

    child = startChild(0, false);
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
