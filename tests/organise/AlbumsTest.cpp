// Albums on a real catalogue in a temporary data folder: joining, removing, showing and
// the drag swap, as the "Albums" tab and the views drive them.

#include "Albums.h"
#include "Catalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace telvaris;

namespace {

const QString Folder = QStringLiteral("/home/ana/Photos");

class AlbumsTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // An empty catalogue in a new folder, for each case of a table.
    void fresh()
    {
        // Albums is built on `*catalogue`, so it is dropped first. The catalogue is dropped before
        // `m_temp` is replaced, because replacing the QTemporaryDir deletes the old folder with
        // the files the catalogue had open.
        albums.reset();
        catalogue.reset();
        m_temp = std::make_unique<QTemporaryDir>();
        // The images subfolder must exist before the catalogue opens its tables. A failed ASSERT
        // here returns only from `fresh`, so the calling test carries on.
        ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/images")));
        catalogue = std::make_unique<Catalogue>(folder());
        ASSERT_TRUE(catalogue->OpenMainTables());
        albums = std::make_unique<Albums>(*catalogue);
    }
    QString folder() const { return m_temp->path(); }

    // Appends a photo with extension ".jpg" and the given source name, and returns its number. In
    // a fresh catalogue these numbers start at 1, which later tests rely on when they place photos
    // 1 and 2 directly.
    qint32 addPhoto(const QString& originalName)
    {
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.NameOriginal = originalName;
        // The UID is taken from the next number, so each photo gets its own UID. For example, with
        // two photos already stored the third gets "UID-3".
        photo.UID = QStringLiteral("UID-%1").arg(catalogue->photos().lastNumber() + 1);
        const auto number = catalogue->photos().append(photo);
        // ASSERT cannot be used in a function that returns a value, so a failed append is only
        // reported here.
        EXPECT_TRUE(number);
        return qint32(*number);
    }

    // Appends a placement of `photo` in `group` under `name`. It returns the placement's order
    // key, which `goTo`, `find` and the result lists all use.
    qint32 place(qint32 photo, const QString& group, const QString& name)
    {
        const auto order = catalogue->placements().append({0, name, group, photo});
        EXPECT_TRUE(order);
        return qint32(*order);
    }

    // `count` photos p1.jpg, p2.jpg... each in the folder, searched, the cursor on the first.
    std::vector<qint32> folderOf(int count)
    {
        std::vector<qint32> orders;
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            orders.push_back(place(addPhoto(Folder + u'/' + name), Folder, name));
        }
        // Without this search the result would not hold the new placements and no cursor would be
        // set.
        albums->ApplySearch();
        return orders;
    }

    // The placements of a group in number order, as "photo:name".
    QStringList groupRows(const QString& group) const
    {
        // Each entry reads as photo number, colon, placement name. For example, "2:p2.jpg" is
        // photo 2 placed as p2.jpg; a photo placed twice appears twice.
        QStringList rows;
        for (const auto& entry : catalogue->placements().rows())
            if (entry.row.Group == group)
                rows << QStringLiteral("%1:%2").arg(entry.row.OrderPhotos).arg(entry.row.Name);
        return rows;
    }

    QList<qint32> resultOrders() const { return catalogue->search().result().orders(); }
    // Returns 0 when no placement is current.
    qint32 current() const { return qint32(catalogue->placements().currentKey().value_or(0)); }
    qsizetype position() const { return catalogue->search().result().indexOf(current()); }
    void goTo(qint32 order) { ASSERT_TRUE(catalogue->placements().goToKey(order)); }

    // The checkbox click must report a change, so this asserts if the album was already shown. The
    // result only changes with the following ApplySearch, as ShowAlbumClickActsOnlyOnAChange
    // checks.
    void showAlbum(const QString& album)
    {
        catalogue->search().setAlbumText(album);
        ASSERT_TRUE(albums->CheckBoxShowAlbumClick(true));
        albums->ApplySearch();
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Albums> albums;
};

// AlbumText trims surrounding blanks, tabs included. AlbumGroup prefixes "ALBUM:\" unless the text
// starts with the service prefix and its backslash, matched in either letter case and kept as
// typed.
TEST(AlbumNames, TextGroupAndListing)
{
    const struct {
        const char* combo;
        const char* text;
        const char* group;
    } cases[] = {
        {"Trip", "Trip", "ALBUM:\\Trip"},
        {"  Trip \t", "Trip", "ALBUM:\\Trip"},
        {"Trip\\Day 1", "Trip\\Day 1", "ALBUM:\\Trip\\Day 1"},
        {"TELVARIS:\\ana\\Images\\Beach", "TELVARIS:\\ana\\Images\\Beach", "TELVARIS:\\ana\\Images\\Beach"},
        {"telvaris:\\ana\\Images\\Beach", "telvaris:\\ana\\Images\\Beach", "telvaris:\\ana\\Images\\Beach"},
        // Only the whole prefix with its backslash makes a service album.
        {"TELVARIS: x", "TELVARIS: x", "ALBUM:\\TELVARIS: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        const QString text = AlbumText(QString::fromUtf8(c.combo));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(AlbumGroup(text), QString::fromUtf8(c.group));
    }
}

// The last case stays unnumbered because no photo's source name is that album group plus
// "sea.jpg", even though such a name exists under the service group.
TEST_F(AlbumsTest, JoinedNameIsNumberedOnlyAgainstPhotosSourceNames)
{
    const QString service = QStringLiteral("TELVARIS:\\ana\\Images\\Beach");
    // Photos brought from the service carry their group and name as source name.
    place(addPhoto(service + QStringLiteral("\\sea.jpg")), service, QStringLiteral("sea.jpg"));
    place(addPhoto(service + QStringLiteral("\\sea.jpg [2]")), service, QStringLiteral("sea.jpg [2]"));
    const struct {
        QString group;
        QString name;
        QString expected;
    } cases[] = {
        {service, QStringLiteral("sea.jpg"), QStringLiteral("sea.jpg [3]")},
        {service, QStringLiteral("sand.jpg"), QStringLiteral("sand.jpg")},
        {QStringLiteral("ALBUM:\\Beach"), QStringLiteral("sea.jpg"), QStringLiteral("sea.jpg")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlbumPlacementName(catalogue->index(), c.group, c.name), c.expected) << c.name.toStdString();

    // Joined to the service album, the folder's sea.jpg gets the next free number.
    const qint32 mine = place(addPhoto(Folder + QStringLiteral("/sea.jpg")), Folder, QStringLiteral("sea.jpg"));
    albums->ApplySearch();
    goTo(mine);
    // The leading blanks are trimmed, so this joins the service group itself rather than an
    // "ALBUM:\" group.
    EXPECT_EQ(albums->JoinCurrentToAlbum(QStringLiteral("  ") + service), AlbumOutcome::Done);
    EXPECT_EQ(groupRows(service).last(), QStringLiteral("3:sea.jpg [3]"));
}

TEST_F(AlbumsTest, JoiningTheSamePhotoTwiceGivesTwoPlacements)
{
    const std::vector<qint32> rows = folderOf(2);
    goTo(rows[1]);
    EXPECT_EQ(albums->JoinCurrentToAlbum(QStringLiteral("Trip")), AlbumOutcome::Done);
    // The trailing blank is trimmed, so this names the same album. Joining does not skip a photo
    // that is already there, which gives two rows of photo 2.
    EXPECT_EQ(albums->JoinCurrentToAlbum(QStringLiteral("Trip ")), AlbumOutcome::Done);
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\Trip")), (QStringList{"2:p2.jpg", "2:p2.jpg"}));
    // The cursor stays on the joined placement.
    EXPECT_EQ(current(), rows[1]);
    showAlbum(QStringLiteral("Trip"));
    EXPECT_EQ(resultOrders().size(), 2);
    // The new album name is listed at once after the join; no snapshot reload is needed.
    EXPECT_TRUE(catalogue->index().AlbumNameList().contains(QStringLiteral("Trip")));
}

TEST_F(AlbumsTest, BlankAlbumNameJoinsNothing)
{
    folderOf(3);
    // Empty, spaces only, and tab plus newline all count as no album for every entry point.
    for (const char* name : {"", "   ", "\t \n"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(albums->JoinCurrentToAlbum(QString::fromUtf8(name)), AlbumOutcome::NoAlbum);
        EXPECT_EQ(albums->JoinRange(RangeJoin::UntilCursor, QString::fromUtf8(name)).outcome, AlbumOutcome::NoAlbum);
        EXPECT_EQ(albums->JoinResult(QString::fromUtf8(name)).outcome, AlbumOutcome::NoAlbum);
        EXPECT_EQ(albums->RemoveAlbumRange(AlbumRange::WholeAlbum, QString::fromUtf8(name)).outcome,
                  AlbumOutcome::NoAlbum);
    }
    // Only the three folder placements exist, so nothing was joined or removed.
    EXPECT_EQ(catalogue->placements().count(), 3);
}

// "Until" walks from the result's first item up to the cursor, and "from" walks from the last item
// down to the cursor, both inclusive. After every 100 joined the callback gets the count, and a No
// stops the walk there. For example, 250 photos from cursor position 0 backwards are asked at 100
// and 200, and the No at 200 leaves 200 joined, the first being photo 250.
TEST_F(AlbumsTest, RangeJoinsWalkTheResultToTheCursorAndAskEveryHundred)
{
    const struct {
        const char* name;
        int photos;
        int cursor;           // position in the result
        RangeJoin where;
        int noAtQuestion;     // 0: always Yes
        qsizetype joined;
        QList<qsizetype> asked;
        int firstJoined;      // the photo joined first
    } cases[] = {
        {"until, cursor on the first", 5, 0, RangeJoin::UntilCursor, 0, 1, {}, 1},
        {"from, cursor on the last", 5, 4, RangeJoin::FromCursor, 0, 1, {}, 5},
        {"until, cursor in the middle", 5, 2, RangeJoin::UntilCursor, 0, 3, {}, 1},
        {"from, cursor in the middle", 5, 2, RangeJoin::FromCursor, 0, 3, {}, 5},
        {"250 ask twice", 250, 249, RangeJoin::UntilCursor, 0, 250, {100, 200}, 1},
        {"No at the first question", 250, 249, RangeJoin::UntilCursor, 1, 100, {100}, 1},
        {"No at the second question, backwards", 250, 0, RangeJoin::FromCursor, 2, 200, {100, 200}, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::vector<qint32> rows = folderOf(c.photos);
        goTo(rows[size_t(c.cursor)]);
        QList<qsizetype> asked;
        // The callback returns false only at the question numbered `noAtQuestion`. With 0 that
        // count is never reached, so every answer is Yes.
        const Albums::RangeJoinResult done = albums->JoinRange(c.where, QStringLiteral("A"), [&](qsizetype count) {
            asked << count;
            return asked.size() != c.noAtQuestion;
        });
        EXPECT_EQ(done.outcome, AlbumOutcome::Done);
        EXPECT_EQ(done.joined, c.joined);
        EXPECT_EQ(done.stopped, c.noAtQuestion != 0);
        EXPECT_EQ(asked, c.asked);
        const QStringList album = groupRows(QStringLiteral("ALBUM:\\A"));
        ASSERT_EQ(album.size(), c.joined);
        // The photo number and file number agree because folderOf creates p1, p2... as photos 1,
        // 2... For example, `firstJoined` 5 expects "5:p5.jpg".
        EXPECT_EQ(album.first(), QStringLiteral("%1:p%1.jpg").arg(c.firstJoined));
        // The views stood still, and the joined rows stay out of the result until searched.
        EXPECT_EQ(current(), rows[size_t(c.cursor)]);
        // The result still holds only the folder placements: `photos`, not `photos` plus `joined`.
        EXPECT_EQ(resultOrders().size(), c.photos);
    }
}

TEST_F(AlbumsTest, JoinResultJoinsTheWholeResultInItsOrder)
{
    folderOf(4);
    // With all criteria applied, the name filter leaves only p3, so one photo is joined.
    catalogue->search().setNameText(QStringLiteral("p3"));
    catalogue->search().setApplyAllCriteria(true);
    albums->ApplySearch();
    ASSERT_EQ(albums->JoinResult(QStringLiteral("Best")).joined, 1);
    catalogue->search().setNameText(QString());
    // The criteria flag stays on from above. Selecting the folder gives p1 to p4 in result order,
    // appended after the earlier p3, so the album holds p3 twice.
    catalogue->search().setSelectedFolders({Folder});
    albums->ApplySearch();
    ASSERT_EQ(albums->JoinResult(QStringLiteral("Best")).joined, 4);
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\Best")),
              (QStringList{"3:p3.jpg", "1:p1.jpg", "2:p2.jpg", "3:p3.jpg", "4:p4.jpg"}));
}

TEST_F(AlbumsTest, RemovingAPhotosLastPlacementDeletesThePhoto)
{
    // `kept` has a folder placement and an album placement, while `only` has just its album
    // placement.
    const qint32 kept = addPhoto(Folder + QStringLiteral("/kept.jpg"));
    place(kept, Folder, QStringLiteral("kept.jpg"));
    const qint32 only = addPhoto(QStringLiteral("ALBUM:\\A\\only.jpg"));
    place(kept, QStringLiteral("ALBUM:\\A"), QStringLiteral("kept.jpg"));
    place(only, QStringLiteral("ALBUM:\\A"), QStringLiteral("only.jpg"));
    showAlbum(QStringLiteral("A"));
    ASSERT_EQ(resultOrders().size(), 2);
    EXPECT_TRUE(albums->RemoveCurrentPlacement());
    EXPECT_TRUE(albums->RemoveCurrentPlacement());
    // Both album placements are gone, the shown result is empty and no placement is current, so a
    // third removal reports false.
    EXPECT_FALSE(albums->RemoveCurrentPlacement());
    // `kept` survives through its folder placement, while `only` lost its last placement and was
    // deleted with it.
    EXPECT_TRUE(catalogue->photos().find(kept));
    EXPECT_FALSE(catalogue->photos().find(only));
    EXPECT_EQ(groupRows(Folder), QStringList{"1:kept.jpg"});
}

TEST_F(AlbumsTest, RemoveCurrentPlacementKeepsThePositionOrTakesTheNewLast)
{
    const std::vector<qint32> rows = folderOf(4);
    goTo(rows[1]);
    // Removing position 1 moves the cursor to the next placement, which takes over position 1.
    EXPECT_TRUE(albums->RemoveCurrentPlacement());
    EXPECT_EQ(current(), rows[2]);
    EXPECT_EQ(position(), 1);
    goTo(rows[3]);
    // Removing the last placement moves the cursor to the new last one.
    EXPECT_TRUE(albums->RemoveCurrentPlacement());
    EXPECT_EQ(current(), rows[2]);
    EXPECT_EQ(resultOrders(), (QList<qint32>{rows[0], rows[2]}));
}

// Each case starts fresh with album A holding p1 to p5, album A\B holding the same five, and the
// folder. A cursor outside the album ends up on A's first photo once removal shows the album. So
// "from" that cursor empties A, and "up to" it removes only p1.
TEST_F(AlbumsTest, RemoveAlbumRangeInItsThreeModes)
{
    const struct {
        const char* name;
        AlbumRange mode;
        bool alreadyShown;  // else showing the album puts the cursor on its first photo
        int cursor;
        QStringList left;
    } cases[] = {
        {"whole album", AlbumRange::WholeAlbum, true, 2, {}},
        {"from the cursor", AlbumRange::FromCursor, true, 2, {"1:p1.jpg", "2:p2.jpg"}},
        {"up to the cursor", AlbumRange::UpToCursor, true, 2, {"4:p4.jpg", "5:p5.jpg"}},
        {"from the cursor on the last", AlbumRange::FromCursor, true, 4, {"1:p1.jpg", "2:p2.jpg", "3:p3.jpg", "4:p4.jpg"}},
        {"up to the cursor on the first", AlbumRange::UpToCursor, true, 0, {"2:p2.jpg", "3:p3.jpg", "4:p4.jpg", "5:p5.jpg"}},
        {"from a cursor outside the album", AlbumRange::FromCursor, false, 3, {}},
        {"up to a cursor outside the album", AlbumRange::UpToCursor, false, 3, {"2:p2.jpg", "3:p3.jpg", "4:p4.jpg", "5:p5.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        folderOf(5);
        ASSERT_EQ(albums->JoinResult(QStringLiteral("A")).joined, 5);
        // Another album and the folder stay as they are.
        ASSERT_EQ(albums->JoinResult(QStringLiteral("A\\B")).joined, 5);
        catalogue->search().setApplyAllCriteria(true);
        if (c.alreadyShown) {
            showAlbum(QStringLiteral("A"));
            // With A shown, cursor position 2 is p3. "From" then removes p3 to p5, and "up to"
            // removes p1 to p3.
            goTo(resultOrders()[c.cursor]);
        } else {
            albums->ApplySearch();
            // Here the result spans the whole catalogue, so position 3 is a placement outside A.
            goTo(resultOrders()[c.cursor]);
        }
        // The blanks around A are trimmed.
        const Albums::RemoveResult done = albums->RemoveAlbumRange(c.mode, QStringLiteral(" A "));
        EXPECT_EQ(done.outcome, AlbumOutcome::Done);
        // For example, two rows left means three were removed.
        EXPECT_EQ(done.removed, 5 - c.left.size());
        EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\A")), c.left);
        EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\A\\B")).size(), 5);
        EXPECT_EQ(groupRows(Folder).size(), 5);
        // No photo is deleted, since every photo keeps its folder placement.
        EXPECT_EQ(catalogue->photos().count(), 5);
        // The album stays shown, and the criteria are off.
        EXPECT_TRUE(catalogue->search().showSelectedAlbum());
        EXPECT_TRUE(albums->lastShowAlbumState());
        EXPECT_FALSE(catalogue->search().applyAllCriteria());
        EXPECT_EQ(resultOrders().size(), c.left.size());
    }
}

// "Trip\Day 1" starts with "Trip", yet deleting it leaves Trip's own placements alone.
TEST_F(AlbumsTest, DeleteAlbumRemovesOnlyItsOwnPlacementsAndStopsShowingIt)
{
    folderOf(3);
    albums->JoinResult(QStringLiteral("Trip"));
    albums->JoinResult(QStringLiteral("Trip\\Day 1"));
    const Albums::RemoveResult done = albums->DeleteAlbum(QStringLiteral("Trip\\Day 1"));
    EXPECT_EQ(done.removed, 3);
    EXPECT_TRUE(groupRows(QStringLiteral("ALBUM:\\Trip\\Day 1")).isEmpty());
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\Trip")).size(), 3);
    EXPECT_FALSE(catalogue->search().showSelectedAlbum());
    EXPECT_FALSE(albums->lastShowAlbumState());
    // Showing is off, so the result is the folder's 3 placements plus Trip's 3.
    EXPECT_EQ(resultOrders().size(), 6);
    // The names leave the album list at the next rebuild.
    catalogue->LoadPlacementSnapshot();
    EXPECT_EQ(catalogue->index().AlbumNameList(), QStringList{"Trip"});
}

TEST_F(AlbumsTest, RemoveAllEmptiesTheResultUnlessStopped)
{
    folderOf(6);
    albums->JoinResult(QStringLiteral("A"));
    showAlbum(QStringLiteral("A"));
    int rounds = 0;
    // The stop callback answers Yes twice and then No, so 2 of the 6 album placements go.
    EXPECT_EQ(albums->RemoveAll([&] { return ++rounds <= 2; }), 2);
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\A")).size(), 4);
    // Without a callback it runs to the end, removing the remaining 4.
    EXPECT_EQ(albums->RemoveAll(), 4);
    EXPECT_TRUE(resultOrders().isEmpty());
    EXPECT_EQ(groupRows(Folder).size(), 6);
    // Saved: a fresh catalogue reads the same.
    catalogue.reset();
    Catalogue reopened(folder());
    ASSERT_TRUE(reopened.OpenMainTables());
    EXPECT_EQ(reopened.placements().count(), 6);
}

// Names holding backslashes, colons or slashes still count as albums. Service texts count too,
// with or without the Deleted part. Empty text, file paths, drive letters, network shares, the
// "ALBUM:\" prefix in any case, and other prefixed groups do not.
TEST(AlbumNames, OnlyAlbumAndServiceAlbumTextsNameAnAlbum)
{
    const struct {
        const char* text;
        bool album;
    } cases[] = {
        {"Trip", true},
        {"Trip\\Day 1", true},
        {"2004: Summer", true},
        {"Cats/Dogs", true},
        {"TELVARIS:\\ana\\Images\\Beach", true},
        {"TELVARIS:\\Deleted\\ana\\Images\\Beach", true},
        {"", false},
        {"/home/ana/Photos", false},
        {"/", false},
        {"c:\\Photos", false},
        {"c:", false},
        {"D:/Photos", false},
        {"\\\\server\\share", false},
        {"EMAIL:\\ana@example.org", false},
        {"ALBUM:\\Trip", false},
        {"album:\\Trip", false},
        {"TELVARIS: x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAlbumText(QString::fromUtf8(c.text)), c.album) << c.text;
}

TEST_F(AlbumsTest, ATextNamingAnotherGroupIsNoAlbumAndTouchesNothing)
{
    folderOf(3);
    albums->JoinResult(QStringLiteral("Trip"));
    const qsizetype placements = catalogue->placements().count();
    // The folder path with a leading blank is still not an album after trimming.
    for (const QString& text : {Folder, QStringLiteral(" ") + Folder, QStringLiteral("ALBUM:\\Trip"),
                                QStringLiteral("EMAIL:\\x"), QStringLiteral("c:\\Photos")}) {
        SCOPED_TRACE(text.toStdString());
        // Re-running the search restores a result and cursor before each text is tried.
        albums->ApplySearch();
        EXPECT_EQ(albums->JoinCurrentToAlbum(text), AlbumOutcome::NotAnAlbum);
        EXPECT_EQ(albums->JoinRange(RangeJoin::FromCursor, text).outcome, AlbumOutcome::NotAnAlbum);
        EXPECT_EQ(albums->JoinResult(text).outcome, AlbumOutcome::NotAnAlbum);
        for (AlbumRange mode : {AlbumRange::WholeAlbum, AlbumRange::FromCursor, AlbumRange::UpToCursor}) {
            // The plan for a non-album text carries no orders, so nothing could be removed from
            // it.
            const Albums::RemovalPlan plan = albums->PlanAlbumRemoval(mode, text);
            EXPECT_EQ(plan.outcome, AlbumOutcome::NotAnAlbum);
            EXPECT_TRUE(plan.orders.isEmpty());
            EXPECT_EQ(albums->RemoveAlbumRange(mode, text).outcome, AlbumOutcome::NotAnAlbum);
        }
        EXPECT_EQ(albums->DeleteAlbum(text).outcome, AlbumOutcome::NotAnAlbum);
        EXPECT_EQ(catalogue->placements().count(), placements);
        EXPECT_EQ(groupRows(Folder).size(), 3);
        EXPECT_FALSE(catalogue->search().showSelectedAlbum());
    }
    // Shown as an album, a folder's path shows nothing of the folder.
    showAlbum(Folder);
    EXPECT_TRUE(resultOrders().isEmpty());
}

TEST_F(AlbumsTest, AnAlbumTypedInOtherLetterCaseIsThatAlbum)
{
    folderOf(2);
    albums->JoinResult(QStringLiteral("Holiday"));
    // ListedAlbumText trims the text and matches a listed album ignoring case, returning the
    // listed spelling. A text that matches nothing comes back as typed.
    EXPECT_EQ(ListedAlbumText(catalogue->index(), QStringLiteral(" holiday ")), QStringLiteral("Holiday"));
    EXPECT_EQ(ListedAlbumText(catalogue->index(), QStringLiteral("Holidays")), QStringLiteral("Holidays"));
    albums->ApplySearch();
    EXPECT_EQ(albums->JoinCurrentToAlbum(QStringLiteral("HOLIDAY")), AlbumOutcome::Done);
    // After ApplySearch the result holds the 2 folder placements and the 2 album placements, so 4
    // are joined. With the 2 from the first join and 1 from the join above, the album reaches 7.
    EXPECT_EQ(albums->JoinResult(QStringLiteral("holiday")).joined, 4);
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\Holiday")).size(), 7);
    EXPECT_EQ(catalogue->index().AlbumNameList(), QStringList{"Holiday"});
    // Deleting is also case-insensitive, removing all 7 rows filed under "Holiday".
    const Albums::RemoveResult removed = albums->DeleteAlbum(QStringLiteral("hOLIDAY"));
    EXPECT_EQ(removed.removed, 7);
    EXPECT_TRUE(groupRows(QStringLiteral("ALBUM:\\Holiday")).isEmpty());
}

TEST_F(AlbumsTest, CountRemovalNamesThePhotosThatLeaveForGood)
{
    // p1 and p2 are also in the album, p3 only in the folder; only.jpg is in the album
    // twice and nowhere else.
    const std::vector<qint32> folder = folderOf(3);
    const qint32 only = addPhoto(QStringLiteral("ALBUM:\\A\\only.jpg"));
    // Photos 1 and 2 are p1 and p2 from folderOf, which are numbered from 1 in a fresh catalogue.
    const qint32 a1 = place(1, QStringLiteral("ALBUM:\\A"), QStringLiteral("p1.jpg"));
    const qint32 a2 = place(2, QStringLiteral("ALBUM:\\A"), QStringLiteral("p2.jpg"));
    const qint32 o1 = place(only, QStringLiteral("ALBUM:\\A"), QStringLiteral("only.jpg"));
    const qint32 o2 = place(only, QStringLiteral("ALBUM:\\A"), QStringLiteral("only.jpg"));
    const struct {
        const char* name;
        QList<qint32> orders;
        qsizetype placements;
        // A photo counts as deleted when all its placements are in the set. Repeated orders count
        // once, and orders that no longer exist count for nothing. For example, {o1, o1} is 1
        // placement, and `only` stays because o2 remains.
        qsizetype photosDeleted;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"a photo also in the folder", {a1}, 1, 0},
        {"one of two placements of the album's own photo", {o1}, 1, 0},
        {"both of them", {o1, o2}, 2, 1},
        {"the same placement twice", {o1, o1}, 1, 0},
        {"the folder", {folder[0], folder[1], folder[2]}, 3, 1},
        {"the album", {a1, a2, o1, o2}, 4, 1},
        {"everything", {folder[0], folder[1], folder[2], a1, a2, o1, o2}, 7, 4},
        {"a placement that is gone", {999}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RemovalCount count = albums->CountRemoval(c.orders);
        EXPECT_EQ(count.placements, c.placements);
        EXPECT_EQ(count.photosDeleted, c.photosDeleted);
    }
    // What it counts is what removing does.
    const qsizetype photos = catalogue->photos().count();
    // Removing the album deletes only `only`, since p1 and p2 keep their folder placements.
    EXPECT_EQ(albums->RemovePlacements({a1, a2, o1, o2}).removed, 4);
    EXPECT_EQ(catalogue->photos().count(), photos - 1);
}

TEST_F(AlbumsTest, RemoveAllTakesTheResultAsItWasWhenItStarted)
{
    folderOf(6);
    albums->JoinResult(QStringLiteral("A"));
    showAlbum(QStringLiteral("A"));
    // Midway the search is run again and shows the whole catalogue.
    int rounds = 0;
    // On the third round the album is hidden and the search re-run, so the live result becomes the
    // whole catalogue. Removal still covers only the 6 album placements it started with.
    const qsizetype removed = albums->RemoveAll([&] {
        if (++rounds == 3) {
            EXPECT_TRUE(albums->CheckBoxShowAlbumClick(false));
            albums->ApplySearch();
        }
        return true;
    });
    EXPECT_EQ(removed, 6);
    EXPECT_TRUE(groupRows(QStringLiteral("ALBUM:\\A")).isEmpty());
    EXPECT_EQ(groupRows(Folder).size(), 6);
    EXPECT_EQ(catalogue->photos().count(), 6);
}

TEST_F(AlbumsTest, ShowAlbumClickActsOnlyOnAChange)
{
    folderOf(2);
    albums->JoinResult(QStringLiteral("A"));
    catalogue->search().setAlbumText(QStringLiteral("A"));
    // Showing starts off, so an unticked click changes nothing and returns false; likewise a
    // second ticked click.
    EXPECT_FALSE(albums->CheckBoxShowAlbumClick(false));
    EXPECT_TRUE(albums->CheckBoxShowAlbumClick(true));
    EXPECT_FALSE(albums->CheckBoxShowAlbumClick(true));
    albums->ApplySearch();
    EXPECT_EQ(resultOrders().size(), 2);
    EXPECT_TRUE(albums->CheckBoxShowAlbumClick(false));
    albums->ApplySearch();
    // Hidden, the result is the 2 folder placements plus the 2 album placements.
    EXPECT_EQ(resultOrders().size(), 4);
}

TEST_F(AlbumsTest, DropSwapsNameGroupAndPhotoOrOpens)
{
    // The cases run in order on one catalogue, so "back again" undoes the neighbour swap. Only
    // then is p3's folder placement traded with the album placement of photo 1.
    const std::vector<qint32> rows = folderOf(3);
    goTo(rows[0]);
    albums->JoinCurrentToAlbum(QStringLiteral("A"));
    albums->ApplySearch();
    // After the search, the album's single placement is the last in the result.
    const qint32 inAlbum = resultOrders().last();
    const struct {
        const char* name;
        qint32 dragged;
        qint32 target;
        Albums::DropOutcome outcome;
    } cases[] = {
        {"on itself", rows[1], rows[1], Albums::DropOutcome::Open},
        {"on its neighbour", rows[1], rows[2], Albums::DropOutcome::Swapped},
        {"back again", rows[2], rows[1], Albums::DropOutcome::Swapped},
        // Across groups the two trade memberships.
        {"into the album", rows[2], inAlbum, Albums::DropOutcome::Swapped},
        {"on a deleted row", rows[0], 999, Albums::DropOutcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing order yields an empty row, so the 999 case compares against empty values.
        const auto rowOf = [&](qint32 order) {
            const PlacementRow* row = catalogue->placements().find(order);
            return row ? *row : PlacementRow{};
        };
        const PlacementRow draggedBefore = rowOf(c.dragged);
        const PlacementRow targetBefore = rowOf(c.target);
        goTo(c.dragged);
        EXPECT_EQ(albums->DropPlacement(c.dragged, c.target), c.outcome);
        const bool swapped = c.outcome == Albums::DropOutcome::Swapped;
        const auto valuesOf = [](const PlacementRow& row) {
            return QStringList{row.Name, row.Group, QString::number(row.OrderPhotos)};
        };
        // A swap exchanges name, group and photo between the two keys. Open and Failed leave both
        // rows as they were.
        EXPECT_EQ(valuesOf(rowOf(c.dragged)), valuesOf(swapped ? targetBefore : draggedBefore));
        EXPECT_EQ(valuesOf(rowOf(c.target)), valuesOf(swapped ? draggedBefore : targetBefore));
        // After a swap the cursor moves to the target key, which now holds the dragged values.
        EXPECT_EQ(current(), swapped ? c.target : c.dragged);
        if (swapped) {
            // The result and the snapshot follow the swap.
            EXPECT_EQ(catalogue->search().result().photoOf(c.target), draggedBefore.OrderPhotos);
            EXPECT_EQ(catalogue->index().FindSnapshotEntry(c.dragged)->OrderPhotos, targetBefore.OrderPhotos);
        }
    }
    // After the album swap, row rows[2] holds photo 1 in the album as p1.jpg, and the former album
    // row holds p3 in the folder.
    EXPECT_EQ(groupRows(QStringLiteral("ALBUM:\\A")), QStringList{"1:p1.jpg"});
    // Every photo keeps a placement key: none is taken for unplaced.
    for (qint32 photo : {1, 2, 3})
        EXPECT_TRUE(catalogue->index().HasPlacementOfPhoto(photo)) << photo;
}

} // namespace
