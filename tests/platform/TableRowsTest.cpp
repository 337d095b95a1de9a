// Rows in memory: numbering, hooks, the cursor and the row filter.

#include "TableTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Each test gets its own QTemporaryDir. Tables opened on folder() therefore start without files,
// and the files are deleted along with the fixture.
class TableRowsTest : public ::testing::Test {
protected:
    QString folder() const { return m_dir.path(); }

    // Placements 1..count whose photo number equals their own number.
    void fill(PlacementsTable& table, int count)
    {
        // ASSERT_OK inside this void helper returns only from fill, so the calling test carries on
        // after a failure. Keys match photo numbers only because every caller fills a freshly
        // opened table.
        for (int i = 1; i <= count; ++i)
            ASSERT_OK(table.append(placement(QStringLiteral("%1.jpg").arg(i), QStringLiteral("/p"), i)));
    }

    QTemporaryDir m_dir;
};

TEST_F(TableRowsTest, NumbersFollowFirstPostAndAreNeverReused)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    PlacementRow claimed = placement(QStringLiteral("a.jpg"), QStringLiteral("/p"), 1);
    claimed.Order = 99; // the engine numbers; a caller's number is ignored
    // Keys start at 1 and count up on each append, whatever Order the caller put in the row.
    EXPECT_EQ(*table.append(claimed), 1);
    EXPECT_EQ(*table.append(claimed), 2);
    EXPECT_EQ(*table.append(claimed), 3);
    // The stored row's Order is rewritten to its key, so the 99 set above never survives.
    EXPECT_EQ(table.find(2)->Order, 2);

    ASSERT_OK(table.remove(3));
    EXPECT_EQ(*table.append(claimed), 4) << "the number of a deleted row stays taken";
    ASSERT_OK(table.remove(4));
    // The highest number ever given out outlives deletion of the top row and a save and reread of
    // the file.
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(*table.append(claimed), 5) << "also after the highest row was deleted and the file reread";

    // Appended and deleted between two saves: only the numbering changed.
    ASSERT_OK(table.remove(5));
    // Row 5 was appended and removed since the last save, and the table still reports changes. The
    // expected 6 after close and open means the number row 5 used must outlive the close.
    EXPECT_TRUE(table.hasChanges());
    ASSERT_OK(table.close());
    ASSERT_OK(table.open());
    EXPECT_EQ(*table.append(claimed), 6);

    // An update keeps the row's number whatever the row says.
    PlacementRow moved = *table.find(1);
    moved.Order = 77;
    // The update is keyed by 1, and the row's Order of 77 neither moves the row nor creates key
    // 77.
    ASSERT_OK(table.update(1, moved));
    EXPECT_EQ(table.find(1)->Order, 1);
    EXPECT_EQ(table.find(77), nullptr);
}

TEST_F(TableRowsTest, TableWithoutNumberKeysRowsInternally)
{
    PhotosPeopleTable links(photosPeopleLayout(), folder());
    ASSERT_OK(links.open());
    // This layout has no number field, so the returned key comes from the engine, not from the
    // row's last value of 2.
    EXPECT_EQ(*links.append(PhotoPersonRow{5, 2, QStringLiteral("first"), 2}), 1);
    // An identical link is accepted as a second row with its own key.
    EXPECT_EQ(*links.append(PhotoPersonRow{5, 2, QStringLiteral("same link again"), 2}), 2);
    ASSERT_OK(links.remove(2));
    ASSERT_OK(links.saveAndReopen());
    // Internal keys also stay taken: after deleting 2 and rereading, the next key is 3.
    EXPECT_EQ(*links.append(PhotoPersonRow{6, 3, QString(), 3}), 3);
    EXPECT_EQ(links.find(1)->Order, 2) << "the row's own Order field is data, not the key";
    EXPECT_EQ(links.find(3)->Order, 3);
}

TEST_F(TableRowsTest, HooksRunAroundEachChangeInOrder)
{
    PlacementsTable table(placementsLayout(), folder());
    std::vector<std::string> events;
    auto& hooks = table.hooks();
    hooks.beforeOpen = [&] { events.push_back("beforeOpen"); };
    // On insert the hook sees Order 0, because no key exists yet. On edit it already sees the kept
    // key 1.
    hooks.beforePost = [&](PlacementRow& row, PostKind kind) {
        events.push_back((kind == PostKind::Insert ? "beforePost insert " : "beforePost edit ") + std::to_string(row.Order));
        row.Group = row.Group.toUpper(); // a rule may complete the row
        return Status::ok();
    };
    // The after-post hook gets the final key and the row as the before-post hook left it, hence
    // the upper-cased group.
    hooks.afterPost = [&](qint64 key, const PlacementRow& row, PostKind kind) {
        events.push_back((kind == PostKind::Insert ? "afterPost insert " : "afterPost edit ") + std::to_string(key) + " "
                         + row.Group.toStdString());
    };
    hooks.beforeDelete = [&](qint64 key, const PlacementRow& row) {
        events.push_back("beforeDelete " + std::to_string(key) + " " + row.Name.toStdString());
        return Status::ok();
    };
    hooks.afterDelete = [&](qint64 key, const PlacementRow&) {
        // By the time this hook runs, find no longer returns the row, so the event ends in "gone".
        events.push_back("afterDelete " + std::to_string(key) + (table.find(key) ? " still there" : " gone"));
    };
    // All three posts succeed, so no postError event belongs in the expected list.
    hooks.postError = [&](const Status& error) { events.push_back("postError " + error.message().toStdString()); };

    ASSERT_OK(table.open());
    // The C++ literal is album:\x. The before-post hook upper-cases it, and the expected text
    // matches that.
    ASSERT_OK(table.append(placement(QStringLiteral("a.jpg"), QStringLiteral("album:\\x"), 1)));
    ASSERT_OK(table.update(1, placement(QStringLiteral("b.jpg"), QStringLiteral("/p"), 1)));
    ASSERT_OK(table.remove(1));
    const std::vector<std::string> expected{
        "beforeOpen",
        "beforePost insert 0",
        "afterPost insert 1 ALBUM:\\X",
        "beforePost edit 1",
        "afterPost edit 1 /P",
        "beforeDelete 1 b.jpg",
        "afterDelete 1 gone",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(TableRowsTest, FailedPostIsAbortedAndTheRowLeftAsItWas)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    fill(table, 2);
    // Saving first lets the final hasChanges check show that the failed posts below mark nothing
    // as changed.
    ASSERT_OK(table.save());
    std::vector<QString> errors;
    table.hooks().postError = [&](const Status& error) { errors.push_back(error.message()); };
    const PlacementRow before = *table.find(2);
    // The hook edits the row before refusing it. The checks below show that the edit never reaches
    // the stored row 2.
    table.hooks().beforePost = [&](PlacementRow& row, PostKind) {
        row.Name = QStringLiteral("changed before failing");
        return Status::error(Status::Code::Rejected, QStringLiteral("refused"));
    };

    // Each case is a post that must fail with the given code and must report once through
    // postError.
    struct Case {
        const char* name;
        std::function<Status()> post;
        Status::Code code;
    } cases[] = {
        {"insert refused by a rule",
         [&] { return table.append(placement(QStringLiteral("c.jpg"), QStringLiteral("/p"), 3)).status(); },
         Status::Code::Rejected},
        {"edit refused by a rule",
         [&] { return table.update(2, placement(QStringLiteral("d.jpg"), QStringLiteral("/q"), 4)); }, Status::Code::Rejected},
        {"edit of a missing row", [&] { return table.update(42, before); }, Status::Code::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The missing-row case fails with NotFound yet still calls postError once, as the size
        // check requires.
        EXPECT_EQ(c.post().code(), c.code);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(table.count(), 2);
        EXPECT_TRUE(*table.find(2) == before);
        // After each failure the count, row 2 and the highest number are all unchanged.
        EXPECT_EQ(table.lastNumber(), 2) << "an aborted insert takes no number";
    }
    EXPECT_FALSE(table.hasChanges());

    // A refused delete keeps the row.
    table.hooks().beforeDelete = [](qint64, const PlacementRow&) {
        return Status::error(Status::Code::Rejected, QStringLiteral("kept"));
    };
    bool afterDeleteRan = false;
    table.hooks().afterDelete = [&](qint64, const PlacementRow&) { afterDeleteRan = true; };
    EXPECT_EQ(table.remove(2).code(), Status::Code::Rejected);
    EXPECT_NE(table.find(2), nullptr);
    EXPECT_FALSE(afterDeleteRan);

    // With the hooks cleared, the next insert gets key 3. This confirms that none of the refused
    // inserts used a number.
    table.hooks() = {};
    EXPECT_EQ(*table.append(placement(QStringLiteral("e.jpg"), QStringLiteral("/p"), 5)), 3);
}

TEST_F(TableRowsTest, HooksMayCallBackIntoTheTables)
{
    // The catalogue's shape: posting a placement posts its pending photo first; every
    // third photo saves and rereads both tables from inside the photo's after-post; the
    // last placement of a photo takes the photo with it.
    PhotosTable photos(photosLayout(), folder());
    PlacementsTable placements(placementsLayout(), folder());
    std::optional<PhotoRow> pendingPhoto;
    int photosPosted = 0;
    int saves = 0;

    // Every third photo insert saves and reopens both tables. Placements is then still inside its
    // own post, in its before-post hook, and that append must still finish with key i.
    photos.hooks().afterPost = [&](qint64, const PhotoRow&, PostKind kind) {
        if (kind == PostKind::Insert && ++photosPosted % 3 == 0) {
            EXPECT_OK(photos.saveAndReopen());
            EXPECT_OK(placements.saveAndReopen());
            ++saves;
        }
    };
    placements.hooks().beforePost = [&](PlacementRow& row, PostKind) {
        if (pendingPhoto) {
            // std::exchange takes the pending photo and empties the slot in one step, so each
            // photo is posted only once.
            const Result<qint64> photo = photos.append(*std::exchange(pendingPhoto, std::nullopt));
            // If the photo cannot be posted, the placement post fails with the same status.
            if (!photo)
                return photo.status();
            row.OrderPhotos = qint32(*photo);
        }
        return Status::ok();
    };
    // The deleted row is no longer among the rows, so any match is another placement of the same
    // photo, which keeps the photo.
    placements.hooks().afterDelete = [&](qint64, const PlacementRow& gone) {
        for (auto [key, row] : placements.rows())
            if (row.OrderPhotos == gone.OrderPhotos)
                return;
        EXPECT_OK(photos.remove(gone.OrderPhotos));
    };

    ASSERT_OK(photos.open());
    ASSERT_OK(placements.open());
    // Photos 3 and 6 trigger saves during this loop, which gives the 2 checked after it.
    for (int i = 1; i <= 7; ++i) {
        PhotoRow photo;
        photo.NameOriginal = QStringLiteral("/p/%1.jpg").arg(i);
        pendingPhoto = photo;
        // The photo number 0 passed here is replaced by the hook with the key of the photo it just
        // posted.
        const Result<qint64> key = placements.append(placement(QStringLiteral("%1.jpg").arg(i), QStringLiteral("/p"), 0));
        ASSERT_OK(key);
        EXPECT_EQ(*key, i);
        EXPECT_EQ(placements.find(i)->OrderPhotos, i);
    }
    EXPECT_EQ(saves, 2);
    // A second placement of photo 2, in an album.
    ASSERT_OK(placements.append(placement(QStringLiteral("2.jpg"), QStringLiteral("ALBUM:\\best"), 2)));

    // Placement 8 still refers to photo 2, so the after-delete hook keeps that photo.
    ASSERT_OK(placements.remove(2));
    EXPECT_NE(photos.find(2), nullptr) << "the album still shows photo 2";
    ASSERT_OK(placements.remove(8));
    EXPECT_EQ(photos.find(2), nullptr);
    // Placement 7 is the only one for photo 7, so its photo goes too.
    ASSERT_OK(placements.remove(7));
    EXPECT_EQ(photos.find(7), nullptr);

    ASSERT_OK(photos.close());
    ASSERT_OK(placements.close());
    ASSERT_OK(photos.open());
    ASSERT_OK(placements.open());
    // Photos 2 and 7 are gone, leaving 5. Placements 2, 7 and 8 are gone, leaving 5. Photo number
    // 7 stays the highest ever given out.
    EXPECT_EQ(photos.count(), 5);
    EXPECT_EQ(placements.count(), 5);
    EXPECT_EQ(photos.find(6)->NameOriginal, QStringLiteral("/p/6.jpg"));
    EXPECT_EQ(photos.lastNumber(), 7);
}

TEST_F(TableRowsTest, PostIntoATableClosedByItsOwnRuleFails)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    bool told = false;
    // The before-post hook closes the table, so the post fails with InvalidState and postError
    // still runs.
    table.hooks().beforePost = [&](PlacementRow&, PostKind) { return table.close(); };
    table.hooks().postError = [&](const Status&) { told = true; };
    EXPECT_EQ(table.append(placement(QStringLiteral("a"), QStringLiteral("b"), 1)).status().code(), Status::Code::InvalidState);
    EXPECT_TRUE(told);
    EXPECT_FALSE(table.isOpen());
}

TEST_F(TableRowsTest, CursorMovesOverVisibleRows)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    fill(table, 10);
    // Rows keep their photo number, so the visible keys are 2, 4, 6, 8 and 10. The filter only
    // takes effect once setFiltered(true) is called.
    table.setFilter([](const PlacementRow& row) { return row.OrderPhotos % 2 == 0; });
    table.setFiltered(true);
    int scrolls = 0;
    table.hooks().afterScroll = [&] { ++scrolls; };

    // Each step performs a move, then checks its result, the current key, both end flags and the
    // number of afterScroll calls.
    enum class Move { First, Last, Next, Previous, GoTo3, GoTo6, Remove, HideCurrent };
    struct Step {
        Move move;
        bool result;
        std::optional<qint64> current;
        bool atStart;
        bool atEnd;
        int scrolls; // afterScroll calls so far
    } steps[] = {
        {Move::First, true, 2, false, false, 1},
        {Move::Previous, false, 2, true, false, 1},
        {Move::Next, true, 4, false, false, 2},
        {Move::GoTo3, false, 4, false, false, 2},  // hidden by the filter
        {Move::GoTo6, true, 6, false, false, 3},
        {Move::Last, true, 10, false, false, 4},
        {Move::Next, false, 10, false, true, 4},
        {Move::Previous, true, 8, false, false, 5},
        {Move::Remove, true, 10, false, false, 5}, // the next visible row takes over
        {Move::Remove, true, 6, false, true, 5},   // none after: the one before, at the end
        {Move::HideCurrent, true, 4, false, true, 5},
        {Move::First, true, 2, false, false, 6},
        {Move::Remove, true, 4, false, false, 6},
        {Move::Remove, false, std::nullopt, true, true, 6},
        {Move::First, false, std::nullopt, true, true, 6},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        bool result = false;
        switch (step.move) {
        case Move::First: result = table.first(); break;
        case Move::Last: result = table.last(); break;
        case Move::Next: result = table.next(); break;
        case Move::Previous: result = table.previous(); break;
        case Move::GoTo3: result = table.goToKey(3); break;
        case Move::GoTo6: result = table.goToKey(6); break;
        case Move::Remove:
            ASSERT_OK(table.remove(*table.currentKey()));
            // For removals and edits the result is whether some row is still current afterwards.
            result = table.currentKey().has_value();
            break;
        case Move::HideCurrent: {
            PlacementRow row = *table.current();
            // Photo number 1 is odd, so the filter hides the current row 6 and the cursor falls
            // back to 4.
            row.OrderPhotos = 1;
            ASSERT_OK(table.update(*table.currentKey(), row));
            result = table.currentKey().has_value();
            break;
        }
        }
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(table.currentKey(), step.current);
        EXPECT_EQ(table.atStart(), step.atStart);
        EXPECT_EQ(table.atEnd(), step.atEnd);
        EXPECT_EQ(scrolls, step.scrolls);
        if (step.current)
            EXPECT_EQ(table.current()->Order, *step.current);
        else
            EXPECT_EQ(table.current(), nullptr);
    }
    // Ten rows minus 8, 10, 2 and 4 leaves the five odd rows plus row 6, which is hidden by its
    // new photo number.
    EXPECT_EQ(table.count(), 6) << "the odd rows stay, hidden";
    EXPECT_EQ(table.visibleCount(), 0);
}

TEST_F(TableRowsTest, FilterDecidesWhatTheWalksShow)
{
    PlacementsTable table(placementsLayout(), folder());
    int divisor = 2;
    // The filter captures divisor by reference and is set before open, so rows posted later are
    // also passed through it.
    table.setFilter([&](const PlacementRow& row) { return row.OrderPhotos % divisor == 0; });
    table.setFiltered(true);
    ASSERT_OK(table.open());
    fill(table, 12);
    const std::vector<qint64> evens{2, 4, 6, 8, 10, 12};
    EXPECT_EQ(visibleKeys(table), evens) << "posted rows are asked too";
    EXPECT_EQ(cursorWalk(table), evens);
    EXPECT_EQ(table.visibleCount(), 6);
    EXPECT_NE(table.find(3), nullptr) << "hidden rows are still found by key";

    ASSERT_TRUE(table.goToKey(6));
    // The view still shows the evens until refreshFilter reruns the filter over every row.
    divisor = 3;
    EXPECT_EQ(visibleKeys(table), evens) << "the filter is asked again only when refreshed";
    table.refreshFilter();
    EXPECT_EQ(visibleKeys(table), (std::vector<qint64>{3, 6, 9, 12}));
    EXPECT_EQ(table.currentKey(), 6) << "the current row passes and stays current";

    // With filtering off, every row is visible and can be walked.
    table.setFiltered(false);
    EXPECT_EQ(table.visibleCount(), 12);
    EXPECT_EQ(cursorWalk(table).size(), 12u);
    table.setFiltered(true);

    // Reopening asks the filter again, under the criteria of that moment.
    ASSERT_TRUE(table.goToKey(9));
    // The reopen runs beforeOpen first, so the divisor is 4 when the rows are filtered again: 4, 8
    // and 12.
    table.hooks().beforeOpen = [&] { divisor = 4; };
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(visibleKeys(table), (std::vector<qint64>{4, 8, 12}));
    EXPECT_EQ(table.currentKey(), 4) << "row 9 is hidden now: the first visible row is current";

    // "Remove all" of the visible rows.
    for (table.first(); !table.atEnd();)
        ASSERT_OK(table.remove(*table.currentKey()));
    // Of the 12 rows, only 4, 8 and 12 were visible and removed, leaving 9.
    EXPECT_EQ(table.count(), 9);
    EXPECT_EQ(table.visibleCount(), 0);
    EXPECT_EQ(table.find(4), nullptr);
    EXPECT_NE(table.find(5), nullptr);
}

TEST_F(TableRowsTest, SaveAndReopenReturnsToTheCurrentRow)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    fill(table, 100);
    // saveAndReopen brings the cursor back to key 57, and back to it again after an edit and a
    // removal around it.
    ASSERT_TRUE(table.goToKey(57));
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(table.currentKey(), 57);
    EXPECT_EQ(table.count(), 100);

    PlacementRow row = *table.current();
    row.Name = QStringLiteral("edited.jpg");
    ASSERT_OK(table.update(57, row));
    ASSERT_OK(table.remove(58));
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(table.currentKey(), 57);
    EXPECT_EQ(table.current()->Name, QStringLiteral("edited.jpg"));

    // What the reopened table shows is what another reader of the file sees.
    PlacementsTable reader(placementsLayout(), folder());
    ASSERT_OK(reader.open());
    EXPECT_EQ(contents(reader), contents(table));
}

TEST_F(TableRowsTest, ManyDeletesKeepKeysCursorAndWalksRight)
{
    PlacementsTable table(placementsLayout(), folder());
    ASSERT_OK(table.open());
    fill(table, 5000);
    ASSERT_OK(table.save());
    ASSERT_TRUE(table.goToKey(4990));
    // The current row 4990 lies outside the deleted range, so it stays current through 4000
    // deletions.
    for (qint64 key = 1; key <= 4000; ++key)
        ASSERT_OK(table.remove(key));
    EXPECT_EQ(table.count(), 1000);
    EXPECT_EQ(table.currentKey(), 4990);
    EXPECT_EQ(table.find(10), nullptr);
    ASSERT_NE(table.find(4001), nullptr);
    EXPECT_EQ(table.find(4001)->Name, QStringLiteral("4001.jpg"));
    EXPECT_TRUE(table.next());
    EXPECT_EQ(table.currentKey(), 4991);
    // cursorWalk starts again from first(), so it covers all 1000 remaining keys, 4001 to 5000.
    const std::vector<qint64> walked = cursorWalk(table);
    ASSERT_EQ(walked.size(), 1000u);
    EXPECT_EQ(walked.front(), 4001);
    EXPECT_EQ(walked.back(), 5000);

    ASSERT_TRUE(table.goToKey(4991));
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(table.currentKey(), 4991);
    EXPECT_EQ(table.count(), 1000);
    // After the reopen, numbering goes on from the highest key, 5000, and gives 5001.
    EXPECT_EQ(*table.append(placement(QStringLiteral("n.jpg"), QStringLiteral("/p"), 1)), 5001);

    for (table.first(); !table.atEnd();)
        ASSERT_OK(table.remove(*table.currentKey()));
    EXPECT_EQ(table.count(), 0);
    EXPECT_FALSE(table.currentKey().has_value());
    ASSERT_OK(table.saveAndReopen());
    EXPECT_EQ(table.count(), 0);
    // Deleting every row and reopening still keeps 5001 as the highest number given out.
    EXPECT_EQ(table.lastNumber(), 5001);
}

TEST_F(TableRowsTest, ClosedTableRefusesWork)
{
    PlacementsTable table(placementsLayout(), folder());
    EXPECT_FALSE(table.isOpen());
    // An unopened table counts no rows, refuses every change with InvalidState and has no row to
    // move to.
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.append(PlacementRow{}).status().code(), Status::Code::InvalidState);
    EXPECT_EQ(table.update(1, PlacementRow{}).code(), Status::Code::InvalidState);
    EXPECT_EQ(table.remove(1).code(), Status::Code::InvalidState);
    EXPECT_EQ(table.save().code(), Status::Code::InvalidState);
    EXPECT_FALSE(table.first());
    EXPECT_TRUE(table.atEnd());
    // Closing a table that was never opened succeeds and writes no file.
    EXPECT_OK(table.close());
    EXPECT_FALSE(QFile::exists(table.filePath()));
}

} // namespace
