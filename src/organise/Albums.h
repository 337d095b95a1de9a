#pragma once
// Albums: named selections of photos kept as placements whose group is "ALBUM:\" + the
// album's name (a service album's placements carry their whole "TELVARIS:\" group). Joining
// adds a placement of the photo, removing deletes one, a drop swaps two. The album shown
// and the search it runs are the Search's state; this class changes the placements and
// applies the search, and the window refreshes its views afterwards. Works on the
// catalogue it was given, which must outlive it; user-interface thread only.

#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

class Catalogue;
class SearchIndex;

// The album combo's text as every operation uses it: without blanks at either end.
QString AlbumText(const QString& comboText);
// The group of an album's placements: a service album's text itself (it begins with
// "TELVARIS:\"), else "ALBUM:\" + the text.
QString AlbumGroup(const QString& albumText);
// The name a photo named `name` takes when joined to `group`: `name`, or "name [2]",
// "name [3]"... while group + "\" + that name is a photo's source name, so that a joined
// photo is never taken for the service photo of that name.
QString AlbumPlacementName(const SearchIndex& index, const QString& group, const QString& name);

enum class AlbumRange { WholeAlbum, FromCursor, UpToCursor };
enum class RangeJoin { UntilCursor, FromCursor };

enum class AlbumOutcome {
    Done,
    NoAlbum, // the album text is empty
    Failed,  // a post or delete was refused; what was done before stays
};

class Albums {
public:
    explicit Albums(Catalogue& catalogue);
    Albums(const Albums&) = delete;
    Albums& operator=(const Albums&) = delete;

    // ---- Showing an album ----

    // The last state of "Show selected album" its click handler saw.
    bool lastShowAlbumState() const { return m_lastShowAlbumState; }
    // The box now shows `checked`: returns false when it did not change; otherwise the
    // search shows the album (or stops showing it) and the caller applies it.
    [[nodiscard]] bool CheckBoxShowAlbumClick(bool checked);
    // Makes the box's state seen without applying, after the search dropped the album
    // display itself (a criterion was touched).
    void setLastShowAlbumState(bool shown) { m_lastShowAlbumState = shown; }
    // Re-opens the placements with the search as it is now and goes to the first row,
    // unless the criteria are being cleared.
    void ApplySearch();

    // ---- Joining ----

    // Adds a placement of the current placement's photo to the album, named by the rule
    // of AlbumPlacementName. The cursor stays where it was.
    AlbumOutcome JoinCurrentToAlbum(const QString& albumText);

    struct RangeJoinResult {
        AlbumOutcome outcome = AlbumOutcome::Done;
        qsizetype joined = 0;
        bool stopped = false; // the question was answered No
    };
    // "Until cursor": the search result from its first placement up to and including the
    // current one; "From cursor": from its last back to the current one. After every 100
    // joined, `askContinue(joined)` says whether to go on (none: always on). The result
    // is walked as it was when the walk began, and the views are not moved meanwhile.
    RangeJoinResult JoinRange(RangeJoin where, const QString& albumText,
                              const std::function<bool(qsizetype joined)>& askContinue = {});
    // Every placement of the search result, in result order, without a question.
    RangeJoinResult JoinResult(const QString& albumText);

    // ---- Removing ----

    // Deletes the current placement (and its photo when it was the photo's last one) and
    // makes the placement that took its position current, or the new last one. False when
    // the search result is empty or the delete was refused.
    bool RemoveCurrentPlacement();

    struct RemoveResult {
        AlbumOutcome outcome = AlbumOutcome::Done;
        qsizetype removed = 0;
    };
    // Shows the album (dropping "Apply all the search criteria") and removes its
    // placements: all, those from the cursor to the end, or those from the start up to
    // and including the cursor. Only when the album was not shown already does showing it
    // move the cursor to the first placement.
    RemoveResult RemoveAlbumRange(AlbumRange mode, const QString& albumText);
    // The whole album removed, and the album display dropped.
    RemoveResult DeleteAlbum(const QString& albumText);
    // "Remove all": removes the current placement until the result is empty, a delete is
    // refused or `goOn` (run between removals, to let queued events in) says stop; then
    // saves and searches again, and rebuilds the value lists.
    qsizetype RemoveAll(const std::function<bool()>& goOn = {});

    // ---- Dragging ----

    enum class DropOutcome { Open, Swapped, Failed };
    // A panel dragged from placement `dragged` and dropped on placement `target`: on
    // itself the caller opens the photo; otherwise the two placements exchange name, group
    // and photo, keeping their numbers, and the target becomes current. A refused post
    // leaves both as they were.
    DropOutcome DropPlacement(qint32 dragged, qint32 target);

private:
    bool joinPlacement(qint32 order, const QString& group);
    // Joins the result's placements, forward or backward, up to and including `stopAfter`
    // (to the end without it).
    RangeJoinResult joinWalk(const QString& albumText, bool forward, std::optional<qint64> stopAfter,
                             const std::function<bool(qsizetype)>& askContinue);
    // Shows the album `album` and drops "Apply all"; applies the search only when the
    // album was not shown yet.
    void showAlbumForRemoval(const QString& album);

    Catalogue& m_catalogue;
    bool m_lastShowAlbumState = false;
};

} // namespace telvaris
