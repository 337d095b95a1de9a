// The table files: what reaches the disk, when, and what happens with files that are
// missing, foreign, damaged or too new.

#include "FileSizeLimit.h"
#include "TableTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Each test works in its own temporary folder, so listing that folder shows exactly the files the
// tables left behind.
class TableFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }
    // Folders are listed too, so leftover journals, copies, moved-aside files or directories all
    // show up in comparisons.
    QStringList folderEntries() const { return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // A placements file of `count` rows, closed.
    void writePlacements(int count)
    {
        PlacementsTable table(placementsLayout(), folder());
        ASSERT_OK(table.open());
        for (const PlacementRow& row : manyPlacements(count))
            ASSERT_OK(table.append(row));
        ASSERT_OK(table.close());
    }

    // Opens the file read-only and returns the integer the query yields. It returns -1 on any
    // failure and also records a test failure.
    qint64 queryFile(const QString& file, const QString& sql)
    {
        Result<SqliteDatabase> db = SqliteDatabase::open(path(file), SqliteDatabase::Access::ReadOnly);
        EXPECT_OK(db);
        if (!db)
            return -1;
        Result<qint64> value = db->queryInt64(sql, -1);
        EXPECT_OK(value);
        return value ? *value : -1;
    }

    QStringList storedColumns(const QString& file)
    {
        QStringList names;
        Result<SqliteDatabase> db = SqliteDatabase::open(path(file), SqliteDatabase::Access::ReadOnly);
        EXPECT_OK(db);
        Result<SqliteStatement> info = db->prepare(QStringLiteral("PRAGMA table_info(\"rows\")"));
        EXPECT_OK(info);
        while (info && info->step() == SqliteStep::Row)
            names << info->text(1);
        return names;
    }

    QTemporaryDir m_dir;
};

// Writes `rows` through a fresh table, reads them back through another and compares
// every field; numbers come out 1, 2, 3 ...
template <class Row>
void expectRoundTrip(const TableLayout<Row>& layout, const std::vector<Row>& rows, const QString& folder)
{
    SCOPED_TRACE(layout.fileName().toStdString());
    {
        // This table exists only inside the block, so the reading below goes through a separate
        // instance that has to load everything from the file.
        Table<Row> table(layout, folder);
        ASSERT_OK(table.open());
        for (const Row& row : rows)
            ASSERT_OK(table.append(row));
        ASSERT_OK(table.close());
    }
    Table<Row> table(layout, folder);
    ASSERT_OK(table.open());
    const auto stored = contents(table);
    ASSERT_EQ(stored.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Row expected = rows[i];
        // When the layout has a number field, the stored row carries its key there instead of the
        // value appended. The expected row is patched the same way: for example, the third row
        // appended expects 3.
        if (auto number = layout.numberField())
            expected.*number = qint32(i + 1);
        // Keys are given in append order starting at 1.
        EXPECT_EQ(stored[i].first, qint64(i + 1));
        EXPECT_TRUE(stored[i].second == expected) << "row " << i;
    }
}

TEST_F(TableFilesTest, EveryLayoutReadsBackWhatItWrote)
{
    // The texts carry accented letters, non-Latin script and an emoji. Together with the qint32
    // extremes, a leap day and a time with milliseconds, they check that no field is narrowed or
    // re-encoded on the way through the file.
    const QString accents = QStringLiteral("Férias em São Tomé — ação, coração");
    const QString wide = QStringLiteral("東京の写真 🙂 Ελλάδα");
    const QDate day(2004, 2, 29);
    const QTime moment(23, 59, 58, 999);
    constexpr qint32 big = std::numeric_limits<qint32>::max();
    constexpr qint32 small = std::numeric_limits<qint32>::min();

    PhotoRow photo{0, QStringLiteral(".JPG"), day, moment, QStringLiteral("F"), QStringLiteral("c:\\Photos\\2004\\IMG_1.jpg"),
                   big, 1, 640, 480, 24, 7, 3000, QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")};
    PhotoRow emptyPhoto; // every text empty, no date or time
    // Text with backslashes and both kinds of quote checks that values are stored as data and not
    // spliced into SQL.
    PhotoRow oddPhoto{0, QStringLiteral(".jpeg"), QDate(1, 1, 1), QTime(0, 0), QString(), wide + QStringLiteral("\\a\"b'c"),
                      small, 0, 0, 0, 0, -1, 0, accents};
    expectRoundTrip(photosLayout(), {photo, emptyPhoto, oddPhoto}, folder());

    // The placements include empty strings and characters such as ';', '|' and parentheses. They
    // must come back as one field each.
    expectRoundTrip(placementsLayout(),
                    {placement(QStringLiteral("IMG_1.jpg"), QStringLiteral("c:\\Photos\\2004"), 1),
                     placement(QString(), QString(), 0), placement(wide, QStringLiteral("ALBUM:\\") + accents, big),
                     placement(QStringLiteral("(id) subject; with | bar"), QStringLiteral("EMAIL:\\ana\\example.com"), 3)},
                    folder());

    expectRoundTrip(photosSentLayout(),
                    {PhotoSentRow{0, 12, QStringLiteral("Ana"), QStringLiteral("ana@example.com"), QDate()},
                     PhotoSentRow{0, 0, accents, QString(), day}},
                    folder());

    expectRoundTrip(peopleLayout(),
                    {PersonRow{0, QStringLiteral("Ana"), QStringLiteral("People"), day, QStringLiteral("ana@example.com")},
                     PersonRow{0, wide, QStringLiteral("Places"), QDate(), QString()}, PersonRow{}},
                    folder());

    // Two links with the same values are stored as two separate rows. The last row puts qint32 and
    // qint64 extremes through the file.
    expectRoundTrip(photosPeopleLayout(),
                    {PhotoPersonRow{1, 2, accents, 2}, PhotoPersonRow{1, 2, QStringLiteral("same link twice"), 2},
                     PhotoPersonRow{big, small, QString(), std::numeric_limits<qint64>::max()}},
                    folder());
}

// Each file keeps its fields as columns of a table named "rows", under the names listed here. Each
// blob column lives in its own table named "blob_" followed by its name.
TEST_F(TableFilesTest, FilesCarryTheLayoutUnderTheRowsFieldNames)
{
    struct Case {
        QString file;
        QStringList columns;
        QStringList blobs;
    } cases[] = {
        {QStringLiteral("photos.txt"),
         {QStringLiteral("Ordem"), QStringLiteral("Extension"), QStringLiteral("Date"), QStringLiteral("Thumbnail"),
          QStringLiteral("Time"), QStringLiteral("NameOriginal"), QStringLiteral("Sizeinbytes"),
          QStringLiteral("SizeThumbInBytes"), QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("ColorDepth"),
          QStringLiteral("ExtraInt1"), QStringLiteral("ExtraInt2"), QStringLiteral("UID")},
         {QStringLiteral("Thum50x50bmp")}},
        {QStringLiteral("namesGroups.txt"),
         {QStringLiteral("Order"), QStringLiteral("Name"), QStringLiteral("Group"), QStringLiteral("OrderPhotos")},
         {}},
        {QStringLiteral("photosSent.txt"),
         {QStringLiteral("Order"), QStringLiteral("OrdemPhoto"), QStringLiteral("Nome"), QStringLiteral("Email"),
          QStringLiteral("Date")},
         {}},
        {QStringLiteral("people.txt"),
         {QStringLiteral("Order"), QStringLiteral("Name"), QStringLiteral("Tipo"), QStringLiteral("Birthday"),
          QStringLiteral("Email")},
         {QStringLiteral("Foto")}},
        {QStringLiteral("photosPeople.txt"),
         {QStringLiteral("RowKey"), QStringLiteral("OrderPhotos"), QStringLiteral("OrderPeople"), QStringLiteral("Comments"),
          QStringLiteral("Order")},
         {}},
    };
    // Empty tables, as a first start makes them.
    {
        // Opening alone writes nothing. The files are checked only after this block ends and the
        // five tables are gone.
        PhotosTable photos(photosLayout(), folder());
        PlacementsTable placements(placementsLayout(), folder());
        PhotosSentTable sent(photosSentLayout(), folder());
        PeopleTable people(peopleLayout(), folder());
        PhotosPeopleTable links(photosPeopleLayout(), folder());
        for (Status status : {photos.open(), placements.open(), sent.open(), people.open(), links.open()})
            ASSERT_OK(status);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(QFile::exists(path(c.file)));
        EXPECT_EQ(storedColumns(c.file), c.columns);
        // The application id marks the file as written by this program. The user version is the
        // layout version, which is 1 for every layout here.
        EXPECT_EQ(queryFile(c.file, QStringLiteral("PRAGMA application_id")), tableApplicationId);
        EXPECT_EQ(queryFile(c.file, QStringLiteral("PRAGMA user_version")), 1);
        for (const QString& blob : c.blobs)
            EXPECT_EQ(queryFile(c.file, QStringLiteral("SELECT count(*) FROM \"blob_%1\"").arg(blob)), 0);
    }
    // Closed tables are single self-contained files: no journal, no WAL beside them.
    QStringList expected;
    for (const Case& c : cases)
        expected << c.file;
    expected.sort();
    // The folder must match the sorted list of five files exactly, so any journal or WAL file left
    // beside them fails the check.
    EXPECT_EQ(folderEntries(), expected);
}

TEST_F(TableFilesTest, MissingFileStartsEmptyAndIsWrittenAtFirstClose)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.count(), 0);
    EXPECT_FALSE(QFile::exists(table.filePath())) << "opening never writes";
    ASSERT_OK(table.close());
    // Closing writes even an empty table, so the file now exists.
    ASSERT_TRUE(QFile::exists(table.filePath()));

    ASSERT_OK(table.open());
    EXPECT_EQ(table.count(), 0);
    const auto key = table.append(placement(QStringLiteral("a.jpg"), QStringLiteral("/p"), 1));
    ASSERT_OK(key);
    // The first key of a table that was saved empty is still 1.
    EXPECT_EQ(*key, 1);
}

TEST_F(TableFilesTest, EmptyFileCountsAsMissing)
{
    // A zero-byte file opens as an empty table and is replaced by a real table file when closed.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("namesGroups.txt")), QByteArray()));
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    EXPECT_EQ(table.count(), 0);
    ASSERT_OK(table.append(placement(QStringLiteral("a.jpg"), QStringLiteral("/p"), 1)));
    ASSERT_OK(table.close());
    ASSERT_OK(table.open());
    EXPECT_EQ(table.count(), 1);
}

TEST_F(TableFilesTest, UnusableFilesAreRefusedAndLeftUntouched)
{
    // A real table to damage: enough rows for several pages.
    writePlacements(5000);
    const QByteArray good = fileBytes(path(QStringLiteral("namesGroups.txt")));
    // More than 16 pages of 4096 bytes, so the cuts and the damaged page below fall inside the row
    // data and not only in the header.
    ASSERT_GT(good.size(), 16 * 4096);

    QByteArray midPageGarbage = good;
    // The ninth page is overwritten from its first byte to its last with one repeated byte.
    for (qsizetype i = 8 * 4096; i < 9 * 4096; ++i)
        midPageGarbage[i] = char(0xA5);

    // A valid database with a "rows" table and an "Order" column, but none of this table's own
    // settings. It is built in a scratch file and removed again, so only its bytes are kept.
    auto foreignDatabase = [&]() {
        const QString other = path(QStringLiteral("other.db"));
        Result<SqliteDatabase> db = SqliteDatabase::open(other, SqliteDatabase::Access::ReadWriteCreate);
        EXPECT_OK(db->execute(QStringLiteral("CREATE TABLE \"rows\"(\"Order\" INTEGER PRIMARY KEY, x); INSERT INTO \"rows\" VALUES(1, 2)")));
        db->close();
        QByteArray bytes = fileBytes(other);
        QFile::remove(other);
        return bytes;
    };
    // Applies one SQL edit to a copy of the good file and returns the result. The copy is removed
    // again, so the folder listing later sees only the main file.
    auto editedTable = [&](const QString& sql) {
        const QString copy = path(QStringLiteral("copy.db"));
        EXPECT_TRUE(writeBytes(copy, good));
        Result<SqliteDatabase> db = SqliteDatabase::open(copy, SqliteDatabase::Access::ReadWrite);
        EXPECT_OK(db->execute(sql));
        db->close();
        QByteArray bytes = fileBytes(copy);
        QFile::remove(copy);
        return bytes;
    };

    struct Case {
        const char* name;
        QByteArray bytes;
        Status::Code code;
    } cases[] = {
        {"a text file", QByteArray("Ordem;Extension;Date\n1;.jpg;2004-01-01\n").repeated(100), Status::Code::NotADatabase},
        {"one short line", QByteArray("x"), Status::Code::NotADatabase},
        {"another program's SQLite database", foreignDatabase(), Status::Code::ForeignFile},
        {"a newer layout", editedTable(QStringLiteral("PRAGMA user_version = 2")), Status::Code::NewerLayout},
        {"no layout version", editedTable(QStringLiteral("PRAGMA user_version = 0")), Status::Code::Corrupt},
        {"rows table gone", editedTable(QStringLiteral("DROP TABLE \"rows\"")), Status::Code::Corrupt},
        {"a column gone", editedTable(QStringLiteral("ALTER TABLE \"rows\" DROP COLUMN \"Group\"")), Status::Code::Corrupt},
        {"numbering gone", editedTable(QStringLiteral("DROP TABLE meta")), Status::Code::Corrupt},
        {"cut to its header", good.left(100), Status::Code::Corrupt},
        {"cut to its first page", good.left(4096), Status::Code::Corrupt},
        {"cut in half", good.left(good.size() / 2), Status::Code::Corrupt},
        {"cut short by one page", good.left(good.size() - 4096), Status::Code::Corrupt},
        {"a page of garbage inside", midPageGarbage, Status::Code::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("namesGroups.txt"));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        // This snapshot shows that a refused open creates nothing: no journal and no moved-aside
        // copy.
        const QStringList entriesBefore = folderEntries();

        PlacementsTable table(placementsLayout(), folder());
        const Status status = table.open();
        EXPECT_FALSE(status.isOk());
        EXPECT_EQ(status.code(), c.code) << status.message().toStdString();
        // The message names the file by its native path, so a user can find it.
        EXPECT_TRUE(status.message().contains(QDir::toNativeSeparators(file))) << status.message().toStdString();
        EXPECT_FALSE(table.isOpen());
        EXPECT_EQ(table.count(), 0);
        // A refused table stays closed: appending fails, and closing succeeds without writing.
        EXPECT_FALSE(table.append(placement(QStringLiteral("a"), QStringLiteral("b"), 1)).isOk());
        EXPECT_OK(table.close()) << "closing a table that never opened writes nothing";

        // The refused file keeps every byte. Open neither repairs nor moves it.
        EXPECT_EQ(fileBytes(file), c.bytes);
        EXPECT_EQ(folderEntries(), entriesBefore);
    }
    // A folder in the file's place is not a table either.
    QFile::remove(path(QStringLiteral("namesGroups.txt")));
    // A directory under the file's name is reported as an I/O error, not as a damaged table.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("namesGroups.txt")));
    PlacementsTable table(placementsLayout(), folder());
    EXPECT_EQ(table.open().code(), Status::Code::IoError);
}

TEST_F(TableFilesTest, DamagedFileMovesAsideWithItsJournal)
{
    const QString file = path(QStringLiteral("photos.txt"));
    ASSERT_TRUE(writeBytes(file, "garbage"));
    ASSERT_TRUE(writeBytes(file + QStringLiteral("-journal"), "its journal"));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

    // The file is renamed with the given time appended as yyyyMMdd-hhmmss. Its journal goes along
    // and keeps its "-journal" suffix after the new name.
    const Result<QString> moved = moveDamagedFileAside(file, when);
    ASSERT_OK(moved);
    EXPECT_EQ(*moved, file + QStringLiteral(".damaged-20260304-050607"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    EXPECT_EQ(fileBytes(*moved), "garbage");
    EXPECT_EQ(fileBytes(*moved + QStringLiteral("-journal")), "its journal");

    // The same second again: a new name, nothing overwritten.
    ASSERT_TRUE(writeBytes(file, "more garbage"));
    const Result<QString> again = moveDamagedFileAside(file, when);
    ASSERT_OK(again);
    // When that name is already taken, "-2" is added, so an earlier moved-aside file is never
    // overwritten.
    EXPECT_EQ(*again, file + QStringLiteral(".damaged-20260304-050607-2"));
    EXPECT_EQ(fileBytes(*moved), "garbage");
    EXPECT_EQ(fileBytes(*again), "more garbage");

    // NotFound is returned when there is no file left to move.
    EXPECT_EQ(moveDamagedFileAside(file, when).status().code(), Status::Code::NotFound);

    // Then a fresh table takes the old name.
    PhotosTable photos(photosLayout(), folder());
    ASSERT_OK(photos.open());
    EXPECT_EQ(photos.count(), 0);
}

TEST_F(TableFilesTest, ClosingWithoutChangesLeavesTheFileAlone)
{
    {
        PhotosTable photos(photosLayout(), folder());
        ASSERT_OK(photos.open());
        for (int i = 0; i < 20; ++i)
            ASSERT_OK(photos.append(PhotoRow{0, QStringLiteral(".jpg"), QDate(2004, 1, 1 + i), QTime(12, 0), QStringLiteral("F"),
                                             QStringLiteral("/p/%1.jpg").arg(i), 100, 1, 10, 10, 24, 0, 0, QString()}));
        ASSERT_OK(photos.setBlob(3, photoThumbnailColumn, "BM thumbnail"));
        ASSERT_OK(photos.close());
    }
    const QString file = path(QStringLiteral("photos.txt"));
    // The modification time is set three days back, so any rewrite shows as a changed time even
    // when it happens in the same second.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-3);
    {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const QByteArray bytes = fileBytes(file);
    const QDateTime modified = QFileInfo(file).lastModified();

    PhotosTable photos(photosLayout(), folder());
    ASSERT_OK(photos.open());
    // Walking the cursor, moving to a key and reading a blob must not count as changes.
    cursorWalk(photos);
    ASSERT_TRUE(photos.goToKey(5));
    EXPECT_EQ(*photos.blob(3, photoThumbnailColumn), QByteArray("BM thumbnail"));
    // Posting identical values is no change.
    ASSERT_OK(photos.update(5, *photos.find(5)));
    EXPECT_FALSE(photos.hasChanges());
    // With nothing changed, saving and reopening writes nothing, so both the bytes and the time
    // stay as they were.
    ASSERT_OK(photos.saveAndReopen());
    ASSERT_OK(photos.close());

    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("photos.txt")});
}

TEST_F(TableFilesTest, SaveWritesOnlyWhatChanged)
{
    writePlacements(10000);
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    ASSERT_EQ(table.count(), 10000);

    for (const PlacementRow& row : manyPlacements(500, QStringLiteral(" new")))
        ASSERT_OK(table.append(row));
    ASSERT_OK(table.save());
    EXPECT_FALSE(table.lastSave().wholeFile);
    // Only the 500 appended rows are written, not the whole file, because the file was there when
    // the table opened.
    EXPECT_EQ(table.lastSave().rowsWritten, 500);
    EXPECT_EQ(table.lastSave().rowsDeleted, 0);
    EXPECT_EQ(table.lastSave().changes, 500 + 1) << "the rows and the numbering";

    PlacementRow changed = *table.find(7);
    changed.Name = QStringLiteral("renamed.jpg");
    ASSERT_OK(table.update(7, changed));
    // Key 10400 is one of the rows appended above, which are keys 10001 to 10500. Updating it
    // overwrites the row with entirely new values.
    ASSERT_OK(table.update(10400, placement(QStringLiteral("x.jpg"), QStringLiteral("ALBUM:\\x"), 9)));
    ASSERT_OK(table.remove(3));
    ASSERT_OK(table.remove(10500));
    const auto added = table.append(placement(QStringLiteral("brief.jpg"), QStringLiteral("/p"), 1));
    ASSERT_OK(added);
    ASSERT_OK(table.remove(*added)); // never reached the file
    ASSERT_OK(table.save());
    EXPECT_EQ(table.lastSave().rowsWritten, 2);
    EXPECT_EQ(table.lastSave().rowsDeleted, 2);
    // Rows 7 and 10400 are written and rows 3 and 10500 deleted. The extra change is the
    // numbering, which moved on to 10501 when the short-lived row took that key.
    EXPECT_EQ(table.lastSave().changes, 2 + 2 + 1);

    ASSERT_OK(table.save());
    EXPECT_EQ(table.lastSave().changes, 0) << "nothing left to write";

    const auto expected = contents(table);
    ASSERT_OK(table.close());
    ASSERT_OK(table.open());
    EXPECT_EQ(contents(table), expected);
    EXPECT_EQ(table.find(7)->Name, QStringLiteral("renamed.jpg"));
    EXPECT_EQ(table.find(3), nullptr);
    // The last number stays at 10501 although that row was removed before any save, so numbers are
    // never handed out twice.
    EXPECT_EQ(table.lastNumber(), 10501);
}

TEST_F(TableFilesTest, FileRemovedWhileOpenIsWrittenWhole)
{
    // Written as a delta, the file would come back holding only the changed row.
    writePlacements(100);
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    ASSERT_TRUE(QFile::remove(table.filePath()));
    PlacementRow row = *table.find(5);
    row.Name = QStringLiteral("changed.jpg");
    ASSERT_OK(table.update(5, row));
    const auto expected = contents(table);
    ASSERT_OK(table.close());
    // The file was gone when the save ran, so every row was written and not just row 5.
    EXPECT_TRUE(table.lastSave().wholeFile);

    ASSERT_OK(table.open());
    EXPECT_EQ(contents(table), expected);
}

TEST_F(TableFilesTest, BlobsAreReadOnDemandAndGoWithTheirRow)
{
    // A 5 MiB picture checks that large blobs survive the round trip.
    const QByteArray big(5 * 1024 * 1024, '\x7f');
    PeopleTable people(peopleLayout(), folder());
    ASSERT_OK(people.open());
    for (int i = 0; i < 3; ++i)
        ASSERT_OK(people.append(PersonRow{0, QStringLiteral("Person %1").arg(i), QStringLiteral("People"), QDate(), QString()}));
    ASSERT_OK(people.setBlob(1, personPictureColumn, "picture one"));
    ASSERT_OK(people.setBlob(2, personPictureColumn, big));
    EXPECT_EQ(*people.blob(1, personPictureColumn), QByteArray("picture one")) << "staged bytes before any save";
    EXPECT_TRUE(people.blob(3, personPictureColumn)->isEmpty());

    // An unknown column name and an unknown key both give NotFound, and neither stages anything.
    EXPECT_EQ(people.setBlob(1, u"Picture", "x").code(), Status::Code::NotFound);
    EXPECT_EQ(people.setBlob(9, personPictureColumn, "x").code(), Status::Code::NotFound);
    EXPECT_EQ(people.blob(9, personPictureColumn).status().code(), Status::Code::NotFound);
    ASSERT_OK(people.close()); // the first save writes a whole new file

    ASSERT_OK(people.open());
    EXPECT_EQ(*people.blob(1, personPictureColumn), QByteArray("picture one"));
    EXPECT_EQ(*people.blob(2, personPictureColumn), big);
    EXPECT_TRUE(people.blob(3, personPictureColumn)->isEmpty());

    ASSERT_OK(people.setBlob(1, personPictureColumn, "picture two"));
    ASSERT_OK(people.setBlob(3, personPictureColumn, "picture three"));
    ASSERT_OK(people.remove(2));
    // A removed row's blob is gone at once, before any save.
    EXPECT_EQ(people.blob(2, personPictureColumn).status().code(), Status::Code::NotFound);
    ASSERT_OK(people.save());
    EXPECT_EQ(queryFile(QStringLiteral("people.txt"), QStringLiteral("SELECT count(*) FROM blob_Foto")), 2)
        << "the deleted row's picture left the file";

    // A blob set on a row deleted before the save never reaches the file.
    const auto brief = people.append(PersonRow{});
    ASSERT_OK(brief);
    ASSERT_OK(people.setBlob(*brief, personPictureColumn, "gone"));
    ASSERT_OK(people.remove(*brief));
    // Empty bytes remove a blob.
    ASSERT_OK(people.setBlob(3, personPictureColumn, QByteArray()));
    ASSERT_OK(people.close());
    // Only row 1's picture remains: row 3's was cleared, row 2's was deleted, and the short-lived
    // row's never reached the file.
    EXPECT_EQ(queryFile(QStringLiteral("people.txt"), QStringLiteral("SELECT count(*) FROM blob_Foto")), 1);

    ASSERT_OK(people.open());
    EXPECT_EQ(*people.blob(1, personPictureColumn), QByteArray("picture two"));
    EXPECT_TRUE(people.blob(3, personPictureColumn)->isEmpty());
}

TEST_F(TableFilesTest, RepeatedTextsShareOneStringAfterLoading)
{
    // Keys 1 to 200 share a folder, so row 150 has the same group as row 1 and row 201 has the
    // next one.
    writePlacements(1000); // 200 rows per folder
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    const PlacementRow* a = table.find(1);
    const PlacementRow* b = table.find(150);
    const PlacementRow* c = table.find(201);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Group, b->Group);
    // The same buffer address shows that equal group texts share one string once loaded. Names,
    // which all differ, do not share.
    EXPECT_EQ(a->Group.constData(), b->Group.constData()) << "one shared copy per group";
    EXPECT_NE(a->Group, c->Group);
    EXPECT_NE(a->Name.constData(), b->Name.constData());
}

TEST_F(TableFilesTest, FailedSaveKeepsTheOldFileAndTheChanges)
{
    writePlacements(2000);
    const QString file = path(QStringLiteral("namesGroups.txt"));
    const QByteArray before = fileBytes(file);

    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    for (const PlacementRow& row : manyPlacements(20000, QString(200, QLatin1Char('n'))))
        ASSERT_OK(table.append(row));
    {
        // The file may grow only 64 KiB beyond its old size, far less than 20000 rows with
        // 200-character names need, so the save fails part-way.
        FileSizeLimit limit(before.size() + 64 * 1024);
        ASSERT_TRUE(limit.active());
        const Status saved = table.save();
        EXPECT_FALSE(saved.isOk());
        EXPECT_TRUE(saved.message().contains(QStringLiteral("namesGroups.txt"))) << saved.message().toStdString();
        // While the limit holds, close and saveAndReopen fail in the same way as save.
        EXPECT_FALSE(table.close().isOk());
        EXPECT_FALSE(table.saveAndReopen().isOk());
    }
    EXPECT_TRUE(table.isOpen());
    EXPECT_TRUE(table.hasChanges());
    EXPECT_EQ(table.count(), 22000);
    // The failing save leaves the old bytes in place, while the table stays open and keeps every
    // staged row.
    EXPECT_TRUE(fileBytes(file) == before) << "the half-written pages were undone at once";

    // Once the limit is lifted, the same pending changes are saved in full.
    ASSERT_OK(table.close());
    ASSERT_OK(table.open());
    EXPECT_EQ(table.count(), 22000);
}

TEST_F(TableFilesTest, FailedFirstWriteLeavesNoFile)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    for (const PlacementRow& row : manyPlacements(20000, QString(200, QLatin1Char('n'))))
        ASSERT_OK(table.append(row));
    {
        // A first save that cannot fit in 64 KiB must fail without leaving a partial file or a
        // journal behind.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(table.close().isOk());
    }
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(' ').toStdString();
    EXPECT_TRUE(table.isOpen());
    // The table is still open with all 20000 rows, so a later close writes them.
    ASSERT_OK(table.close());
    ASSERT_OK(table.open());
    EXPECT_EQ(table.count(), 20000);
}

// A layout that grew: version 1 had a title only.
struct NoteRow {
    qint32 Number = 0;
    QString Title;
    QDate Day;
    qint64 Size = 0;
    bool operator==(const NoteRow&) const = default;
};

// Version 1 stores only the number and the title.
TableLayout<NoteRow> notesVersion1()
{
    TableLayout<NoteRow> layout(QStringLiteral("notes.txt"), 1);
    layout.number(QStringLiteral("Number"), &NoteRow::Number).column(QStringLiteral("Title"), &NoteRow::Title);
    return layout;
}

// Version 2 adds two columns and a blob. A version 1 file therefore lacks all three.
TableLayout<NoteRow> notesVersion2()
{
    TableLayout<NoteRow> layout(QStringLiteral("notes.txt"), 2);
    layout.number(QStringLiteral("Number"), &NoteRow::Number)
        .column(QStringLiteral("Title"), &NoteRow::Title)
        .column(QStringLiteral("Day"), &NoteRow::Day)
        .column(QStringLiteral("Size"), &NoteRow::Size)
        .blob(QStringLiteral("Picture"));
    return layout;
}

TEST_F(TableFilesTest, OlderLayoutOpensAndIsBroughtUpToDateByItsNextSave)
{
    {
        Table<NoteRow> old(notesVersion1(), folder());
        ASSERT_OK(old.open());
        ASSERT_OK(old.append(NoteRow{0, QStringLiteral("first"), {}, 0}));
        ASSERT_OK(old.close());
    }
    const QString file = path(QStringLiteral("notes.txt"));
    const QByteArray oldBytes = fileBytes(file);

    Table<NoteRow> notes(notesVersion2(), folder());
    ASSERT_OK(notes.open());
    ASSERT_EQ(notes.count(), 1);
    // Columns missing from the older file read as default values, and its missing blob reads as
    // empty.
    EXPECT_TRUE(*notes.find(1) == (NoteRow{1, QStringLiteral("first"), {}, 0}));
    EXPECT_TRUE(notes.blob(1, u"Picture")->isEmpty());
    ASSERT_OK(notes.close());
    // Reading an older file under the newer layout does not rewrite it.
    EXPECT_EQ(fileBytes(file), oldBytes) << "reading an older file does not rewrite it";

    ASSERT_OK(notes.open());
    ASSERT_OK(notes.append(NoteRow{0, QStringLiteral("second"), QDate(2020, 5, 6), 77}));
    ASSERT_OK(notes.setBlob(1, u"Picture", "pic"));
    ASSERT_OK(notes.close());
    // The first save that writes something raises the file to the newer layout version.
    EXPECT_EQ(queryFile(QStringLiteral("notes.txt"), QStringLiteral("PRAGMA user_version")), 2);

    ASSERT_OK(notes.open());
    EXPECT_TRUE(*notes.find(2) == (NoteRow{2, QStringLiteral("second"), QDate(2020, 5, 6), 77}));
    EXPECT_EQ(*notes.blob(1, u"Picture"), QByteArray("pic"));
    ASSERT_OK(notes.close());

    Table<NoteRow> old(notesVersion1(), folder());
    // After the upgrade, the version 1 layout is refused with NewerLayout.
    EXPECT_EQ(old.open().code(), Status::Code::NewerLayout);
}

} // namespace

namespace {

PhotoRow photoNamed(const QString& name)
{
    // The UID is the upper-cased name, so the rows differ in two text fields.
    PhotoRow row;
    row.NameOriginal = name;
    row.UID = name.toUpper();
    return row;
}

} // namespace

TEST_F(TableFilesTest, TablesSavedTogetherReachTheirFilesInOneGo)
{
    struct Case {
        const char* name;
        bool filesExist; // false: both are written whole, as at the first save of a catalogue
    } cases[] = {{"new files", false}, {"changes to existing files", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        PhotosTable photos(photosLayout(), folder());
        PlacementsTable placements(placementsLayout(), folder());
        PeopleTable people(peopleLayout(), folder());
        ASSERT_OK(photos.open());
        ASSERT_OK(placements.open());
        if (c.filesExist) {
            ASSERT_OK(photos.append(photoNamed(QStringLiteral("/p/old.jpg"))));
            // The files are created first, so the joint save below writes changes into existing
            // files rather than whole new ones.
            ASSERT_OK(saveTablesTogether(photos, placements));
        }
        // The row and its thumbnail are appended in one call, and the returned key becomes the
        // placement's photo number.
        const qint64 photo = *photos.append(photoNamed(QStringLiteral("/p/a.jpg")), {{photoThumbnailColumn, "bmp"}});
        ASSERT_OK(placements.append(placement(QStringLiteral("a.jpg"), QStringLiteral("/p"), qint32(photo))));

        // The people table is not open: it is left alone.
        ASSERT_OK(saveTablesTogether(photos, placements, people));
        EXPECT_FALSE(photos.hasChanges());
        EXPECT_FALSE(placements.hasChanges());
        // Only the two open tables are written. No journal stays beside them, and the people table
        // creates no file.
        EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("namesGroups.txt"), QStringLiteral("photos.txt")}))
            << "no journal is left beside them";

        PhotosTable photosRead(photosLayout(), folder());
        PlacementsTable placementsRead(placementsLayout(), folder());
        ASSERT_OK(photosRead.open());
        ASSERT_OK(placementsRead.open());
        EXPECT_TRUE(contents(photosRead) == contents(photos));
        EXPECT_TRUE(contents(placementsRead) == contents(placements));
        EXPECT_EQ(*photosRead.blob(photo, photoThumbnailColumn), QByteArray("bmp"));
        // Nothing more to write: a second joint save touches no file.
        const QByteArray photosBytes = fileBytes(path(QStringLiteral("photos.txt")));
        ASSERT_OK(saveTablesTogether(photos, placements));
        // A second joint save with nothing pending leaves the photos file byte-for-byte the same.
        EXPECT_TRUE(fileBytes(path(QStringLiteral("photos.txt"))) == photosBytes);
    }
}

TEST_F(TableFilesTest, FailedJointSaveLeavesEveryFileAsItWas)
{
    {
        PhotosTable photos(photosLayout(), folder());
        ASSERT_OK(photos.open());
        for (int i = 0; i < 100; ++i)
            ASSERT_OK(photos.append(photoNamed(QStringLiteral("/p/%1.jpg").arg(i))));
        ASSERT_OK(photos.close());
    }
    writePlacements(2000);
    const QByteArray photosBefore = fileBytes(path(QStringLiteral("photos.txt")));
    const QByteArray placementsBefore = fileBytes(path(QStringLiteral("namesGroups.txt")));

    PhotosTable photos(photosLayout(), folder());
    PlacementsTable placements(placementsLayout(), folder());
    ASSERT_OK(photos.open());
    ASSERT_OK(placements.open());
    // The photos' small change is written first; the placements' large one then runs out
    // of room.
    ASSERT_OK(photos.remove(1));
    ASSERT_OK(photos.append(photoNamed(QStringLiteral("/p/new.jpg"))));
    for (const PlacementRow& row : manyPlacements(20000, QString(200, QLatin1Char('n'))))
        ASSERT_OK(placements.append(row));
    {
        // The limit lets the small photos change through but not the 20000 large placement rows.
        FileSizeLimit limit(placementsBefore.size() + 64 * 1024);
        ASSERT_TRUE(limit.active());
        const Status saved = saveTablesTogether(photos, placements);
        EXPECT_FALSE(saved.isOk());
        EXPECT_TRUE(saved.message().contains(QStringLiteral("namesGroups.txt"))) << saved.message().toStdString();
    }
    EXPECT_TRUE(fileBytes(path(QStringLiteral("photos.txt"))) == photosBefore) << "the photos' part was undone too";
    EXPECT_TRUE(fileBytes(path(QStringLiteral("namesGroups.txt"))) == placementsBefore);
    // Both tables keep their pending changes, so the joint save can simply run again.
    EXPECT_TRUE(photos.hasChanges());
    EXPECT_TRUE(placements.hasChanges());

    // With the limit lifted, the same joint save succeeds.
    ASSERT_OK(saveTablesTogether(photos, placements));
    PhotosTable photosRead(photosLayout(), folder());
    PlacementsTable placementsRead(placementsLayout(), folder());
    ASSERT_OK(photosRead.open());
    ASSERT_OK(placementsRead.open());
    // One photo was removed and one added, so the count stays 100 while key 1 is gone.
    EXPECT_EQ(photosRead.count(), 100);
    EXPECT_EQ(photosRead.find(1), nullptr);
    EXPECT_EQ(placementsRead.count(), 22000);
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("namesGroups.txt"), QStringLiteral("photos.txt")}));
}
