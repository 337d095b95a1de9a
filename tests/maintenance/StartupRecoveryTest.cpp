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
    EXPECT_EQ(RecoverInterruptedStart(h.home), StartupRecovery::MarkerCreated);
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed);
    RemoveStartingUpMarker(h.home);
    EXPECT_FALSE(marker());
}

TEST_F(StartupRecoveryTest, LeftMarkerRestoresTheProgramsOwnBackupSilently)
{
    CreateStartingUpMarker(h.home);
    EXPECT_EQ(RecoverInterruptedStart(h.home), StartupRecovery::Restored);
    EXPECT_TRUE(tablesAsBackedUp());
    // The marker stays until the start completes.
    EXPECT_TRUE(marker());
}

TEST_F(StartupRecoveryTest, EmptyOrMissingProgramBackupChangesNothing)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        QDir(h.home.backupFolder()).removeRecursively();
        if (!missing)
            ASSERT_TRUE(QDir().mkpath(h.home.backupFolder()));
        CreateStartingUpMarker(h.home);
        EXPECT_EQ(RecoverInterruptedStart(h.home), StartupRecovery::Restored);
        EXPECT_EQ(folderContents(h.home.dataFolder()), changed);
        EXPECT_TRUE(QFileInfo(h.home.backupFolder() + QStringLiteral("/images")).isDir());
    }
}

TEST_F(StartupRecoveryTest, CommandLineRecoversAndRemovesTheMarkerUnlessTheRestoreFails)
{
    QString error;
    EXPECT_TRUE(RecoverLeftBehindStart(h.home, &error));
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed) << "no marker, no restore";

    CreateStartingUpMarker(h.home);
    {
        ReadOnlyFolder readOnly(h.home.dataFolder());
        ASSERT_TRUE(readOnly.active());
        EXPECT_FALSE(RecoverLeftBehindStart(h.home, &error));
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write "))) << error.toStdString();
    EXPECT_TRUE(marker());
    EXPECT_EQ(folderContents(h.home.dataFolder()), changed);

    EXPECT_TRUE(RecoverLeftBehindStart(h.home, &error));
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
