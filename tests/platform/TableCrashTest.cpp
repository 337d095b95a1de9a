// A save killed half-way leaves the file as it was before that save.

#include "TableTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

using Contents = std::vector<std::pair<qint64, PlacementRow>>;

// Each test gets its own temporary folder, and the placements file in it is the file the crash
// child saves into, so the file and its journal can be checked by name.
class TableCrashTest : public ::testing::Test {
protected:
    QString folder() const { return m_dir.path(); }
    QString file() const { return m_dir.filePath(QStringLiteral("namesGroups.txt")); }

    // Closing the table is what saves the rows. The contents are then read back through a new
    // table, so the reference for later comparisons is what actually reached the file, not what
    // was appended.
    Contents writeRows(int count)
    {
        PlacementsTable table(placementsLayout(), folder());
        EXPECT_OK(table.open());
        for (const PlacementRow& row : manyPlacements(count))
            EXPECT_OK(table.append(row));
        EXPECT_OK(table.close());
        return readBack();
    }

    // A fresh table is opened on the folder. Whatever the killed child left beside the file is
    // dealt with by that open, and the result is the rows it then shows.
    Contents readBack()
    {
        PlacementsTable table(placementsLayout(), folder());
        EXPECT_OK(table.open());
        return contents(table);
    }

    // Returns "ok" when the integrity check passes. Otherwise it returns the first line of the
    // check's report or the error message, so a failing EXPECT_EQ prints the reason.
    QString integrity()
    {
        Result<SqliteDatabase> db = SqliteDatabase::open(file(), SqliteDatabase::Access::ReadOnly);
        if (!db)
            return db.status().message();
        Result<SqliteStatement> check = db->prepare(QStringLiteral("PRAGMA integrity_check"));
        if (!check || check->step() != SqliteStep::Row)
            return QStringLiteral("integrity check did not run");
        return check->text(0);
    }

    // Runs the child; true when it died of SIGKILL.
    bool runKilledChild(const char* change, qint64 killAt)
    {
        QProcess child;
        child.start(QStringLiteral(TABLE_CRASH_CHILD),
                    {folder(), QString::fromLatin1(change), QString::number(killAt)});
        // The wait is bounded at 120000 ms. A child that hangs returns false here and fails the
        // caller's ASSERT.
        if (!child.waitForFinished(120000))
            return false;
        // CrashExit means the child died of its own SIGKILL. Any normal return, such as 3 for a
        // failed change or 5 for a failed save, is NormalExit and gives false.
        return child.exitStatus() == QProcess::CrashExit;
    }

    QTemporaryDir m_dir;
};

TEST_F(TableCrashTest, KilledSaveLeavesThePreviousContent)
{
    struct Case {
        const char* name;
        const char* change;
        qint64 killAt;
        bool fileTouched; // pages had already been written into the file itself
    } cases[] = {
        {"after the first updated row", "update", 1, false},
        {"half-way through an update larger than the page cache", "update", 40000, true},
        {"just before committing an update", "update", 0, true},
        {"just before committing many new rows", "append", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so no file or journal from the previous case can
        // affect the rollback being tested.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const Contents before = writeRows(60000);
        const QByteArray bytesBefore = fileBytes(file());

        ASSERT_TRUE(runKilledChild(c.change, c.killAt));
        // The journal beside the file shows the kill landed inside the save's transaction, so what
        // follows really tests the undo and not a save that finished or never started.
        EXPECT_TRUE(QFile::exists(file() + QStringLiteral("-journal"))) << "killed inside the transaction";
        if (c.fileTouched) {
            EXPECT_NE(fileBytes(file()), bytesBefore) << "the file itself was half-written";
        }

        // Reading must play back the hot journal, so both the row count and every row match the
        // content before the killed save.
        const Contents after = readBack();
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before);
        EXPECT_EQ(integrity(), QStringLiteral("ok"));

        // The next save works on the file as it was, and a closed table is one file again.
        PlacementsTable table(placementsLayout(), folder());
        ASSERT_OK(table.open());
        // Key 1 exists because keys are numbered from 1. Closing afterwards saves over the
        // restored file, and the folder must then hold only the main file, with no journal left.
        ASSERT_OK(table.remove(1));
        ASSERT_OK(table.close());
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("namesGroups.txt")});
        ASSERT_OK(table.open());
        EXPECT_EQ(table.count(), qsizetype(before.size()) - 1);
    }
}

TEST_F(TableCrashTest, KilledFirstWriteLeavesNoTable)
{
    // The child appends 100000 rows to a folder with no file and dies at the 50000th row of the
    // first save.
    ASSERT_TRUE(runKilledChild("append", 50000));
    // A first save that dies leaves nothing under the table's name, and reopening finds an empty
    // table.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(readBack().empty());

    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    ASSERT_OK(table.append(placement(QStringLiteral("a.jpg"), QStringLiteral("/p"), 1)));
    ASSERT_OK(table.close());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("namesGroups.txt")})
        << "the unfinished file is gone";
}

TEST_F(TableCrashTest, JournalOfAVanishedFileIsNotPlayedIntoItsSuccessor)
{
    // A crash leaves a hot journal; then the file itself goes (the user deleted it). The
    // journal must not be played back into the new file that takes the name.
    writeRows(60000);
    // A kill in the middle of the update leaves a hot journal beside the file.
    ASSERT_TRUE(runKilledChild("update", 40000));
    ASSERT_TRUE(QFile::exists(file() + QStringLiteral("-journal")));
    ASSERT_TRUE(QFile::remove(file()));

    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    // With the file gone, open starts from an empty table rather than rebuilding anything from the
    // orphaned journal.
    EXPECT_EQ(table.count(), 0);
    for (const PlacementRow& row : manyPlacements(100, QStringLiteral(" fresh")))
        ASSERT_OK(table.append(row));
    const Contents fresh = contents(table);
    ASSERT_OK(table.close());
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral("-journal")));
    // The orphaned journal is renamed with a ".damaged-" suffix instead of being deleted, and
    // exactly one such file is expected.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("namesGroups.txt-journal.damaged-*")}, QDir::Files).size(), 1)
        << "kept aside, not deleted";

    EXPECT_TRUE(readBack() == fresh);
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

TEST_F(TableCrashTest, KilledAtAnyMomentLeavesTheOldOrTheNewContent)
{
    const Contents before = writeRows(60000);
    // This repeats the child's update, the same suffix appended to every Name. It is the content a
    // save that completed would leave.
    Contents renamed = before;
    for (auto& [key, row] : renamed)
        row.Name += QStringLiteral(" - renamed with a longer name so that pages split");

    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QProcess child;
        // With -1 the child never kills itself. It prints "saving" once its first row is written.
        child.start(QStringLiteral(TABLE_CRASH_CHILD), {folder(), QStringLiteral("update"), QStringLiteral("-1")});
        // Waiting for "saving" makes the kill land after the save began. The random sleep of 0 to
        // 399 ms then spreads the moment of the kill over the save.
        ASSERT_TRUE(child.waitForReadyRead(120000));
        QThread::msleep(QRandomGenerator::global()->bounded(400));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(120000));

        const Contents after = readBack();
        const bool old = after == before;
        const bool updated = after == renamed;
        EXPECT_TRUE(old || updated);
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
        // If the save finished before the kill, the old content is rebuilt so the next attempt
        // again has an update to interrupt.
        if (updated) {
            // Start the next attempt from the old content again.
            QDir(folder()).removeRecursively();
            QDir().mkpath(folder());
            writeRows(60000);
        }
    }
}

} // namespace
