// Copies that replace files only once everything is written.

#include "MaintenanceTestSupport.h"
#include "ReadOnlyFolder.h"
#include "StagedCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Each test gets fresh, empty source and destination folders inside its own temporary directory.
// The ASSERTs in SetUp stop a test whose folders could not be made.
class StagedCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(source()));
        ASSERT_TRUE(QDir().mkpath(destination()));
    }
    QString source() const { return temp.filePath(QStringLiteral("source")); }
    QString destination() const { return temp.filePath(QStringLiteral("destination")); }
    // Joins a folder and a file name with a single '/'.
    QString in(const QString& folder, const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir temp;
};

TEST_F(StagedCopyTest, NothingIsReplacedBeforeTheCommit)
{
    // Only plain files are staged: ".hidden" is skipped, which gives a count of 2.
    writeFile(in(source(), "photos.txt"), "new photos");
    writeFile(in(source(), "namesGroups.txt"), "new placements");
    writeFile(in(source(), ".hidden"), "not plain");
    writeFile(in(destination(), "photos.txt"), "old photos");
    writeFile(in(destination(), "other.txt"), "kept");

    RecordingProgress progress;
    StagedCopy copy(&progress);
    ASSERT_TRUE(copy.stageFolder(source(), destination(), QStringLiteral("Backup to somewhere")));
    EXPECT_EQ(copy.stagedCount(), 2);
    EXPECT_EQ(fileBytes(in(destination(), "photos.txt")), "old photos");
    EXPECT_FALSE(QFile::exists(in(destination(), "namesGroups.txt")));
    EXPECT_EQ(progress.captions, QStringList{QStringLiteral("Backup to somewhere")});
    // A position is reported after each staged file, as a percentage of all of them: 50 after the
    // first of two and 100 after the second. The progress window itself is never shown.
    EXPECT_EQ(progress.positions, (QList<int>{50, 100}));
    EXPECT_FALSE(progress.shown);

    ASSERT_TRUE(copy.commit());
    EXPECT_EQ(copy.committedCount(), 2);
    // The listing includes hidden files, so it shows that the commit leaves no staged files
    // behind. other.txt, which is not in the source, stays.
    EXPECT_EQ(QDir(destination()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("namesGroups.txt"), QStringLiteral("other.txt"), QStringLiteral("photos.txt")}));
    EXPECT_EQ(fileBytes(in(destination(), "photos.txt")), "new photos");
}

TEST_F(StagedCopyTest, DiscardingLeavesTheDestinationAsItWas)
{
    writeFile(in(source(), "photos.txt"), "new photos");
    writeFile(in(destination(), "photos.txt"), "old photos");
    {
        StagedCopy copy;
        ASSERT_TRUE(copy.stageFolder(source(), destination(), QString()));
    }
    EXPECT_EQ(QDir(destination()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("photos.txt")});
    EXPECT_EQ(fileBytes(in(destination(), "photos.txt")), "old photos");
}

TEST_F(StagedCopyTest, StaleJournalOfAReplacedTableGoes)
{
    writeFile(in(source(), "photos.txt"), "restored photos");
    writeFile(in(source(), "namesGroups.txt"), "restored placements");
    writeFile(in(source(), "namesGroups.txt-journal"), "its own journal");
    writeFile(in(destination(), "photos.txt-journal"), "journal of the old photos");
    writeFile(in(destination(), "namesGroups.txt-journal"), "journal of the old placements");
    // After the commit, photos.txt-journal is gone because its table was replaced.
    // namesGroups.txt-journal holds the source's own journal, copied like any plain file. The
    // journal of a table outside the copy is left alone.
    writeFile(in(destination(), "people.txt-journal"), "journal of a table not copied");
    StagedCopy copy;
    ASSERT_TRUE(copy.stageFolder(source(), destination(), QString()));
    ASSERT_TRUE(copy.commit());
    EXPECT_FALSE(QFile::exists(in(destination(), "photos.txt-journal")));
    EXPECT_EQ(fileBytes(in(destination(), "namesGroups.txt-journal")), "its own journal");
    EXPECT_EQ(fileBytes(in(destination(), "people.txt-journal")), "journal of a table not copied");
}

TEST_F(StagedCopyTest, LeftoversOfAKilledCopyAreRemovedAndModesKept)
{
    // Hidden files of the ".name.tvpm-….part" form are removed as leftovers of an earlier copy,
    // while other hidden files such as ".config" stay.
    writeFile(in(destination(), ".photos.txt.tvpm-0123abcd.part"), "half");
    writeFile(in(destination(), ".config"), "not ours");
    writeFile(in(source(), "program"), "#!/bin/sh\n");
    QFile::setPermissions(in(source(), "program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(in(source(), "settings"), "x");
    writeFile(in(destination(), "settings"), "y");
    QFile::setPermissions(in(destination(), "settings"), QFile::ReadOwner);

    // With Renaming::EachFile, stageFiles replaces each file itself, so committedCount is 2
    // without any call to commit(). The missing DLL is skipped without failing.
    StagedCopy copy(nullptr, StagedCopy::Renaming::EachFile);
    ASSERT_TRUE(copy.stageFiles({QFileInfo(in(source(), "program")), QFileInfo(in(source(), "settings")),
                                 QFileInfo(in(source(), "missing.dll"))},
                                destination(), QString()));
    EXPECT_EQ(copy.committedCount(), 2);
    EXPECT_FALSE(QFile::exists(in(destination(), ".photos.txt.tvpm-0123abcd.part")));
    EXPECT_TRUE(QFile::exists(in(destination(), ".config")));
    EXPECT_TRUE(QFileInfo(in(destination(), "program")).isExecutable());
    // Modes follow the file that was there before: program, new at the destination, keeps the
    // source's executable mode, while settings gets the new bytes but keeps the destination's
    // read-only mode.
    EXPECT_FALSE(QFile::permissions(in(destination(), "settings")) & QFile::WriteOwner);
    EXPECT_EQ(fileBytes(in(destination(), "settings")), "x");
}

// Once the list of a switch is written the switch is decided: a rename that fails half-way
// leaves the list with the files it still needs, and the next tidying completes it.
TEST_F(StagedCopyTest, ASwitchStoppedHalfWayIsCompletedNotUndone)
{
    writeFile(in(source(), "a.txt"), "new a");
    writeFile(in(source(), "b.txt"), "new b");
    writeFile(in(destination(), "a.txt"), "old a");
    // A folder in the way of b.txt: its rename fails.
    ASSERT_TRUE(QDir().mkpath(in(destination(), "b.txt/inside")));
    StagedCopy copy;
    ASSERT_TRUE(copy.stageFolder(source(), destination(), QString()));
    // a.txt is renamed into place, then the folder in the way makes b.txt fail. The error names
    // the final path of b.txt.
    EXPECT_FALSE(copy.commit());
    EXPECT_TRUE(copy.error().startsWith(QStringLiteral("Cannot write ") + in(destination(), "b.txt"))) << copy.error().toStdString();
    EXPECT_EQ(fileBytes(in(destination(), "a.txt")), "new a");

    // While the folder is still in the way, tidying cannot finish the switch and keeps its list
    // and b's staged file.
    removeLeftoverStagedFiles(destination());
    const QStringList pending = QDir(destination()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(pending.size(), 3) << pending.join(u' ').toStdString(); // a.txt, the list, b's staged file

    ASSERT_TRUE(QDir(in(destination(), "b.txt")).removeRecursively());
    // Once the folder is gone, the same call completes the switch: only a.txt and b.txt remain,
    // both with the new bytes.
    removeLeftoverStagedFiles(destination());
    EXPECT_EQ(QDir(destination()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(fileBytes(in(destination(), "b.txt")), "new b");
}

TEST_F(StagedCopyTest, ReadOnlyDestinationFailsAndSaysWhere)
{
    writeFile(in(source(), "photos.txt"), "new photos");
    ReadOnlyFolder readOnly(destination());
    ASSERT_TRUE(readOnly.active());
    StagedCopy copy;
    // Staging fails in a read-only destination, and the error names the destination path of the
    // file rather than the name of its staged file.
    EXPECT_FALSE(copy.stageFolder(source(), destination(), QString()));
    EXPECT_TRUE(copy.error().startsWith(QStringLiteral("Cannot write ") + in(destination(), "photos.txt") + QStringLiteral(": ")))
        << copy.error().toStdString();
}

} // namespace
