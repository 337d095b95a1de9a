#pragma once
// Albums: named selections of photos kept as placements whose group is "ALBUM:\" + the
// album's name (a service album's placements carry their whole "TELVARIS:\" group). Joining
// adds a placement of the photo, removing deletes one, a drop swaps two. The album shown
// and the search it runs are the Search's state; this class changes the placements and
// applies the search, and the window refreshes its views afterwards. Works on the
// catalogue it was given, which must outlive it; user-interface thread only.

#include "Search.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

class Catalogue;
class SearchIndex;

// The album combo's text as every operation uses it: without blanks at either end.
QString AlbumText(const QString& comboText);
// Whether a trimmed album text can name an album: a service album's group, or a name that
// does not read as a group of another kind (a folder's path, a drive, an e-mail or an
// album group written out), which no album list could tell from that group.
bool IsAlbumText(const QString& albumText);
// The album a typed text names, for the window and the command line alike: trimmed, and
// spelled as the album list spells it when the list has it in other letter case.
QString ListedAlbumText(const SearchIndex& index, const QString& typedText);
// The name a photo named `name` takes when joined to `group`: `name`, or "name [2]",
// "name [3]"... while group + "\" + that name is a photo's source name, so that a joined
// photo is never taken for the service photo of that name.
QString AlbumPlacementName(const SearchIndex& index, const QString& group, const QString& name);

enum class AlbumRange { WholeAlbum, FromCursor, UpToCursor };
enum class RangeJoin { UntilCursor, FromCursor };

enum class AlbumOutcome {
    Done,
    NoAlbum,    // the album text is empty
    NotAnAlbum, // the text names no album (IsAlbumText); nothing was touched
    Failed,     // a post or delete was refused; what was done before stays
};

// What removing a set of placements takes away: the placements, and the photos that have
// no placement outside the set, which leave the catalogue with their pictures.
struct RemovalCount {
    qsizetype placements = 0;
    qsizetype photosDeleted = 0;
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

    // What removing the placements `orders` would take away.
    RemovalCount CountRemoval(const QList<qint32>& orders) const;

    // Deletes the current placement (and its photo when it was the photo's last one) and
    // makes the placement that took its position current, or the new last one. False when
    // the search result is empty or the delete was refused.
    bool RemoveCurrentPlacement();

    struct RemoveResult {
        AlbumOutcome outcome = AlbumOutcome::Done;
        qsizetype removed = 0;
    };
    struct RemovalPlan {
        AlbumOutcome outcome = AlbumOutcome::Done;
        QString album;        // as the album list spells it
        QList<qint32> orders; // the placements to remove, in result order
    };
    // Shows the album (dropping "Apply all the search criteria") and lists the placements
    // a removal takes: all, those from the cursor to the end, or those from the start up
    // to and including the cursor. Only when the album was not shown already does showing
    // it move the cursor to the first placement. Nothing is shown for a text that names
    // no album.
    RemovalPlan PlanAlbumRemoval(AlbumRange mode, const QString& albumText);
    // Removes the placements `orders`, each by its number, so that a result that changes
    // meanwhile changes nothing of what goes; stops when a delete is refused or `goOn`
    // (run before each removal) says stop. The cursor then stands where the first of them
    // stood, or on the new last placement.
    RemoveResult RemovePlacements(const QList<qint32>& orders, const std::function<bool()>& goOn = {});
    // PlanAlbumRemoval, then RemovePlacements of the plan.
    RemoveResult RemoveAlbumRange(AlbumRange mode, const QString& albumText);
    // The whole album removed, and the album display dropped.
    RemoveResult DeleteAlbum(const QString& albumText);
    // Drops the album display after the album was deleted.
    void StopShowingAlbum();
    // "Remove all": removes the placements of the result as it is now (or `orders`, taken
    // when the user was asked) until a delete is refused or `goOn` says stop; then saves
    // and searches again, and rebuilds the value lists.
    qsizetype RemoveAll(const std::function<bool()>& goOn = {});
    qsizetype RemoveAll(const QList<qint32>& orders, const std::function<bool()>& goOn = {});

    // ---- Dragging ----

    enum class DropOutcome { Open, Swapped, Failed };
    // A panel dragged from placement `dragged` and dropped on placement `target`: on
    // itself the caller opens the photo; otherwise the two placements exchange name, group
    // and photo, keeping their numbers, and the target becomes current. A refused post
    // leaves both as they were.
    DropOutcome DropPlacement(qint32 dragged, qint32 target);

private:
    // The album `albumText` names, spelled as the list spells it; empty with the reason
    // in `outcome` when it names none.
    QString chosenAlbum(const QString& albumText, AlbumOutcome& outcome) const;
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
