/*
 * Tests for Search running over a SearchIndex. The fixture caches photo records and stores
 * placements in the index. found() then turns apply-all on, runs the search and returns the
 * result's placement numbers in ascending order. The cases cover name, folder, value, date, link
 * and e-mail criteria, album display, the apply-all checkbox, clearing, start-up, the row filter,
 * removals, and repeated searches. Repeated searches must agree with a search from scratch. Each
 * test gets a fresh index and search, so no state carries between tests.
 */
#include "Search.h"

#include "BrowseTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvaris {
namespace {

using testing::Photo;
using testing::Placement;

// Fixture shared by every test below. index is declared before search, so it is already
// constructed when search is built from it.
class SearchTest : public ::testing::Test {
protected:
    void cache(const PhotoRow& photo) { index.CachePhotoRecord(photo); }
    // Stores one placement in Append mode. The ASSERT_TRUE inside this void helper ends only the
    // helper on failure, so the calling test goes on with one placement fewer.
    void place(qint32 order, qint32 photo, const QString& group, const QString& name = QStringLiteral("a.jpg"))
    {
        ASSERT_TRUE(index.StorePlacementEntry(Placement(order, photo, group, name), StoreMode::Append));
    }
    // One placement per photo, placement number = photo number.
    void placeEach(std::initializer_list<PhotoRow> photos)
    {
        for (const PhotoRow& photo : photos) {
            cache(photo);
            // Each placement gets group "c:\Photos" and name "p<number>.jpg". For example,
            // Photo(2) becomes placement 2 named "p2.jpg".
            place(photo.Ordem, photo.Ordem, QStringLiteral("c:\\Photos"), QStringLiteral("p%1.jpg").arg(photo.Ordem));
        }
    }
    // Turns apply-all on before every run, so the selected criteria always narrow the result.
    // EXPECT rather than ASSERT lets a failed run still return whatever result is held.
    QList<qint32> found()
    {
        search.setApplyAllCriteria(true);
        EXPECT_TRUE(search.RunSearch());
        return search.result().orders();
    }

    SearchIndex index;
    Search search{index};
};

TEST_F(SearchTest, WithoutCriteriaEveryPlacementPasses)
{
    placeEach({Photo(1), Photo(2), Photo(3)});
    // With nothing selected, every stored placement passes.
    EXPECT_EQ(found(), (QList<qint32>{1, 2, 3}));
}

TEST_F(SearchTest, CriteriaCountOnlyWhileApplyAllIsOn)
{
    placeEach({Photo(1, 640, 480, 24), Photo(2, 640, 480, 4)});
    search.setSelectedColorDepths({4});
    // With apply-all off, the selected depth 4 is ignored and both placements pass. found() then
    // turns apply-all on and only photo 2, whose depth is 4, remains.
    search.setApplyAllCriteria(false);
    ASSERT_TRUE(search.RunSearch());
    EXPECT_EQ(search.result().orders(), (QList<qint32>{1, 2}));
    EXPECT_EQ(found(), QList<qint32>{2});
}

TEST_F(SearchTest, ResultListsPlacementsInAscendingOrderWithTheirPhotos)
{
    for (qint32 photo : {7, 8, 9})
        cache(Photo(photo));
    // Placements are stored as 30, 10, 20, but the result is sorted by placement number. Each item
    // pairs the placement with its photo.
    place(30, 7, "c:\\a");
    place(10, 8, "c:\\a");
    place(20, 9, "c:\\a");
    found();
    const SearchResult& result = search.result();
    ASSERT_EQ(result.count(), 3);
    EXPECT_EQ(result.at(0), (SearchResult::Item{10, 8}));
    EXPECT_EQ(result.at(1), (SearchResult::Item{20, 9}));
    EXPECT_EQ(result.at(2), (SearchResult::Item{30, 7}));
    // indexOf gives the position in the result or -1, and photoOf gives an empty optional for a
    // placement that is not in the result.
    EXPECT_EQ(result.indexOf(20), 1);
    EXPECT_EQ(result.indexOf(21), -1);
    EXPECT_EQ(result.photoOf(30), 7);
    EXPECT_FALSE(result.photoOf(31).has_value());
}

// --- name --------------------------------------------------------------------------------

TEST_F(SearchTest, NameIgnoresTheCaseOfPlainLettersOnly)
{
    const QStringList names = {"Banana.jpg", "ANAtomy", "Ánalise", "árvore", "cabana", "plain.png"};
    cache(Photo(1));
    for (qsizetype i = 0; i < names.size(); ++i)
        place(qint32(i + 1), 1, "c:\\a", names[i]);

    struct Case {
        QString text;
        QStringList expected;
    };
    // The text matches anywhere in the name. Plain letters match in either case, but "á" and "Á"
    // match only themselves. So "ana" misses "Ánalise", and "BAN" finds "cabana". Empty text
    // matches every name.
    const std::vector<Case> cases = {
        {"ana", {"Banana.jpg", "ANAtomy", "cabana"}},
        {"ANA", {"Banana.jpg", "ANAtomy", "cabana"}},
        {"á", {"árvore"}},
        {"Á", {"Ánalise"}},
        {"BAN", {"Banana.jpg", "cabana"}},
        {".JPG", {"Banana.jpg"}},
        {"plain.pngx", {}},
        {"", names},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        search.setNameText(c.text);
        QStringList got;
        for (qint32 order : found())
            got.append(names[order - 1]);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(SearchTest, RenamedPlacementIsFoundByItsNewName)
{
    cache(Photo(1));
    place(1, 1, "c:\\a", "before.jpg");
    search.setNameText("after");
    EXPECT_TRUE(found().isEmpty());
    // Posting placement 1 again in Append mode with a new name makes the search see only the new
    // name. "after" is then found and "before" is not.
    place(1, 1, "c:\\a", "after.jpg");   // the rename view posts the row again
    EXPECT_EQ(found(), QList<qint32>{1});
    search.setNameText("before");
    EXPECT_TRUE(found().isEmpty());
}

// --- folders -----------------------------------------------------------------------------

TEST_F(SearchTest, FolderCriterionComparesGroupsExactly)
{
    // Placement i+1 is stored in groups[i]. For example, "/" is placement 5 and "ALBUM:\Holiday"
    // is placement 8.
    const QStringList groups = {"c:\\", "c:\\Photos", "c:\\Photos\\2004", "c:\\photos", "/",
                                "/home/u/Photos", "/home/u/Photos/2004", "ALBUM:\\Holiday"};
    cache(Photo(1));
    for (qsizetype i = 0; i < groups.size(); ++i)
        place(qint32(i + 1), 1, groups[i]);

    struct Case {
        QStringList selected;
        QList<qint32> expected;
    };
    // Groups compare exactly and case-sensitively. A parent such as "/home" does not select its
    // subfolders. The one exception is "c:", which selects the drive root "c:\", while "C:"
    // selects nothing. An empty selection passes all eight placements.
    const std::vector<Case> cases = {
        {{"c:\\Photos"}, {2}},
        // A collapsed node selects its whole subtree, an expanded one itself alone.
        {{"c:\\Photos", "c:\\Photos\\2004"}, {2, 3}},
        // A drive root shows as "c:" in the list and the tree and still selects "c:\".
        {{"c:"}, {1}},
        {{"c:\\"}, {1}},
        {{"C:"}, {}},
        {{"C:\\PHOTOS"}, {}},
        {{"/"}, {5}},
        {{"/home/u/Photos"}, {6}},
        {{"/home"}, {}},
        {{"/home/u/Photos", "ALBUM:\\Holiday"}, {6, 8}},
        {{}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(" | ").toStdString());
        search.setSelectedFolders(c.selected);
        EXPECT_EQ(found(), c.expected);
    }
}

TEST_F(SearchTest, FolderTreePathsSelectTheirPlacements)
{
    cache(Photo(1));
    place(1, 1, "/home/u/Photos");
    place(2, 1, "/");
    place(3, 1, "c:\\");
    place(4, 1, "TELVARIS:\\u\\Images\\Trip");
    // The folder list is completed before the tree is built from it.
    index.CompleteFolderList();
    QStringList leaves;
    std::vector<const FolderNode*> pending;
    const std::vector<FolderNode> tree = index.BuildFolderTree();
    for (const FolderNode& root : tree)
        pending.push_back(&root);
    QList<qint32> all;
    // Walks every tree node depth-first with an explicit stack and searches each node's path
    // alone. The sorted union must be exactly {1, 2, 3, 4}, so each group is found through exactly
    // one node, with no placement missed or found twice.
    while (!pending.empty()) {
        const FolderNode* node = pending.back();
        pending.pop_back();
        search.setSelectedFolders({node->path});
        all.append(found());
        for (const FolderNode& child : node->children)
            pending.push_back(&child);
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (QList<qint32>{1, 2, 3, 4}));
}

// --- values ------------------------------------------------------------------------------

TEST_F(SearchTest, ValueCriteriaMatchWholeValues)
{
    // Photo 1 has 640x480 = 307200 pixels and photo 2 has 640x48 = 30720. Placement 4 points at
    // photo 99, which is never cached. It passes none of the cases below, since each case selects
    // at least one criterion.
    placeEach({Photo(1, 640, 480, 24, 1000, ".jpg"), Photo(2, 640, 48, 4, 2000, ".JPG"),
               Photo(3, 1024, 768, 24, 1000, ".png")});
    place(4, 99, "c:\\Photos", "uncached.jpg");

    struct Case {
        const char* what;
        QList<WidthHeight> widthHeights;
        QList<qint32> depths;
        QList<qint64> pixels;
        QList<qint32> bytes;
        QStringList extensions;
        QList<qint32> expected;
    };
    // Each list matches whole values, and different lists must all hold. ".JPG" selects both
    // ".jpg" and ".JPG", yet ".jpg" selects neither. Depth 0 matches no photo.
    const std::vector<Case> cases = {
        {"640 x 480 only", {{640, 480}}, {}, {}, {}, {}, {1}},
        {"640 x 48 only", {{640, 48}}, {}, {}, {}, {}, {2}},
        {"depth 24", {}, {24}, {}, {}, {}, {1, 3}},
        {"depth 4", {}, {4}, {}, {}, {}, {2}},
        {"depth 0 is not the empty depth", {}, {0}, {}, {}, {}, {}},
        {"pixels 307200", {}, {}, {307200}, {}, {}, {1}},
        {"pixels 30720", {}, {}, {30720}, {}, {}, {2}},
        {"bytes 1000", {}, {}, {}, {1000}, {}, {1, 3}},
        {"extension .JPG", {}, {}, {}, {}, {".JPG"}, {1, 2}},
        {"extension as typed", {}, {}, {}, {}, {".jpg"}, {}},
        {"depth and extension", {}, {24}, {}, {}, {".JPG"}, {1}},
        {"two sizes", {{640, 48}, {1024, 768}}, {}, {}, {}, {}, {2, 3}},
    };
    // Every case sets all five lists, so no selection lingers from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search.setSelectedWidthHeights(c.widthHeights);
        search.setSelectedColorDepths(c.depths);
        search.setSelectedPixelCounts(c.pixels);
        search.setSelectedByteSizes(c.bytes);
        search.setSelectedExtensions(c.extensions);
        EXPECT_EQ(found(), c.expected);
    }
}

// --- dates -------------------------------------------------------------------------------

TEST_F(SearchTest, DateModes)
{
    const QDate may(2004, 5, 1), june(2004, 6, 1), july(2004, 7, 1);
    placeEach({Photo(1, 1, 1, 24, 1, ".jpg", may), Photo(2, 1, 1, 24, 1, ".jpg", june),
               Photo(3, 1, 1, 24, 1, ".jpg", july)});

    struct Case {
        DateMode mode;
        QDate first;
        QDate second;
        QList<qint32> expected;
    };
    // ThisDate and the one-sided modes read only the first date, and their bounds are inclusive.
    // BetweenDates includes both ends, so june..june finds photo 2. With the first date after the
    // second, nothing is found. None ignores both dates.
    const std::vector<Case> cases = {
        {DateMode::None, june, june, {1, 2, 3}},
        {DateMode::ThisDate, june, may, {2}},
        {DateMode::ThisDate, QDate(2004, 6, 2), may, {}},
        {DateMode::UntilThisDate, june, may, {1, 2}},
        {DateMode::FromThisDate, june, may, {2, 3}},
        {DateMode::BetweenDates, may, june, {1, 2}},
        {DateMode::BetweenDates, june, june, {2}},
        {DateMode::BetweenDates, july, may, {}},   // first calendar after the second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        search.setDateMode(c.mode);
        search.setFirstDate(c.first);
        search.setSecondDate(c.second);
        EXPECT_EQ(found(), c.expected);
    }
}

TEST_F(SearchTest, EditedPhotoIsSearchedByItsNewDateAtOnce)
{
    const QDate may(2004, 5, 1), june(2004, 6, 1);
    placeEach({Photo(1, 1, 1, 24, 1, ".jpg", may), Photo(2, 1, 1, 24, 1, ".jpg", june)});
    search.setDateMode(DateMode::ThisDate);
    search.setFirstDate(june);
    ASSERT_EQ(found(), QList<qint32>({2}));

    // The same criteria again: the edited entry must be tested anew, not only new ones.
    cache(Photo(1, 1, 1, 24, 1, ".jpg", june));
    // After the photo record is cached again, RefreshPhotoFields makes the index take its new
    // date. The same criteria must then retest this older entry, not only newer ones.
    index.RefreshPhotoFields(1);
    EXPECT_EQ(found(), QList<qint32>({1, 2}));
    cache(Photo(2, 1, 1, 24, 1, ".jpg", may));
    index.RefreshPhotoFields(2);
    EXPECT_EQ(found(), QList<qint32>({1}));
}

// --- links and e-mails --------------------------------------------------------------------

TEST_F(SearchTest, LinksAllTogetherOrAtLeastOne)
{
    placeEach({Photo(1), Photo(2), Photo(3), Photo(4)});
    // Photo 2 links to 10 twice but never to 11. So under AllTogether with {10, 11}, only photo 1
    // passes, which means a repeated row does not stand in for a second selection.
    const std::vector<PhotoPersonRow> links = {
        {1, 10, "", 10}, {1, 11, "", 11}, {2, 10, "", 10},
        {2, 10, "", 10},   // a repeated link to the same entry
        {3, 11, "", 11}, {4, 12, "", 12},
    };
    struct Case {
        QList<qint64> selected;
        MultipleSelectionMode mode;
        QList<qint32> expected;
    };
    const std::vector<Case> cases = {
        {{10, 11}, MultipleSelectionMode::AllTogether, {1}},
        {{10, 11}, MultipleSelectionMode::AtLeastOne, {1, 2, 3}},
        {{10}, MultipleSelectionMode::AllTogether, {1, 2}},
        {{13}, MultipleSelectionMode::AtLeastOne, {}},
        {{}, MultipleSelectionMode::AllTogether, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        search.BuildLinkCounts(links, c.selected, c.mode);
        EXPECT_EQ(found(), c.expected);
    }
}

TEST_F(SearchTest, LinkCountsReadTheLinksOrderColumn)
{
    // Both rows hold 10 in the second field, but only the first holds it in the fourth. Only photo
    // 1 is counted, once.
    const std::vector<PhotoPersonRow> links = {{1, 10, "", 10}, {2, 10, "", 11}};
    search.BuildLinkCounts(links, {10}, MultipleSelectionMode::AllTogether);
    EXPECT_EQ(search.LinkCounts(), (PhotoCounts{{1, 1}}));
}

TEST_F(SearchTest, EmailedToAllOrAtLeastOne)
{
    placeEach({Photo(1), Photo(2), Photo(3), Photo(4)});
    const std::vector<PhotoSentRow> sent = {
        {1, 1, "Ann", "Ann@x.com", {}}, {2, 1, "Bob", "bob@y.com", {}},
        {3, 2, "Ann", "ann@X.com", {}}, {4, 2, "Ann", "ANN@x.com", {}},   // the same pair twice
        {5, 3, "Bob", "bob@y.com", {}}, {6, 4, "Carl", "carl@z.com", {}},
    };
    struct Case {
        QStringList selected;
        MultipleSelectionMode mode;
        QList<qint32> expected;
    };
    const std::vector<Case> cases = {
        {{"ann@x.com", "bob@y.com"}, MultipleSelectionMode::AllTogether, {1}},
        {{"ann@x.com", "bob@y.com"}, MultipleSelectionMode::AtLeastOne, {1, 2, 3}},
        {{"ANN@X.COM"}, MultipleSelectionMode::AllTogether, {1, 2}},
        {{"nobody@x.com"}, MultipleSelectionMode::AllTogether, {}},
        {{}, MultipleSelectionMode::AtLeastOne, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(" ").toStdString());
        search.BuildEmailedCounts(sent, c.selected, c.mode);
        EXPECT_EQ(found(), c.expected);
    }
}

TEST_F(SearchTest, EitherModeSwitchesOnItsOwn)
{
    placeEach({Photo(1), Photo(2), Photo(3)});
    const std::vector<PhotoPersonRow> links = {{1, 10, "", 10}, {1, 11, "", 11}, {2, 10, "", 10}};
    const std::vector<PhotoSentRow> sent = {{1, 1, "", "a@x", {}}, {2, 2, "", "a@x", {}}, {3, 2, "", "b@x", {}}};

    // The link and e-mail modes narrow independently. Under AtLeastOne, links pass {1, 2} and
    // e-mails pass {1, 2, 3}, giving {1, 2}. Under AllTogether, links pass {1} and e-mails pass
    // {2}, so the intersection is empty. Turning links back to AtLeastOne leaves {2}.
    search.BuildLinkCounts(links, {10, 11}, MultipleSelectionMode::AtLeastOne);
    search.BuildEmailedCounts(sent, {"a@x", "b@x"}, MultipleSelectionMode::AtLeastOne);
    EXPECT_EQ(found(), (QList<qint32>{1, 2}));
    search.BuildLinkCounts(links, {10, 11}, MultipleSelectionMode::AllTogether);
    EXPECT_EQ(found(), QList<qint32>{1});
    search.BuildEmailedCounts(sent, {"a@x", "b@x"}, MultipleSelectionMode::AllTogether);
    EXPECT_EQ(found(), QList<qint32>{});
    search.BuildLinkCounts(links, {10, 11}, MultipleSelectionMode::AtLeastOne);
    EXPECT_EQ(found(), QList<qint32>{2});
}

TEST_F(SearchTest, UnselectingAllLinksKeepsTheCountsButIgnoresThem)
{
    placeEach({Photo(1), Photo(2)});
    search.BuildLinkCounts(std::vector<PhotoPersonRow>{{1, 10, "", 10}}, {10}, MultipleSelectionMode::AllTogether);
    EXPECT_EQ(found(), QList<qint32>{1});
    // A selection count of zero turns the link criterion off while the built counts stay.
    search.setLinkSelectionCount(0);
    EXPECT_EQ(found(), (QList<qint32>{1, 2}));
    EXPECT_FALSE(search.LinkCounts().isEmpty());
}

// --- album display -------------------------------------------------------------------------

TEST_F(SearchTest, ShowSelectedAlbumShowsThatAlbumOnly)
{
    const QStringList groups = {"ALBUM:\\Holiday", "ALBUM:\\Holiday 2", "ALBUM:\\holiday",
                                "TELVARIS:\\u\\Images\\Trip", "c:\\Photos", "ALBUM:\\Summer", "ALBUM:\\Summer\\Beach"};
    cache(Photo(1));
    for (qsizetype i = 0; i < groups.size(); ++i)
        place(qint32(i + 1), 1, groups[i], "x.jpg");
    // Criteria that would exclude everything do not count while the album is shown.
    search.setNameText("nothing like this");
    search.setApplyAllCriteria(true);
    search.setShowSelectedAlbum(true);

    struct Case {
        QString album;
        QList<qint32> expected;
    };
    // The typed name is trimmed and compares case-sensitively. "Holiday" does not pick "Holiday
    // 2". A whole "TELVARIS:" path finds its group, but "ALBUM:\Holiday" typed whole and
    // "c:\Photos" find nothing, as does an empty name.
    const std::vector<Case> cases = {
        {"Holiday", {1}},
        {"  Holiday ", {1}},
        {"holiday", {3}},
        {"TELVARIS:\\u\\Images\\Trip", {4}},
        {"Trip", {}},
        {"", {}},
        // A backslash in a name does not make the album show the one named before it.
        {"Summer\\Beach", {7}},
        {"Summer", {6}},
        // Another kind of group typed as an album's name shows nothing.
        {"c:\\Photos", {}},
        {"ALBUM:\\Holiday", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album.toStdString());
        search.setAlbumText(c.album);
        ASSERT_TRUE(search.RunSearch());
        EXPECT_EQ(search.result().orders(), c.expected);
    }
}

// --- applying and clearing ---------------------------------------------------------------

TEST_F(SearchTest, ChangingACriterionTurnsApplyAllOnAndAppliesOnce)
{
    // A criterion change clears showSelectedAlbum, turns apply-all on and reports that a search
    // should run. The checkbox click that follows with the box already checked reports nothing to
    // do.
    search.setShowSelectedAlbum(true);
    EXPECT_TRUE(search.SearchCriteriaChanged());
    EXPECT_TRUE(search.applyAllCriteria());
    EXPECT_FALSE(search.showSelectedAlbum());
    // The box now shows "checked"; its click handler sees no change.
    EXPECT_FALSE(search.CheckBoxSearchesClick(true));
    EXPECT_TRUE(search.SearchCriteriaChanged());

    // Unchecking applies the search without criteria; unchecking again does nothing.
    EXPECT_TRUE(search.CheckBoxSearchesClick(false));
    EXPECT_FALSE(search.applyAllCriteria());
    EXPECT_FALSE(search.CheckBoxSearchesClick(false));
    // Checking it by hand applies the criteria.
    EXPECT_TRUE(search.CheckBoxSearchesClick(true));
    EXPECT_TRUE(search.applyAllCriteria());

    // Set off from outside, a criterion change still turns it on and applies.
    search.setApplyAllCriteria(false);
    EXPECT_TRUE(search.SearchCriteriaChanged());
    EXPECT_TRUE(search.applyAllCriteria());
    EXPECT_FALSE(search.CheckBoxSearchesClick(true));
}

TEST_F(SearchTest, ClearAllCriteriaForgetsTheChosenColourDepth)
{
    placeEach({Photo(1, 640, 480, 24), Photo(2, 640, 480, 4)});
    search.setSelectedColorDepths({4});
    search.setNameText("p");
    search.setSelectedFolders({"c:\\Photos"});
    search.setDateMode(DateMode::FromThisDate);
    search.BuildLinkCounts(std::vector<PhotoPersonRow>{{2, 10, "", 10}}, {10}, MultipleSelectionMode::AllTogether);
    EXPECT_TRUE(search.SearchCriteriaChanged());
    EXPECT_EQ(found(), QList<qint32>{});   // the photos' date lies before today

    int appliesWhileClearing = 0;
    // ClearAllSearchCriteria runs the callback with clearingCriteria() at 1. Criterion changes
    // raised during the callback apply nothing. Afterwards the count is back to 0, apply-all is
    // off, every selection is reset, and the link counts are kept with a selection count of 0.
    const bool apply = search.ClearAllSearchCriteria([&] {
        EXPECT_EQ(search.clearingCriteria(), 1);
        // The list boxes' handlers run as their selections are cleared.
        appliesWhileClearing += search.SearchCriteriaChanged() ? 1 : 0;
    });
    EXPECT_TRUE(apply);
    EXPECT_EQ(appliesWhileClearing, 0);
    EXPECT_EQ(search.clearingCriteria(), 0);
    EXPECT_FALSE(search.applyAllCriteria());
    EXPECT_EQ(search.dateMode(), DateMode::None);
    EXPECT_TRUE(search.nameText().isEmpty());
    EXPECT_TRUE(search.selectedColorDepths().isEmpty());
    EXPECT_TRUE(search.selectedFolders().isEmpty());
    EXPECT_EQ(search.linkSelectionCount(), 0);
    EXPECT_FALSE(search.LinkCounts().isEmpty());

    // A later criterion change applies everything that is left: nothing narrows.
    EXPECT_TRUE(search.SearchCriteriaChanged());
    ASSERT_TRUE(search.RunSearch());
    EXPECT_EQ(search.result().orders(), (QList<qint32>{1, 2}));
}

TEST_F(SearchTest, NoSearchWhileStartingUp)
{
    placeEach({Photo(1)});
    // While starting up, RunSearch refuses and leaves the result empty. Once cleared, a run
    // finishes with searchRunning() false.
    search.setStartingUp(true);
    EXPECT_FALSE(search.RunSearch());
    EXPECT_TRUE(search.result().isEmpty());
    search.setStartingUp(false);
    EXPECT_TRUE(search.RunSearch());
    EXPECT_FALSE(search.searchRunning());
    EXPECT_EQ(search.result().count(), 1);
}

// --- row filter and deletions ------------------------------------------------------------

TEST_F(SearchTest, RowFilterBeforeTheFirstSnapshotAdmitsEverything)
{
    // With no search run yet, any placement number is admitted.
    EXPECT_TRUE(search.acceptsPlacement(1));
    EXPECT_TRUE(search.acceptsPlacement(1000));
}

TEST_F(SearchTest, RowFilterAdmitsFoundAndNewerRows)
{
    placeEach({Photo(1, 640, 480, 24), Photo(2, 640, 480, 4), Photo(3, 640, 480, 24)});
    search.setSelectedColorDepths({4});
    found();
    // After the depth-4 search, found placement 2 is admitted, as is 4, which is beyond the
    // highest row the search saw. Unfound 1 and 3 are rejected, as are 0 and negative numbers.
    EXPECT_FALSE(search.acceptsPlacement(1));
    EXPECT_TRUE(search.acceptsPlacement(2));
    EXPECT_FALSE(search.acceptsPlacement(3));
    EXPECT_TRUE(search.acceptsPlacement(4));   // posted after the snapshot last saw a row
    EXPECT_FALSE(search.acceptsPlacement(0));
    EXPECT_FALSE(search.acceptsPlacement(-5));

    // The first removal returns true and later removals return false. A removed placement is no
    // longer admitted.
    EXPECT_TRUE(search.RemoveFromResult(2));
    EXPECT_FALSE(search.acceptsPlacement(2));
    EXPECT_FALSE(search.RemoveFromResult(2));
    EXPECT_TRUE(search.result().isEmpty());
}

TEST_F(SearchTest, RemovingResultItemsAtAnyPositionKeepsTheRestInOrder)
{
    cache(Photo(1));
    for (qint32 order = 1; order <= 10; ++order)
        place(order, 1, "c:\\a", QStringLiteral("n%1").arg(order));
    found();
    // The removals hit both ends and the middle. The rest stay ascending with positions
    // renumbered, so 7 moves to index 2.
    for (qint32 order : {1, 10, 5, 2, 9, 6})
        ASSERT_TRUE(search.RemoveFromResult(order)) << order;
    const SearchResult& result = search.result();
    EXPECT_EQ(result.orders(), (QList<qint32>{3, 4, 7, 8}));
    EXPECT_EQ(result.indexOf(7), 2);
    EXPECT_EQ(result.at(3).order, 8);
    EXPECT_FALSE(result.contains(5));
    EXPECT_TRUE(result.contains(4));
}

TEST_F(SearchTest, DeletingEveryFoundPlacementInTurnEmptiesResultAndSnapshot)
{
    cache(Photo(1));
    for (qint32 order = 1; order <= 5000; ++order)
        place(order, 1, "c:\\a", QStringLiteral("n%1").arg(order));
    found();
    // Always removes the front item, which must sit at index 0. All 5000 placements share photo 1,
    // so only the last removal reports the photo's last placement. The snapshot is empty at the
    // end.
    for (qint32 order = 1; order <= 5000; ++order) {
        ASSERT_EQ(search.result().indexOf(order), 0);
        ASSERT_TRUE(search.RemoveFromResult(order));
        const auto removal = index.RemovePlacement(Placement(order, 1, "c:\\a", QStringLiteral("n%1").arg(order)));
        ASSERT_TRUE(removal.entryRemoved);
        ASSERT_EQ(removal.lastPlacementOfPhoto(), order == 5000);
    }
    EXPECT_TRUE(search.result().isEmpty());
    EXPECT_EQ(index.SnapshotCount(), 0);
    EXPECT_TRUE(found().isEmpty());
}

TEST_F(SearchTest, PlacementsWithHugeOrNegativeNumbersAreStillFound)
{
    cache(Photo(1));
    place(2147483000, 1, "c:\\a");
    place(-3, 1, "c:\\a");
    place(5, 1, "c:\\a");
    // Negative and near-maximum placement numbers sort and are found. 6 is rejected because it is
    // neither found nor beyond the highest seen row.
    EXPECT_EQ(found(), (QList<qint32>{-3, 5, 2147483000}));
    EXPECT_TRUE(search.acceptsPlacement(2147483000));
    EXPECT_TRUE(search.acceptsPlacement(-3));
    EXPECT_FALSE(search.acceptsPlacement(6));
    EXPECT_TRUE(search.RemoveFromResult(2147483000));
    EXPECT_FALSE(search.result().contains(2147483000));
}

} // namespace
} // namespace telvaris

namespace telvaris {
namespace {

// A search repeated with the same criteria tests only the entries stored since; every
// other change must still give what a search from scratch gives.
TEST_F(SearchTest, RepeatedSearchAgreesWithASearchFromScratch)
{
    // Each step repeats the criteria and checks the result a search from scratch would give.
    placeEach({Photo(1, 640, 480, 24), Photo(2, 640, 480, 4)});
    search.setSelectedColorDepths({24});
    EXPECT_EQ(found(), QList<qint32>{1});

    // New entries: one passes, one does not.
    placeEach({Photo(3, 640, 480, 24), Photo(4, 640, 480, 4)});
    EXPECT_EQ(found(), (QList<qint32>{1, 3}));

    // An entry stored again with other values.
    cache(Photo(2, 640, 480, 24));
    // Replace mode restores placement 2 with the new photo values, so depth 24 now takes it in.
    ASSERT_TRUE(index.StorePlacementEntry(Placement(2, 2, "c:\\Photos", "p2.jpg"), StoreMode::Replace));
    EXPECT_EQ(found(), (QList<qint32>{1, 2, 3}));

    // A removed entry, then a new one in a new group.
    index.RemovePlacementEntry(1);
    search.RemoveFromResult(1);
    cache(Photo(5, 640, 480, 24));
    place(5, 5, QStringLiteral("/home/new"));
    EXPECT_EQ(found(), (QList<qint32>{2, 3, 5}));

    // Another criterion.
    search.setSelectedFolders({QStringLiteral("/home/new")});
    EXPECT_EQ(found(), QList<qint32>{5});
    place(6, 5, QStringLiteral("/home/new"), QStringLiteral("again.jpg"));
    place(7, 5, QStringLiteral("/home/other"));
    EXPECT_EQ(found(), (QList<qint32>{5, 6}));
    EXPECT_TRUE(search.result().contains(6));
    EXPECT_FALSE(search.result().contains(7));
}

TEST_F(SearchTest, RepeatedSearchFindsOrdersBeyondTheFirstBitmap)
{
    placeEach({Photo(1)});
    found();
    // Far beyond what the first search's bitmap covered.
    for (qint32 order = 70000; order < 70100; ++order)
        place(order, 1, QStringLiteral("c:\\Photos"), QStringLiteral("n%1.jpg").arg(order));
    // 1 original plus 100 new placements gives 101, though the new numbers lie far past the first
    // search's bitmap.
    EXPECT_EQ(found().size(), 101);
    for (qint32 order : {1, 70000, 70099})
        EXPECT_TRUE(search.result().contains(order)) << order;
}

} // namespace
} // namespace telvaris
