/*
 * Tests SearchIndex, which holds a folder list and folder tree derived from placement groups,
 * sorted value lists built from photo rows, a photo cache looked up by number and by original
 * name, and a snapshot of placement entries with a separate set of placement keys that keeps
 * duplicates. Photos are cached first and placements stored after, because a stored entry copies
 * the fields of its cached photo at that moment. POSIX paths starting with "/" compare exactly,
 * while drive, album, service and mail groups compare without case; the folder list, source names
 * and placement keys all follow that rule.
 */
#include "SearchIndex.h"

#include "BrowseTestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <vector>

namespace telvaris {
namespace {

using testing::Photo;
using testing::Placement;

class SearchIndexTest : public ::testing::Test {
protected:
    // The photo must be cached before its placements are stored, since a stored entry takes its
    // photo fields from the cache at that moment.
    void cache(const PhotoRow& photo) { index.CachePhotoRecord(photo); }
    // A failing ASSERT here only leaves this helper, so the calling test runs on with the failure
    // recorded.
    void place(qint32 order, qint32 photo, const QString& group, const QString& name = QStringLiteral("a.jpg"))
    {
        ASSERT_TRUE(index.StorePlacementEntry(Placement(order, photo, group, name), StoreMode::Append));
    }
    // Groups in snapshot order, which follows rising order numbers rather than the order of
    // storing.
    QStringList groupsOfEntries() const
    {
        QStringList groups;
        index.forEachSnapshotEntry([&](const SnapshotEntry& e) { groups.append(index.GroupText(e)); });
        return groups;
    }

    SearchIndex index;
};

// --- folder list and tree ----------------------------------------------------------------

TEST_F(SearchIndexTest, FolderListHoldsEveryGroupAndItsAncestors)
{
    struct Case {
        QString group;
        QStringList stored;      // right after storing the placement
        QStringList completed;   // after the ancestors were added
    };
    const std::vector<Case> cases = {
        {"ALBUM:\\Holiday", {"ALBUM:\\Holiday\\"}, {"ALBUM:\\", "ALBUM:\\Holiday\\"}},
        {"TELVARIS:\\u\\Images\\Trip",
         {"TELVARIS:\\u\\Images\\Trip\\"},
         {"TELVARIS:\\", "TELVARIS:\\u\\", "TELVARIS:\\u\\Images\\", "TELVARIS:\\u\\Images\\Trip\\"}},
        {"c:\\Photos\\2004", {"c:\\Photos\\2004\\"}, {"c:\\", "c:\\Photos\\", "c:\\Photos\\2004\\"}},
        {"d:\\", {"d:\\"}, {"d:\\"}},
        {"EMAIL:\\bob\\example.com",
         {"EMAIL:\\bob\\example.com\\"},
         {"EMAIL:\\", "EMAIL:\\bob\\", "EMAIL:\\bob\\example.com\\"}},
        {"c:\\docs\\talk.ppt", {"c:\\docs\\talk.ppt\\"}, {"c:\\", "c:\\docs\\", "c:\\docs\\talk.ppt\\"}},
        {"/home/u/Photos", {"/home/u/Photos/"}, {"/", "/home/", "/home/u/", "/home/u/Photos/"}},
        {"/", {"/"}, {"/"}},
        // POSIX names may hold colons and backslashes; only "/" splits them.
        {"/srv/a:b\\c", {"/srv/a:b\\c/"}, {"/", "/srv/", "/srv/a:b\\c/"}},
        // Doubled separators are collapsed for the ancestors only.
        {"c:\\Photos\\\\2004",
         {"c:\\Photos\\\\2004\\"},
         {"c:\\", "c:\\Photos\\", "c:\\Photos\\2004\\", "c:\\Photos\\\\2004\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        // A fresh index for each case keeps earlier cases' folders out of the comparison.
        SearchIndex fresh;
        fresh.CachePhotoRecord(Photo(1));
        ASSERT_TRUE(fresh.StorePlacementEntry(Placement(1, 1, c.group, "a.jpg"), StoreMode::Append));
        EXPECT_EQ(fresh.FolderList(), c.stored);
        fresh.CompleteFolderList();
        EXPECT_EQ(fresh.FolderList(), c.completed);
    }
}

TEST_F(SearchIndexTest, AddFolderAncestorsStopsAtTheRoot)
{
    index.AddFolderAncestors("c:\\Photos\\2004");
    index.AddFolderAncestors("/home/u/Photos");
    index.AddFolderAncestors("ALBUM:\\Holiday");
    index.AddFolderAncestors("loose");   // no folder part: nothing to add
    EXPECT_EQ(index.FolderList(),
              QStringList({"/", "/home/", "/home/u/", "ALBUM:\\", "c:\\", "c:\\Photos\\"}));
}

// /home/u/photos differs from /home/u/Photos and is kept, while ALBUM:\HOLIDAY and c:\FOTOS repeat
// earlier groups apart from case and are dropped, leaving the first spelling; FolderListContains
// uses the same rule.
TEST_F(SearchIndexTest, FolderListComparesPosixPathsExactlyAndOtherGroupsWithoutCase)
{
    cache(Photo(1));
    for (const char* group : {"/home/u/Photos", "/home/u/photos", "ALBUM:\\Holiday", "ALBUM:\\HOLIDAY",
                                 "c:\\Fotos", "c:\\FOTOS"})
        place(index.SnapshotHighestOrder() + 1, 1, group);
    EXPECT_EQ(index.FolderList(),
              QStringList({"/home/u/Photos/", "/home/u/photos/", "ALBUM:\\Holiday\\", "c:\\Fotos\\"}));
    EXPECT_TRUE(index.FolderListContains("c:\\fotos\\"));
    EXPECT_FALSE(index.FolderListContains("/home/U/Photos/"));
}

TEST_F(SearchIndexTest, FolderListTextsDropTheSeparatorButKeepThePosixRoot)
{
    cache(Photo(1));
    for (const char* group : {"/", "/home/u", "c:\\", "c:\\Photos", "ALBUM:\\Holiday"})
        place(index.SnapshotHighestOrder() + 1, 1, group);
    index.CompleteFolderList();
    EXPECT_EQ(index.FolderListTexts(),
              QStringList({"/", "/home", "/home/u", "ALBUM:", "ALBUM:\\Holiday", "c:", "c:\\Photos"}));
}

// Every node's path must equal the group of the placements in that folder: the folder
// criterion and the web server's links compare them.
void expectNodePathsAreFolders(const std::vector<FolderNode>& nodes, const QSet<QString>& folders,
                               QSet<QString>& seen)
{
    // Walks the whole tree and records every path in seen, so the caller can check coverage.
    for (const FolderNode& node : nodes) {
        EXPECT_TRUE(folders.contains(node.path)) << node.path.toStdString();
        seen.insert(node.path);
        expectNodePathsAreFolders(node.children, folders, seen);
    }
}

// The POSIX tree has a single root whose text and path are both "/"; each child shows its last
// component as text, and its path is the full group without a trailing slash, as
// /home/u/Photos/2004.
TEST_F(SearchIndexTest, PosixFolderTreeHasRootSlashAndRealPaths)
{
    cache(Photo(1));
    for (const char* group : {"/home/u/Photos/2004", "/home/u/Photos", "/srv/pics", "/"})
        place(index.SnapshotHighestOrder() + 1, 1, group);
    index.CompleteFolderList();

    const std::vector<FolderNode> tree = index.BuildFolderTree();
    const FolderNode expected{
        "/",
        "/",
        {{"home",
          "/home",
          {{"u", "/home/u", {{"Photos", "/home/u/Photos", {{"2004", "/home/u/Photos/2004", {}}}}}}}},
         {"srv", "/srv", {{"pics", "/srv/pics", {}}}}}};
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0], expected);
}

// Drives, the album prefix and the service prefix each become a root whose text and path are the
// prefix without its backslash. Roots sort without case, so TELVARIS: follows d:.
TEST_F(SearchIndexTest, FolderTreeGivesDrivesAlbumsAndServiceAlbumsTheirOwnRoots)
{
    cache(Photo(1));
    for (const char* group : {"c:\\Photos\\2004", "d:\\", "ALBUM:\\Holiday", "TELVARIS:\\u\\Images\\Trip",
                                 "c:\\Photos 2", "c:\\Photos\\2004\\Best"})
        place(index.SnapshotHighestOrder() + 1, 1, group);
    index.CompleteFolderList();

    const std::vector<FolderNode> tree = index.BuildFolderTree();
    QStringList roots;
    for (const FolderNode& node : tree)
        roots.append(node.text + " = " + node.path);
    EXPECT_EQ(roots, QStringList({"ALBUM: = ALBUM:", "c: = c:", "d: = d:", "TELVARIS: = TELVARIS:"}));

    const FolderNode& c = tree[1];
    // c:\Photos 2 is a sibling of c:\Photos, not its child: nesting goes by whole components, not
    // by a shared text prefix.
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[0].text, "Photos");
    EXPECT_EQ(c.children[1].text, "Photos 2");
    ASSERT_EQ(c.children[0].children.size(), 1u);
    EXPECT_EQ(c.children[0].children[0].path, "c:\\Photos\\2004");
    ASSERT_EQ(c.children[0].children[0].children.size(), 1u);
    EXPECT_EQ(c.children[0].children[0].children[0].path, "c:\\Photos\\2004\\Best");
    // The service group nests one level per component: TELVARIS:, u, Images, Trip.
    EXPECT_EQ(tree[3].children.at(0).children.at(0).children.at(0).path, "TELVARIS:\\u\\Images\\Trip");
}

// Mixed spellings of one path, a mail group with spaces and a group with no separator must each
// end up as the path of a node, and every node path must be a folder-list text. Equal counts then
// mean the tree and the list hold the same paths. The drive root appears as "c:".
TEST_F(SearchIndexTest, EveryGroupIsTheExactPathOfOneTreeNode)
{
    const QStringList groups = {"c:\\Photos", "c:\\photos\\x", "c:\\PHOTOS\\x\\y", "/a/b", "/a/B/c",
                                "ALBUM:\\A", "album:\\a\\b", "EMAIL:\\x\\y.com\\(1) hi",
                                "TELVARIS:\\Deleted\\u\\Images\\T", "/", "c:\\", "weird"};
    cache(Photo(1));
    for (const QString& group : groups)
        place(index.SnapshotHighestOrder() + 1, 1, group);
    index.CompleteFolderList();

    QSet<QString> folders;
    for (const QString& text : index.FolderListTexts())
        folders.insert(text);
    QSet<QString> seen;
    expectNodePathsAreFolders(index.BuildFolderTree(), folders, seen);
    for (const QString& group : groups) {
        const QString shown = group == "c:\\" ? QStringLiteral("c:") : group;
        EXPECT_TRUE(seen.contains(shown)) << shown.toStdString();
    }
    EXPECT_EQ(seen.size(), folders.size());
}

TEST_F(SearchIndexTest, TreeNodeTextsAreCutAt999CharactersButPathsStayWhole)
{
    // A single component of 1200 characters: the node text is cut to 999, while the path keeps its
    // full length.
    const QString longName(1200, u'x');
    cache(Photo(1));
    place(1, 1, "ALBUM:\\" + longName);
    index.CompleteFolderList();
    const std::vector<FolderNode> tree = index.BuildFolderTree();
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].children.size(), 1u);
    EXPECT_EQ(tree[0].children[0].text.size(), 999);
    EXPECT_EQ(tree[0].children[0].path, "ALBUM:\\" + longName);
}

// Repeating "/d" 2000 times gives the root "/" and 2000 levels under it; the loop counts steps
// down the first child, and the deepest node's path must equal the whole group.
TEST_F(SearchIndexTest, DeepGroupBuildsOneNodePerLevel)
{
    QString group;
    for (int i = 0; i < 2000; ++i)
        group += QStringLiteral("/d");
    cache(Photo(1));
    place(1, 1, group);
    index.CompleteFolderList();
    const std::vector<FolderNode> tree = index.BuildFolderTree();
    ASSERT_EQ(tree.size(), 1u);
    int depth = 0;
    const FolderNode* node = &tree[0];
    while (!node->children.empty()) {
        node = &node->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 2000);
    EXPECT_EQ(node->path, group);
}

// --- value lists ---------------------------------------------------------------------------

TEST_F(SearchIndexTest, ValueListsHoldDistinctValuesInNumericOrderWithAlignedTexts)
{
    // Pixel counts are width times height, from 640 × 48 = 30720 up to 1024 × 768 = 786432, and
    // the two 1024 × 768 photos give one value. Texts are right-aligned: pixel counts to 9
    // characters, widths to 6 before " x " and the height, colour depths to 5 and byte sizes to
    // 10. Width-height pairs sort by width, then height. Extensions merge without case, so .Gif
    // and .gif both give .GIF.
    const std::vector<PhotoRow> photos = {
        Photo(1, 1024, 768, 24, 123456, ".jpg"),  Photo(2, 1024, 768, 24, 9, ".JPG"),
        Photo(3, 800, 600, 4, 2000000000, ".png"), Photo(4, 640, 480, 0, 9, ".jpé"),
        Photo(5, 640, 48, 32, 77, ".Gif"),        Photo(6, 640, 1000, 24, 123456, ".gif"),
    };
    index.BuildValueListsFrom(photos);

    EXPECT_EQ(index.PixelCountList().texts(),
              QStringList({"    30720", "   307200", "   480000", "   640000", "   786432"}));
    EXPECT_EQ(index.WidthHeightList().texts(),
              QStringList({"   640 x 48", "   640 x 480", "   640 x 1000", "   800 x 600", "  1024 x 768"}));
    EXPECT_EQ(index.ColorDepthList().texts(), QStringList({"    0", "    4", "   24", "   32"}));
    EXPECT_EQ(index.ByteSizeList().texts(),
              QStringList({"         9", "        77", "    123456", "2000000000"}));
    // Only a to z are upper-cased.
    EXPECT_EQ(index.ExtensionList().texts(), QStringList({".GIF", ".JPG", ".JPé", ".PNG"}));
    EXPECT_EQ(index.PixelCountList().values(), (std::vector<qint64>{30720, 307200, 480000, 640000, 786432}));
}

TEST_F(SearchIndexTest, PixelCountListKeepsEachSizeOnce)
{
    // Two photos of 1024 × 768 share one pixel count, so the list has two entries, not three.
    index.BuildValueListsFrom(std::vector<PhotoRow>{Photo(1, 1024, 768), Photo(2, 1024, 768), Photo(3, 800, 600)});
    ASSERT_EQ(index.PixelCountList().size(), 2);
    EXPECT_EQ(index.PixelCountList().text(0), "   480000");
    EXPECT_EQ(index.PixelCountList().text(1), "   786432");
}

TEST_F(SearchIndexTest, PixelCountsOfHugePicturesDoNotOverflow)
{
    // 65536 × 65536 is 2^32, beyond a 32-bit int, so the product must be formed in 64 bits; the 2
    // × 2 photo sorts ahead of it.
    index.BuildValueListsFrom(std::vector<PhotoRow>{Photo(1, 65536, 65536), Photo(2, 2, 2)});
    EXPECT_EQ(index.PixelCountList().values(), (std::vector<qint64>{4, qint64(1) << 32}));
    EXPECT_EQ(index.PixelCountList().text(1), "4294967296");   // wider than 9, never cut
}

TEST_F(SearchIndexTest, BuildValueListsStartsAfreshAndClearsPhotosChanged)
{
    // The second build drops the first build's lists, photo cache and original-name lookup, keeps
    // only photo 3, and resets the changed flag that was set in between.
    index.BuildValueListsFrom(std::vector<PhotoRow>{Photo(1, 1024, 768), Photo(2, 800, 600)});
    index.setPhotosChanged(true);
    index.BuildValueListsFrom(std::vector<PhotoRow>{Photo(3, 10, 10)});
    EXPECT_FALSE(index.PhotosChanged());
    EXPECT_EQ(index.PixelCountList().values(), std::vector<qint64>{100});
    EXPECT_EQ(index.PhotoDataByNumber(1), nullptr);
    EXPECT_NE(index.PhotoDataByNumber(3), nullptr);
    EXPECT_FALSE(index.PhotoNumberByOriginalName(Photo(1).NameOriginal).has_value());
}

TEST_F(SearchIndexTest, AWalkThatStopsEarlyKeepsWhatWasBuilt)
{
    // BuildValueLists takes a walker that calls visit once per photo row; photos visited before
    // the walk ends stay in the lists and in the cache.
    index.BuildValueLists([](const SearchIndex::PhotoVisitor& visit) {
        visit(Photo(1, 800, 600));
        visit(Photo(2, 1024, 768));
        // The table walk failed here.
    });
    EXPECT_EQ(index.PixelCountList().size(), 2);
    EXPECT_EQ(index.PhotoDataCount(), 2);
}

// --- photo cache ---------------------------------------------------------------------------

TEST_F(SearchIndexTest, CachePhotoRecordReplacesTheEntryOfTheSameNumber)
{
    // Caching under an existing number replaces the stored row whole, so the count stays 1 and the
    // later width and date are read back.
    cache(Photo(7, 640, 480));
    PhotoRow edited = Photo(7, 1024, 768);
    edited.Date = QDate(2010, 1, 2);
    cache(edited);
    ASSERT_NE(index.PhotoDataByNumber(7), nullptr);
    EXPECT_EQ(*index.PhotoDataByNumber(7), edited);
    EXPECT_EQ(index.PhotoDataCount(), 1);
    // Caching the same photo again does not list its source twice.
    EXPECT_EQ(index.PhotosByOriginalName(edited.NameOriginal), QList<qint32>{7});
}

// Two photos may share one original name: the lookup by name lists both numbers and here reports
// 2, the later one cached. RemovePhotoByOriginalName also takes a number and unlists only that
// photo, returning false when that number was not listed under the name.
TEST_F(SearchIndexTest, PhotosByOriginalNameKeepsPhotosSharingASource)
{
    PhotoRow first = Photo(1);
    PhotoRow second = Photo(2);
    first.NameOriginal = second.NameOriginal = "c:\\Photos\\a.jpg";
    cache(first);
    cache(second);
    EXPECT_EQ(index.PhotosByOriginalName("c:\\photos\\A.JPG"), (QList<qint32>{1, 2}));
    EXPECT_EQ(index.PhotoNumberByOriginalName("c:\\Photos\\a.jpg"), 2);

    // Deleting photo 1 must not unlist photo 2.
    EXPECT_TRUE(index.RemovePhotoByOriginalName("c:\\Photos\\a.jpg", 1));
    EXPECT_EQ(index.PhotoNumberByOriginalName("c:\\Photos\\a.jpg"), 2);
    EXPECT_FALSE(index.RemovePhotoByOriginalName("c:\\Photos\\a.jpg", 1));
    EXPECT_TRUE(index.RemovePhotoByOriginalName("c:\\Photos\\a.jpg", 2));
    EXPECT_FALSE(index.PhotoNumberByOriginalName("c:\\Photos\\a.jpg").has_value());
}

TEST_F(SearchIndexTest, AnEditedPhotoDeletedLaterLeavesNoStaleSourceName)
{
    // Caching the same name again must not leave a second listing that would outlive the removal.
    PhotoRow photo = Photo(4);
    cache(photo);
    photo.Date = QDate(2001, 1, 1);   // e.g. its date was changed and the row posted again
    cache(photo);
    EXPECT_TRUE(index.RemovePhotoByOriginalName(photo.NameOriginal, 4));
    EXPECT_FALSE(index.PhotoNumberByOriginalName(photo.NameOriginal).has_value());
}

TEST_F(SearchIndexTest, ChangedSourceNameUnlistsTheOldOne)
{
    // After a photo is cached again under a new original name, the old name no longer finds it.
    PhotoRow photo = Photo(4);
    cache(photo);
    const QString old = photo.NameOriginal;
    photo.NameOriginal = "/pictures/renamed.jpg";
    cache(photo);
    EXPECT_FALSE(index.PhotoNumberByOriginalName(old).has_value());
    EXPECT_EQ(index.PhotoNumberByOriginalName("/pictures/renamed.jpg"), 4);
}

TEST_F(SearchIndexTest, SourceNamesCompareByTheirPathRule)
{
    struct Case {
        QString stored;
        QString asked;
        bool found;
    };
    // Backslash paths, drives and mail groups alike, compare without case, É against é included;
    // POSIX paths compare exactly in both folder and file parts.
    const std::vector<Case> cases = {
        {"c:\\Photos\\a.jpg", "C:\\PHOTOS\\A.JPG", true},
        {"EMAIL:\\bob\\x.com\\(1) Hi", "email:\\BOB\\x.com\\(1) hi", true},
        {"c:\\Fotos\\É.jpg", "c:\\fotos\\é.jpg", true},
        {"/home/u/a.jpg", "/home/u/a.jpg", true},
        {"/home/u/a.jpg", "/home/u/A.jpg", false},
        {"/home/u/a.jpg", "/HOME/u/a.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " / " + c.asked.toStdString());
        SearchIndex fresh;
        PhotoRow photo = Photo(1);
        photo.NameOriginal = c.stored;
        fresh.CachePhotoRecord(photo);
        EXPECT_EQ(fresh.PhotoNumberByOriginalName(c.asked).has_value(), c.found);
    }
}

// --- snapshot ------------------------------------------------------------------------------

TEST_F(SearchIndexTest, StoredEntryCarriesThePhotoFieldsTyped)
{
    // Name and group come from the placement; extension, date, time, original name, size and
    // dimensions come from cached photo 3, and the extension keeps its stored case.
    PhotoRow photo = Photo(3, 1024, 768, 0, 5555, ".Jpg", QDate(2004, 2, 29));
    photo.NameOriginal = "c:\\Photos\\x.Jpg";
    cache(photo);
    place(10, 3, "c:\\Photos", "x.Jpg");

    const SnapshotEntry* entry = index.FindSnapshotEntry(10);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Order, 10);
    EXPECT_EQ(entry->OrderPhotos, 3);
    EXPECT_EQ(entry->Name, "x.Jpg");
    EXPECT_EQ(index.GroupText(*entry), "c:\\Photos");
    EXPECT_EQ(index.ExtensionText(*entry), ".Jpg");
    EXPECT_EQ(entry->Date, QDate(2004, 2, 29));
    EXPECT_EQ(entry->Time, QTime(12, 0));
    EXPECT_EQ(entry->NameOrig, "c:\\Photos\\x.Jpg");
    EXPECT_EQ(entry->SizeInBytes, 5555);
    EXPECT_EQ(entry->Width, 1024);
    EXPECT_EQ(entry->Height, 768);
    EXPECT_EQ(entry->ColorDepth, 0);   // a depth of 0 is a value, not "none"
}

TEST_F(SearchIndexTest, PlacementOfAnUncachedPhotoHasEmptyPhotoFields)
{
    // Photo 99 was never cached, so the entry is still stored but its photo fields stay empty: no
    // extension, no colour depth or size, width 0, a null date and no original name.
    place(1, 99, "c:\\Photos", "lost.jpg");
    const SnapshotEntry* entry = index.FindSnapshotEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(index.ExtensionText(*entry), "");
    EXPECT_FALSE(entry->ColorDepth.has_value());
    EXPECT_FALSE(entry->SizeInBytes.has_value());
    EXPECT_EQ(entry->Width, 0);
    EXPECT_TRUE(entry->Date.isNull());
    EXPECT_TRUE(entry->NameOrig.isEmpty());
}

TEST_F(SearchIndexTest, EntryNamesShareTheRowsText)
{
    cache(Photo(1));
    const PlacementRow row = Placement(1, 1, "c:\\Photos", "shared.jpg");
    ASSERT_TRUE(index.StorePlacementEntry(row, StoreMode::Append));
    // Equal data pointers show that the entry shares the row's QString through implicit sharing
    // instead of holding its own copy.
    EXPECT_EQ(index.FindSnapshotEntry(1)->Name.constData(), row.Name.constData());
}

// Storing an order that is already present replaces that entry's fields and its placement key, so
// the count stays 2; order 1 keeps its place, so its new group still comes first.
TEST_F(SearchIndexTest, StoringAnEditedPlacementAgainChangesItsEntryInPlace)
{
    cache(Photo(1));
    cache(Photo(2));
    place(1, 1, "c:\\Photos", "old.jpg");
    place(2, 2, "c:\\Photos", "other.jpg");
    place(1, 1, "ALBUM:\\Trip", "new.jpg");

    EXPECT_EQ(index.SnapshotCount(), 2);
    const SnapshotEntry* entry = index.FindSnapshotEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name, "new.jpg");
    EXPECT_EQ(index.GroupText(*entry), "ALBUM:\\Trip");
    EXPECT_EQ(groupsOfEntries(), QStringList({"ALBUM:\\Trip", "c:\\Photos"}));
    // The old key went with the old values.
    EXPECT_FALSE(index.ContainsPlacementKey(1, "c:\\Photos", "old.jpg"));
    EXPECT_TRUE(index.ContainsPlacementKey(1, "ALBUM:\\Trip", "new.jpg"));
    EXPECT_EQ(index.PlacementKeyCount(), 2);
}

TEST_F(SearchIndexTest, ReplaceModeOnlyOverwritesAnExistingEntry)
{
    cache(Photo(1));
    // Replace mode on an order not yet stored returns false and changes nothing: no entry, highest
    // order, folder, album name or key is added.
    EXPECT_FALSE(index.StorePlacementEntry(Placement(5, 1, "ALBUM:\\X", "a.jpg"), StoreMode::Replace));
    EXPECT_EQ(index.SnapshotCount(), 0);
    EXPECT_EQ(index.SnapshotHighestOrder(), 0);
    EXPECT_TRUE(index.FolderList().isEmpty());
    EXPECT_TRUE(index.AlbumNameList().isEmpty());
    EXPECT_FALSE(index.ContainsPlacementKey(1, "ALBUM:\\X", "a.jpg"));

    place(5, 1, "ALBUM:\\X", "a.jpg");
    EXPECT_TRUE(index.StorePlacementEntry(Placement(5, 1, "ALBUM:\\X", "b.jpg"), StoreMode::Replace));
    EXPECT_EQ(index.SnapshotCount(), 1);
    EXPECT_EQ(index.FindSnapshotEntry(5)->Name, "b.jpg");
}

TEST_F(SearchIndexTest, EntryKeepsThePhotoFieldsOfItsLastStore)
{
    // An entry copies its photo's fields when it is stored; caching the photo again leaves the
    // entry at width 640 until the placement is stored again.
    cache(Photo(1, 640, 480));
    place(1, 1, "c:\\Photos");
    cache(Photo(1, 1024, 768));
    EXPECT_EQ(index.FindSnapshotEntry(1)->Width, 640);
    place(1, 1, "c:\\Photos");
    EXPECT_EQ(index.FindSnapshotEntry(1)->Width, 1024);
}

// RefreshPhotoFields copies the cached photo's fields into each remaining entry of that photo and
// returns how many it changed: orders 1 and 4, since order 2 was removed, while photo 2's order 3
// keeps its earlier date. A photo with no placements gives 0.
TEST_F(SearchIndexTest, RefreshedPhotoFieldsReachEveryPlacementOfThatPhotoOnly)
{
    cache(Photo(1, 640, 480));
    cache(Photo(2, 640, 480));
    place(1, 1, "c:\\Photos");
    place(2, 1, "ALBUM:\\Holiday");
    place(3, 2, "c:\\Photos", "b.jpg");
    index.RemovePlacement(Placement(2, 1, "ALBUM:\\Holiday", "a.jpg"));
    place(4, 1, "c:\\Other");

    PhotoRow edited = Photo(1, 1024, 768);
    edited.Date = QDate(2001, 9, 8);
    edited.Time = QTime(7, 6, 5);
    cache(edited);
    EXPECT_EQ(index.RefreshPhotoFields(1), 2);
    for (qint32 order : {1, 4}) {
        const SnapshotEntry* entry = index.FindSnapshotEntry(order);
        ASSERT_NE(entry, nullptr) << order;
        EXPECT_EQ(entry->Date, QDate(2001, 9, 8)) << order;
        EXPECT_EQ(entry->Time, QTime(7, 6, 5)) << order;
        EXPECT_EQ(entry->Width, 1024) << order;
    }
    EXPECT_EQ(index.FindSnapshotEntry(3)->Date, QDate(2004, 5, 1));
    EXPECT_EQ(index.SnapshotCount(), 3);
    EXPECT_EQ(index.RefreshPhotoFields(99), 0);
}

// The highest order is the largest ever stored; loading a snapshot whose largest order is 2 leaves
// it at 7.
TEST_F(SearchIndexTest, HighestOrderOnlyGrows)
{
    EXPECT_EQ(index.SnapshotHighestOrder(), 0);
    cache(Photo(1));
    place(7, 1, "c:\\a");
    place(3, 1, "c:\\b");
    EXPECT_EQ(index.SnapshotHighestOrder(), 7);
    index.LoadPlacementSnapshotFrom(std::vector<PlacementRow>{Placement(2, 1, "c:\\a", "x.jpg")});
    EXPECT_EQ(index.SnapshotCount(), 1);
    EXPECT_EQ(index.SnapshotHighestOrder(), 7);
}

// Loading replaces the entries, keys, folder list and album names; the new folder list holds only
// the loaded group c:\a\, without ancestors, until CompleteFolderList runs again.
TEST_F(SearchIndexTest, LoadingTheSnapshotStartsItAfresh)
{
    cache(Photo(1));
    place(1, 1, "ALBUM:\\Gone");
    index.CompleteFolderList();
    index.LoadPlacementSnapshotFrom(
        std::vector<PlacementRow>{Placement(2, 1, "c:\\a", "x.jpg"), Placement(3, 1, "c:\\a", "y.jpg")});
    EXPECT_EQ(index.SnapshotCount(), 2);
    EXPECT_EQ(index.FindSnapshotEntry(1), nullptr);
    EXPECT_EQ(index.FolderList(), QStringList{"c:\\a\\"});
    EXPECT_TRUE(index.AlbumNameList().isEmpty());
    EXPECT_FALSE(index.ContainsPlacementKey(1, "ALBUM:\\Gone", "a.jpg"));
    EXPECT_EQ(index.PlacementKeyCount(), 2);
}

// --- deleting placements -------------------------------------------------------------------

TEST_F(SearchIndexTest, RemovingAnUnknownPlacementKeepsTheCount)
{
    // Removing an order that was never stored returns false and leaves the other entries in place.
    cache(Photo(1));
    place(1, 1, "c:\\a");
    place(2, 1, "c:\\b");
    EXPECT_FALSE(index.RemovePlacementEntry(42));
    EXPECT_EQ(index.SnapshotCount(), 2);
    EXPECT_NE(index.FindSnapshotEntry(2), nullptr);
}

TEST_F(SearchIndexTest, RemovingAPlacementTakesExactlyItsOwnEntry)
{
    // Two placements of one photo in one group: the deleted one goes, not the first one.
    cache(Photo(1));
    place(1, 1, "ALBUM:\\A", "one.jpg");
    place(2, 1, "ALBUM:\\A", "two.jpg");
    // The result reports separately whether the entry and the key went and whether the photo has
    // any placement left; here order 1 still holds photo 1.
    const SearchIndex::PlacementRemoval removal = index.RemovePlacement(Placement(2, 1, "ALBUM:\\A", "two.jpg"));
    EXPECT_TRUE(removal.entryRemoved);
    EXPECT_TRUE(removal.keyRemoved);
    EXPECT_FALSE(removal.lastPlacementOfPhoto());
    EXPECT_EQ(index.SnapshotCount(), 1);
    ASSERT_NE(index.FindSnapshotEntry(1), nullptr);
    EXPECT_EQ(index.FindSnapshotEntry(1)->Name, "one.jpg");

    EXPECT_TRUE(index.RemovePlacement(Placement(1, 1, "ALBUM:\\A", "one.jpg")).lastPlacementOfPhoto());
    EXPECT_EQ(index.SnapshotCount(), 0);
}

TEST_F(SearchIndexTest, DeletingTheLastPlacementOfAnAlbumKeepsItsName)
{
    // An album's name stays listed after its last placement goes; album names are rebuilt only
    // when the snapshot is loaded again.
    cache(Photo(1));
    place(1, 1, "ALBUM:\\Holiday");
    place(2, 1, "c:\\Photos");
    index.RemovePlacement(Placement(1, 1, "ALBUM:\\Holiday", "a.jpg"));
    EXPECT_EQ(index.AlbumNameList(), QStringList{"Holiday"});
    index.LoadPlacementSnapshotFrom(std::vector<PlacementRow>{Placement(2, 1, "c:\\Photos", "a.jpg")});
    EXPECT_TRUE(index.AlbumNameList().isEmpty());
}

TEST_F(SearchIndexTest, AlbumNamesComeFromAlbumAndServiceGroups)
{
    cache(Photo(1));
    for (const char* group : {"ALBUM:\\Holiday", "album:\\holiday", "Album:\\Birthday",
                                 "TELVARIS:\\u\\Images\\Trip", "telvaris:\\Deleted\\u\\Images\\Old",
                                 "c:\\ALBUM:\\x", "EMAIL:\\a\\b", "ALBUM:\\"})
        place(index.SnapshotHighestOrder() + 1, 1, group);
    EXPECT_EQ(index.AlbumNameList(),
              QStringList({"Birthday", "Holiday", "telvaris:\\Deleted\\u\\Images\\Old", "TELVARIS:\\u\\Images\\Trip"}));
}

TEST_F(SearchIndexTest, ManyDeletionsKeepTheSnapshotConsistent)
{
    cache(Photo(1));
    // Orders alternate between two groups; removing every order not divisible by 3 leaves 2000
    // entries, which the walk must still visit in rising order and each lookup must still find
    // under its own name.
    for (qint32 order = 1; order <= 6000; ++order)
        place(order, 1, order % 2 ? "c:\\odd" : "c:\\even", QStringLiteral("n%1").arg(order));
    for (qint32 order = 1; order <= 6000; ++order) {
        if (order % 3 != 0) {
            ASSERT_TRUE(index.RemovePlacementEntry(order));
        }
    }
    EXPECT_EQ(index.SnapshotCount(), 2000);
    qint32 previous = 0;
    int seen = 0;
    index.forEachSnapshotEntry([&](const SnapshotEntry& e) {
        EXPECT_EQ(e.Order % 3, 0);
        EXPECT_GT(e.Order, previous);
        previous = e.Order;
        ++seen;
    });
    EXPECT_EQ(seen, 2000);
    for (qint32 order = 3; order <= 6000; order += 3) {
        const SnapshotEntry* entry = index.FindSnapshotEntry(order);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Name, QStringLiteral("n%1").arg(order));
    }
    // Stored again after the compaction: still changed in place.
    place(3, 1, "c:\\odd", "again");
    EXPECT_EQ(index.SnapshotCount(), 2000);
}

// --- placement keys ------------------------------------------------------------------------

TEST_F(SearchIndexTest, OtherPlacementOfPhoto12IsNotFakedByPhoto123)
{
    // Photo numbers 12 and 123 must stay apart: once photo 12's only placement goes, it has none,
    // while photo 123 keeps two. Photo 1 has no placements at all.
    cache(Photo(12));
    cache(Photo(123));
    place(1, 12, "c:\\Photos", "a.jpg");
    place(2, 123, "c:\\Photos", "a.jpg");
    place(3, 123, "c:\\Photos", "b.jpg");

    const SearchIndex::PlacementRemoval removal = index.RemovePlacement(Placement(1, 12, "c:\\Photos", "a.jpg"));
    EXPECT_TRUE(removal.lastPlacementOfPhoto());
    EXPECT_FALSE(index.HasPlacementOfPhoto(12));
    EXPECT_TRUE(index.HasPlacementOfPhoto(123));
    EXPECT_FALSE(index.HasPlacementOfPhoto(1));
}

TEST_F(SearchIndexTest, PlacementKeysKeepDuplicates)
{
    // Two identical keys are both counted; removing one placement leaves the other key, so the
    // photo is not yet left without placements.
    cache(Photo(5));
    place(1, 5, "ALBUM:\\A", "same.jpg");
    place(2, 5, "ALBUM:\\A", "same.jpg");
    EXPECT_EQ(index.PlacementKeyCount(), 2);
    EXPECT_FALSE(index.RemovePlacement(Placement(1, 5, "ALBUM:\\A", "same.jpg")).lastPlacementOfPhoto());
    EXPECT_TRUE(index.ContainsPlacementKey(5, "ALBUM:\\A", "same.jpg"));
    EXPECT_TRUE(index.RemovePlacement(Placement(2, 5, "ALBUM:\\A", "same.jpg")).lastPlacementOfPhoto());
    EXPECT_FALSE(index.ContainsPlacementKey(5, "ALBUM:\\A", "same.jpg"));
}

TEST_F(SearchIndexTest, PlacementKeysCompareByTheGroupsPathRule)
{
    struct Case {
        QString group;
        QString name;
        QString askedGroup;
        QString askedName;
        bool found;
    };
    // Under a drive or album group the name also compares without case, while under a POSIX group
    // both parts compare exactly; a different photo number never matches.
    const std::vector<Case> cases = {
        {"c:\\Photos", "a.jpg", "C:\\PHOTOS", "A.JPG", true},
        {"ALBUM:\\Holiday", "x", "album:\\holiday", "X", true},
        {"/home/u", "a.jpg", "/home/u", "a.jpg", true},
        {"/home/u", "a.jpg", "/home/u", "A.jpg", false},
        {"/home/u", "a.jpg", "/home/U", "a.jpg", false},
        // Group and name are two fields: moving characters between them is another key.
        {"c:\\a", "b.jpg", "c:\\ab", ".jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.group + c.name + " / " + c.askedGroup + c.askedName).toStdString());
        SearchIndex fresh;
        fresh.CachePhotoRecord(Photo(1));
        ASSERT_TRUE(fresh.StorePlacementEntry(Placement(1, 1, c.group, c.name), StoreMode::Append));
        EXPECT_EQ(fresh.ContainsPlacementKey(1, c.askedGroup, c.askedName), c.found);
        EXPECT_FALSE(fresh.ContainsPlacementKey(2, c.group, c.name));
    }
}

TEST_F(SearchIndexTest, RenamedPlacementDeletedLaterLetsItsPhotoGo)
{
    // Storing order 1 again under a new name replaces its key, so removing it is the photo's last
    // placement and the old name no longer exists as a key.
    cache(Photo(1));
    place(1, 1, "c:\\Photos", "old.jpg");
    place(1, 1, "c:\\Photos", "new.jpg");   // renamed and posted again
    const SearchIndex::PlacementRemoval removal = index.RemovePlacement(Placement(1, 1, "c:\\Photos", "new.jpg"));
    EXPECT_TRUE(removal.lastPlacementOfPhoto());
    // A re-import of the old file name is not taken for "already present".
    EXPECT_FALSE(index.ContainsPlacementKey(1, "c:\\Photos", "old.jpg"));
}

} // namespace
} // namespace telvaris
