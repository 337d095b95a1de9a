// The catalogue's rules, on real table files in a temporary data folder.

#include "Catalogue.h"
#include "table/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace telvaris;

namespace {

// Fixture for every test: SetUp gives each test its own temporary data folder with an images
// subfolder and a catalogue opened on it. Every caption the catalogue reports through its feedback
// is collected in captions.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The images subfolder must exist before any photo is added, because addPhoto writes each
        // reduced copy there; a fatal failure in SetUp skips the test body.
        ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/images")));
        reopen();
    }

    QString folder() const { return m_temp.path(); }

    void reopen()
    {
        // The old catalogue is destroyed before the new one is built, so two catalogues of this
        // fixture never have the folder open at the same time.
        catalogue.reset();
        // Only the first feedback callback is given, and it appends each caption to captions; the
        // second member is left empty.
        catalogue = std::make_unique<Catalogue>(
            folder(), Catalogue::Feedback{[this](const QString& caption) { captions.append(caption); }, {}});
        ASSERT_TRUE(catalogue->OpenMainTables());
    }

    // A photo with a reduced copy in the picture store.
    qint32 addPhoto(const QString& originalName)
    {
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.NameOriginal = originalName;
        // The UID is predicted as lastNumber() + 1, the number append is expected to hand out. On
        // an empty table that gives UID-1, which is what storeFile(1) and the test at 188 expect,
        // and after lastNumber 40 it gives UID-41.
        photo.UID = QStringLiteral("UID-%1").arg(catalogue->photos().lastNumber() + 1);
        photo.Width = 640;
        photo.Height = 480;
        const auto number = catalogue->photos().append(photo);
        EXPECT_TRUE(number);
        // The store file is named after the number that append actually returned. It only matches
        // the UID when the prediction above held.
        QFile copy(storeFile(qint32(*number)));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("jpeg");
        return qint32(*number);
    }

    qint32 place(qint32 photo, const QString& group, const QString& name)
    {
        // The returned key is what the tests use as the placement's order, for remove, find and
        // the search checks.
        const auto order = catalogue->placements().append({0, name, group, photo});
        EXPECT_TRUE(order);
        return qint32(*order);
    }

    // Mirrors the UID pattern of addPhoto, so a photo's picture is found from its number alone.
    QString storeFile(qint32 photo) const { return folder() + QStringLiteral("/images/UID-%1").arg(photo); }

    bool photoExists(qint32 photo) const { return catalogue->photos().find(photo) != nullptr; }

    // Members are destroyed in reverse order, so catalogue goes before the temporary folder is
    // deleted.
    QTemporaryDir m_temp;
    QStringList captions;
    std::unique_ptr<Catalogue> catalogue;
};

TEST_F(CatalogueTest, EmptyFolderGivesEmptyTablesWrittenAtClose)
{
    EXPECT_EQ(catalogue->photos().count(), 0);
    EXPECT_EQ(catalogue->placements().count(), 0);
    EXPECT_TRUE(catalogue->CloseTables());
    // Closing writes both main table files, even when the tables hold no rows.
    for (const char* file : {"photos.txt", "namesGroups.txt"})
        EXPECT_TRUE(QFile::exists(folder() + QLatin1Char('/') + QLatin1String(file))) << file;
}

TEST_F(CatalogueTest, PhotoLivesUntilItsLastPlacementIsDeleted)
{
    const qint32 photo = addPhoto(QStringLiteral("/home/ana/Photos/a.jpg"));
    const qint32 inFolder = place(photo, QStringLiteral("/home/ana/Photos"), QStringLiteral("a.jpg"));
    const qint32 inAlbum = place(photo, QStringLiteral("ALBUM:\\Holiday"), QStringLiteral("a.jpg"));
    // The search snapshot is taken while both placements exist, so removal must also drop the
    // placement from the search data.
    catalogue->RefreshSearchData();

    ASSERT_TRUE(catalogue->placements().remove(inFolder));
    EXPECT_TRUE(photoExists(photo));
    EXPECT_TRUE(QFile::exists(storeFile(photo)));
    EXPECT_FALSE(catalogue->search().acceptsPlacement(inFolder));

    ASSERT_TRUE(catalogue->placements().remove(inAlbum));
    EXPECT_FALSE(photoExists(photo));
    // The file on disk still holds the photo's row until the next save.
    EXPECT_TRUE(QFile::exists(storeFile(photo)));
    ASSERT_TRUE(catalogue->SaveAndReopenPlacements());
    // Only the save deletes the orphaned picture from the store; a plain removal leaves it.
    EXPECT_FALSE(QFile::exists(storeFile(photo)));
    // Gone from the original names, so the file imports again; its cached data stays.
    EXPECT_TRUE(catalogue->index().PhotosByOriginalName(QStringLiteral("/home/ana/Photos/a.jpg")).isEmpty());
    EXPECT_NE(catalogue->index().PhotoDataByNumber(photo), nullptr);
}

TEST_F(CatalogueTest, KeyOfPhoto123DoesNotKeepPhoto12Alive)
{
    // Photos 1 to 123 are created so that both numbers 12 and 123 exist.
    for (int i = 1; i <= 123; ++i)
        addPhoto(QStringLiteral("/p/%1.jpg").arg(i));
    // "12 " + "/p" + "x.jpg" sorts right beside "123 /p..."; only the space tells them apart.
    const qint32 of12 = place(12, QStringLiteral("/p"), QStringLiteral("x.jpg"));
    // Photo 123 gets a placement with the same group and name as photo 12's, plus a second one, so
    // any prefix confusion would show up as 12 staying alive.
    place(123, QStringLiteral("/p"), QStringLiteral("x.jpg"));
    place(123, QStringLiteral("/p"), QStringLiteral("12.jpg"));
    catalogue->RefreshSearchData();

    // Photo 12 loses its only placement and goes. Photo 123 and its picture stay.
    ASSERT_TRUE(catalogue->placements().remove(of12));
    EXPECT_FALSE(photoExists(12));
    EXPECT_TRUE(photoExists(123));
    EXPECT_TRUE(QFile::exists(storeFile(123)));
}

TEST_F(CatalogueTest, RowAddedAfterTheLastSearchStillTakesItsPhotoAlong)
{
    // The snapshot is taken on an empty table, so the placement added next is newer than it.
    catalogue->RefreshSearchData();
    const qint32 photo = addPhoto(QStringLiteral("/p/new.jpg"));
    const qint32 order = place(photo, QStringLiteral("/p"), QStringLiteral("new.jpg"));
    ASSERT_FALSE(catalogue->search().result().contains(order));
    // Newer than the snapshot, the row is visible.
    EXPECT_EQ(catalogue->placements().visibleCount(), 1);

    // Removal deletes the photo even though the search snapshot never saw the row, and it clears
    // the index entry too.
    ASSERT_TRUE(catalogue->placements().remove(order));
    EXPECT_FALSE(photoExists(photo));
    EXPECT_FALSE(catalogue->index().HasPlacementOfPhoto(photo));
}

TEST_F(CatalogueTest, Every500thPhotoSavesBothTables)
{
    // 499 photos, each with one placement; 499 is one short of the save threshold.
    for (int i = 1; i < 500; ++i)
        place(addPhoto(QStringLiteral("/p/%1.jpg").arg(i)), QStringLiteral("/p"), QStringLiteral("%1.jpg").arg(i));
    // No save has happened yet, so there is no caption, the changes are still pending and
    // photos.txt is not on disk.
    EXPECT_TRUE(captions.isEmpty());
    EXPECT_TRUE(catalogue->photos().hasChanges());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/photos.txt")));

    // The save is triggered inside this photo append, before a 500th placement exists. That is why
    // the reader below counts 500 photos but 499 placements.
    const qint32 last = addPhoto(QStringLiteral("/p/500.jpg"));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Saving to disk")});
    EXPECT_FALSE(catalogue->photos().hasChanges());
    EXPECT_FALSE(catalogue->placements().hasChanges());
    // The counter includes the photo that triggered the save.
    EXPECT_EQ(catalogue->photosStoredSinceBackup(), 500);

    // What was saved is what another reader sees, even if this process dies now.
    Catalogue reader(folder());
    ASSERT_TRUE(reader.OpenMainTables());
    EXPECT_EQ(reader.photos().count(), 500);
    EXPECT_EQ(reader.placements().count(), 499);
    EXPECT_EQ(reader.photos().find(last)->NameOriginal, QStringLiteral("/p/500.jpg"));
}

TEST_F(CatalogueTest, SavingDuringAnImportShowsWhatAFullSearchShows)
{
    // Collects the keys of the rows the current search lets through, in the order visibleRows
    // gives them.
    auto visible = [this] {
        std::vector<qint64> keys;
        for (const auto& entry : catalogue->placements().visibleRows())
            keys.push_back(entry.key);
        return keys;
    };
    // Odd i go to /p and even i to /q. With keys 1 to 4 handed out in order, the /q rows are keys
    // 2 and 4.
    for (int i = 1; i <= 4; ++i)
        place(addPhoto(QStringLiteral("/p/%1.jpg").arg(i)), QString::fromLatin1(i % 2 ? "/p" : "/q"), QStringLiteral("x.jpg"));
    catalogue->RefreshSearchData();
    // Only /q is selected, and every criterion must hold.
    catalogue->search().setSelectedFolders({QStringLiteral("/q")});
    catalogue->search().setApplyAllCriteria(true);
    ASSERT_TRUE(catalogue->SaveAndReopenPlacements());
    EXPECT_EQ(visible(), (std::vector<qint64>{2, 4}));

    // New rows, then the periodic save: the same criteria test only them.
    for (int i = 5; i <= 8; ++i)
        place(addPhoto(QStringLiteral("/p/%1.jpg").arg(i)), QString::fromLatin1(i % 2 ? "/p" : "/q"), QStringLiteral("x.jpg"));
    // Keys 5 to 8 are new since the last full search; of them only 6 and 8 are in /q and join the
    // visible set.
    ASSERT_TRUE(catalogue->SaveAndReopenPlacements());
    const std::vector<qint64> afterSave = visible();
    EXPECT_EQ(afterSave, (std::vector<qint64>{2, 4, 6, 8}));

    // A full refresh must agree with what the save produced piecewise.
    catalogue->RefreshSearchData();
    EXPECT_EQ(visible(), afterSave);
}

TEST_F(CatalogueTest, PlacementsShowTheirPhotosCachedFields)
{
    const qint32 photo = addPhoto(QStringLiteral("/p/a.jpg"));
    const qint32 order = place(photo, QStringLiteral("/p"), QStringLiteral("a.jpg"));
    // photoOf resolves a placement to the photo row it names, through the photo number it stores.
    const PhotoRow* shown = catalogue->photoOf(*catalogue->placements().find(order));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Width, 640);
    EXPECT_EQ(shown->UID, QStringLiteral("UID-1"));

    // An edit reaches the placements at once.
    PhotoRow edited = *catalogue->photos().find(photo);
    edited.Width = 100;
    ASSERT_TRUE(catalogue->photos().update(photo, edited));
    // The edited width shows through photoOf at once, with no refresh or reopen.
    EXPECT_EQ(catalogue->photoOf(*catalogue->placements().find(order))->Width, 100);

    // Photo 999 does not exist, so the placement resolves to nullptr rather than to some other
    // row.
    const qint32 orphan = place(999, QStringLiteral("/p"), QStringLiteral("lost.jpg"));
    EXPECT_EQ(catalogue->photoOf(*catalogue->placements().find(orphan)), nullptr);
}

TEST_F(CatalogueTest, WhatWasWrittenComesBackWithItsIndex)
{
    const qint32 photo = addPhoto(QStringLiteral("/home/ana/a.jpg"));
    place(photo, QStringLiteral("/home/ana"), QStringLiteral("a.jpg"));
    place(photo, QStringLiteral("ALBUM:\\Trip"), QStringLiteral("a.jpg"));
    // Closing writes both tables, and reopen reads them back into a new catalogue and index.
    ASSERT_TRUE(catalogue->CloseTables());

    reopen();
    catalogue->RefreshSearchData();
    EXPECT_EQ(catalogue->placements().visibleCount(), 2);
    EXPECT_EQ(catalogue->index().AlbumNameList(), QStringList{QStringLiteral("Trip")});
    // The folder list entry carries a trailing slash that the stored group lacks.
    EXPECT_TRUE(catalogue->index().FolderListContains(QStringLiteral("/home/ana/")));
    EXPECT_TRUE(catalogue->index().ContainsPlacementKey(photo, QStringLiteral("/home/ana"), QStringLiteral("a.jpg")));
    EXPECT_EQ(catalogue->index().PhotoNumberByOriginalName(QStringLiteral("/home/ana/a.jpg")), photo);
}

TEST_F(CatalogueTest, DamagedPhotosFileIsKeptAsideAndReplacedByAnEmptyTable)
{
    const qint32 photo = addPhoto(QStringLiteral("/p/a.jpg"));
    place(photo, QStringLiteral("/p"), QStringLiteral("a.jpg"));
    ASSERT_TRUE(catalogue->CloseTables());
    // The catalogue is destroyed so the photos file is not held open while it is overwritten.
    catalogue.reset();
    const QString photosFile = folder() + QStringLiteral("/photos.txt");
    QFile file(photosFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not a table");
    file.close();

    const QString picture = storeFile(photo);
    // reopen asserts the open succeeded, so a damaged photos file does not stop the catalogue from
    // opening.
    reopen();
    EXPECT_EQ(catalogue->photos().count(), 0);
    // The placement and the picture are what is left to mend the catalogue from; the
    // placement's photo number is kept from the next new photo.
    EXPECT_TRUE(catalogue->openCheck().photosFileLost);
    EXPECT_EQ(catalogue->placements().count(), 1);
    EXPECT_EQ(catalogue->openCheck().placementsWithoutPhoto, 1);
    EXPECT_EQ(catalogue->openCheck().storeFilesWithoutPhoto, 0);
    EXPECT_TRUE(QFile::exists(picture));
    // The new photo must get a number above the one the surviving placement still names.
    EXPECT_GT(addPhoto(QStringLiteral("/p/b.jpg")), photo);
    QFile kept(catalogue->damagedPhotosFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside copy holds the damaged bytes exactly as they were written.
    EXPECT_EQ(kept.readAll(), QByteArray("this is not a table"));
}

TEST_F(CatalogueTest, DamagedPlacementsFileStopsTheOpenAndStaysUntouched)
{
    ASSERT_TRUE(catalogue->CloseTables());
    catalogue.reset();
    const QString placementsFile = folder() + QStringLiteral("/namesGroups.txt");
    QFile file(placementsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length 23 is passed explicitly because the literal has an embedded NUL. Without it only
    // the bytes before the NUL would be written, leaving a plain SQLite header followed by
    // nothing.
    file.write("SQLite format 3\0garbage", 23);
    file.close();

    Catalogue damaged(folder());
    // Unlike a damaged photos file, a damaged placements file makes the open fail.
    EXPECT_FALSE(damaged.OpenMainTables());
    QFile again(placementsFile);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The file keeps all 23 bytes, so nothing was rewritten or set aside.
    EXPECT_EQ(again.readAll(), QByteArray("SQLite format 3\0garbage", 23));
}

TEST_F(CatalogueTest, OpeningMendsWhatACrashOrOutsideDamageLeft)
{
    const qint32 kept = addPhoto(QStringLiteral("/p/kept.jpg"));
    place(kept, QStringLiteral("/p"), QStringLiteral("kept.jpg"));
    const qint32 lostPicture = addPhoto(QStringLiteral("/p/lost-picture.jpg"));
    place(lostPicture, QStringLiteral("/p"), QStringLiteral("lost-picture.jpg"));
    place(lostPicture, QStringLiteral("ALBUM:\\Trip"), QStringLiteral("lost-picture.jpg"));
    ASSERT_TRUE(catalogue->CloseTables());
    catalogue.reset();
    {
        // A placement saved without its photo, as the separate saves of both files once left.
        Table<PlacementRow> placements(placementsLayout(), folder());
        ASSERT_TRUE(placements.open());
        ASSERT_TRUE(placements.append({0, QStringLiteral("gone.jpg"), QStringLiteral("/p"), 77}));
        ASSERT_TRUE(placements.close());
    }
    // A store file whose name matches no photo's UID.
    const QString orphan = folder() + QStringLiteral("/images/0E2A1C44-3D4F-4A5B-8C6D-7E8F9A0B1C2D");
    const QString unfinished = folder() + QStringLiteral("/images/UID-1.XyZ123"); // a copy cut short
    for (const QString& path : {orphan, unfinished}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    // Photo lostPicture stays in the table, but its picture is gone from the store.
    ASSERT_TRUE(QFile::remove(storeFile(lostPicture)));

    reopen();
    // One placement without a photo (the one naming 77), two store files without a photo (the
    // orphan and the cut-short copy), and one photo without a picture.
    EXPECT_EQ(catalogue->openCheck().placementsWithoutPhoto, 1);
    EXPECT_EQ(catalogue->openCheck().storeFilesWithoutPhoto, 2);
    EXPECT_EQ(catalogue->openCheck().photosWithoutStoreFile, 1);
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(unfinished));
    EXPECT_TRUE(QFile::exists(storeFile(kept)));
    // The photo whose picture is missing keeps its placements, albums and links.
    EXPECT_TRUE(photoExists(lostPicture));
    // Four placements before opening; dropping the one naming 77 leaves kept's one plus
    // lostPicture's two, which is 3.
    EXPECT_EQ(catalogue->placements().count(), 3);

    // The mends were saved: the next open finds only the missing picture again.
    reopen();
    EXPECT_EQ(catalogue->openCheck().placementsWithoutPhoto, 0);
    EXPECT_EQ(catalogue->openCheck().storeFilesWithoutPhoto, 0);
    // The missing picture is never mended away, so each open reports it again.
    EXPECT_EQ(catalogue->openCheck().photosWithoutStoreFile, 1);
    EXPECT_EQ(catalogue->placements().count(), 3);
}

TEST_F(CatalogueTest, PhotosFileThatCannotBeOpenedForAnotherReasonThanDamageIsLeftAlone)
{
    place(addPhoto(QStringLiteral("/p/a.jpg")), QStringLiteral("/p"), QStringLiteral("a.jpg"));
    ASSERT_TRUE(catalogue->CloseTables());
    catalogue.reset();
    const QString photosFile = folder() + QStringLiteral("/photos.txt");

    // spoil makes the photos file unopenable for one reason, and mend undoes exactly that change.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // Held outside the lambdas so the exclusive transaction lasts from spoil until mend resets it.
    std::optional<SqliteDatabase> locker;
    // Each call uses its own connection, which lives only until the lambda returns.
    auto pragma = [&](const QString& setting) {
        SqliteDatabase db = std::move(*SqliteDatabase::open(photosFile, SqliteDatabase::Access::ReadWrite));
        ASSERT_TRUE(db.execute(QStringLiteral("PRAGMA ") + setting));
    };
    const std::vector<Case> cases = {
        {"locked by another program",
         [&] {
             locker = std::move(*SqliteDatabase::open(photosFile, SqliteDatabase::Access::ReadWrite));
             // An exclusive transaction keeps the catalogue from reading photos.txt while it is
             // held.
             ASSERT_TRUE(locker->execute(QStringLiteral("BEGIN EXCLUSIVE")));
         },
         [&] { locker.reset(); }},
        {"written by a newer version", [&] { pragma(QStringLiteral("user_version = 99")); },
         [&] { pragma(QStringLiteral("user_version = %1").arg(photosLayout().schema().version)); }},
        {"another program's database", [&] { pragma(QStringLiteral("application_id = 7")); },
         [&] { pragma(QStringLiteral("application_id = %1").arg(tableApplicationId)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        {
            // The refused catalogue lives only inside this block, so it is gone before the folder
            // is checked and reopened.
            Catalogue refused(folder());
            const Status opened = refused.OpenMainTables();
            EXPECT_FALSE(opened);
            EXPECT_TRUE(refused.damagedPhotosFile().isEmpty());
            EXPECT_TRUE(opened.message().contains(QStringLiteral("photos.txt"))) << opened.message().toStdString();
        }
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
        c.mend();
        // Nothing was lost or set aside: once the cause is gone the catalogue opens whole.
        reopen();
        EXPECT_EQ(catalogue->photos().count(), 1);
        EXPECT_EQ(catalogue->placements().count(), 1);
        // Closed again so the next case's spoil acts on a file no catalogue holds.
        catalogue.reset();
    }
}

TEST_F(CatalogueTest, NumbersNamedByLinksOrTheEmailLogAreNotGivenToNewPhotos)
{
    addPhoto(QStringLiteral("/p/a.jpg"));
    ASSERT_TRUE(catalogue->CloseTables());
    catalogue.reset();
    {
        // Rows naming photos that the photos file no longer holds.
        Table<PhotoSentRow> sent(photosSentLayout(), folder());
        ASSERT_TRUE(sent.open());
        // The sent row names photo 30, and the link row below names photo 40; neither photo is in
        // the photos file.
        ASSERT_TRUE(sent.append({0, 30, QStringLiteral("Ana"), QStringLiteral("ana@example.org"), {}}));
        ASSERT_TRUE(sent.close());
        Table<PhotoPersonRow> links(photosPeopleLayout(), folder());
        ASSERT_TRUE(links.open());
        ASSERT_TRUE(links.append({40, 1, QStringLiteral("on the left"), 1}));
        ASSERT_TRUE(links.close());
    }

    reopen();
    // With only the main tables open, numbering still follows the photos file alone.
    EXPECT_EQ(catalogue->photos().lastNumber(), 1);
    ASSERT_TRUE(catalogue->OpenPhotosSentTable());
    // Opening each table that names photos raises lastNumber to the highest number it names, here
    // 30 and then 40, so the next photo is 41.
    EXPECT_EQ(catalogue->photos().lastNumber(), 30);
    ASSERT_TRUE(catalogue->OpenPeopleTables());
    EXPECT_EQ(catalogue->photos().lastNumber(), 40);
    EXPECT_EQ(addPhoto(QStringLiteral("/p/b.jpg")), 41);
    // Nothing was removed: the rows still name their lost photos.
    EXPECT_EQ(catalogue->photosPeople().count(), 1);
    EXPECT_EQ(catalogue->photosSent().count(), 1);
}

} // namespace
