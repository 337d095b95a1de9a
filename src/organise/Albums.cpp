/*
 * Carries out the album operations on a catalogue's placements: an album's members are placements
 * in that album's group. The free functions turn the combo text into an album name and decide
 * whether it can name one; every Albums operation goes through chosenAlbum with them first.
 * Joining appends placements, removing deletes them by number, and a drop swaps two rows' values.
 * Bulk walks run under QuietCursor, which holds back the placements' after-scroll hook so the
 * views react at most once, at the end. The search's result list decides which placements each
 * bulk operation takes and where the cursor lands afterwards.
 */
#include "Albums.h"

#include "Catalogue.h"
#include "GroupNames.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace telvaris {

namespace {

constexpr int PhotosBetweenQuestions = 100;

// While a bulk operation walks or deletes rows the views stand still: the placements'
// after-scroll hook is held back and runs once at the end when the current row changed.
class QuietCursor {
public:
    // The hook is moved out, and the current key is recorded, before any row changes.
    explicit QuietCursor(Table<PlacementRow>& placements)
        : m_placements(placements), m_hook(std::move(placements.hooks().afterScroll)),
          m_before(placements.currentKey())
    {
        // A moved-from std::function is left in a valid but unspecified state, so the hook is set
        // to null explicitly; this keeps it from running on every step of the walk.
        m_placements.hooks().afterScroll = nullptr;
    }
    ~QuietCursor()
    {
        m_placements.hooks().afterScroll = m_hook;
        // The hook is put back first so it is in place when it runs. It runs only when the current
        // key differs from the recorded one; a walk that moved the cursor from 7 to 9 triggers it
        // once.
        if (m_hook && m_placements.currentKey() != m_before)
            m_hook();
    }
    QuietCursor(const QuietCursor&) = delete;
    QuietCursor& operator=(const QuietCursor&) = delete;

private:
    Table<PlacementRow>& m_placements;
    std::function<void()> m_hook;
    std::optional<qint64> m_before;
};

} // namespace

QString AlbumText(const QString& comboText)
{
    return comboText.trimmed();
}

bool IsAlbumText(const QString& albumText)
{
    if (albumText.isEmpty())
        return false;
    // A text that AlbumGroup leaves unchanged is already a group, as a service album's is.
    if (AlbumGroup(albumText) == albumText)
        return true; // a service album's group
    if (groupKindOf(albumText) != GroupKind::DiskFolder)
        return false;
    // A drive is a letter and a colon, alone or followed by a slash of either kind: "D:" and
    // "D:\x" are drives, "D:x" is not.
    const bool drive = albumText.size() >= 2 && albumText[0].isLetter() && albumText[1] == u':'
        && (albumText.size() == 2 || albumText[2] == u'\\' || albumText[2] == u'/');
    // The literal is two backslashes, the start of a network path.
    return !drive && !isPosixGroup(albumText) && !albumText.startsWith(QLatin1String("\\\\"));
}

QString ListedAlbumText(const SearchIndex& index, const QString& typedText)
{
    const QString text = AlbumText(typedText);
    // The first case-insensitive match wins. For example, "  holiday " becomes "Holiday" when the
    // list spells it so; an unlisted text is returned only trimmed.
    for (const QString& listed : index.AlbumNameList())
        if (listed.compare(text, Qt::CaseInsensitive) == 0)
            return listed;
    return text;
}

QString AlbumPlacementName(const SearchIndex& index, const QString& group, const QString& name)
{
    const QString prefix = group + u'\\';
    QString candidate = name;
    // Each candidate is built from `name`, never from the previous candidate. If "a.jpg" and
    // "a.jpg [2]" are both source names under the group, the result is "a.jpg [3]".
    for (int i = 2; index.PhotoNumberByOriginalName(prefix + candidate); ++i)
        candidate = name + QStringLiteral(" [") + QString::number(i) + u']';
    return candidate;
}

Albums::Albums(Catalogue& catalogue) : m_catalogue(catalogue) {}

// ---- Showing ----

bool Albums::CheckBoxShowAlbumClick(bool checked)
{
    // An unchanged state returns false, so the caller does not apply the search again.
    if (checked == m_lastShowAlbumState)
        return false;
    m_lastShowAlbumState = checked;
    m_catalogue.search().setShowSelectedAlbum(checked);
    return true;
}

void Albums::ApplySearch()
{
    // When the search reports false, nothing is reopened and the cursor stays.
    if (!m_catalogue.search().ApplySearch())
        return;
    m_catalogue.SaveAndReopenPlacements();
    m_catalogue.placements().first();
}

// ---- Joining ----

QString Albums::chosenAlbum(const QString& albumText, AlbumOutcome& outcome) const
{
    const QString album = ListedAlbumText(m_catalogue.index(), albumText);
    // The empty check comes first, so an empty text is NoAlbum rather than NotAnAlbum.
    outcome = album.isEmpty()         ? AlbumOutcome::NoAlbum
              : !IsAlbumText(album) ? AlbumOutcome::NotAnAlbum
                                    : AlbumOutcome::Done;
    return outcome == AlbumOutcome::Done ? album : QString();
}

bool Albums::joinPlacement(qint32 order, const QString& group)
{
    Table<PlacementRow>& placements = m_catalogue.placements();
    const PlacementRow* source = placements.find(order);
    if (!source)
        return false;
    // Only name, group and photo are taken from the source; every other field of the new row keeps
    // its default.
    PlacementRow joined;
    joined.Name = AlbumPlacementName(m_catalogue.index(), group, source->Name);
    joined.Group = group;
    joined.OrderPhotos = source->OrderPhotos;
    // Appending leaves the cursor where it is.
    return bool(placements.append(joined));
}

AlbumOutcome Albums::JoinCurrentToAlbum(const QString& albumText)
{
    AlbumOutcome outcome;
    const QString album = chosenAlbum(albumText, outcome);
    if (outcome != AlbumOutcome::Done)
        return outcome;
    const std::optional<qint64> current = m_catalogue.placements().currentKey();
    // No current placement and a refused append both report Failed.
    if (!current || !joinPlacement(qint32(*current), AlbumGroup(album)))
        return AlbumOutcome::Failed;
    return AlbumOutcome::Done;
}

Albums::RangeJoinResult Albums::JoinRange(RangeJoin where, const QString& albumText,
                                          const std::function<bool(qsizetype)>& askContinue)
{
    const std::optional<qint64> cursor = m_catalogue.placements().currentKey();
    // UntilCursor walks forward and FromCursor backward, both stopping at the cursor. With no
    // current key, 0 is passed as the stop. For example, with result [5, 8, 12] and cursor 8,
    // forward joins 5 and 8, and backward joins 12 and 8.
    return joinWalk(albumText, where == RangeJoin::UntilCursor, cursor ? cursor : std::optional<qint64>(0), askContinue);
}

Albums::RangeJoinResult Albums::JoinResult(const QString& albumText)
{
    return joinWalk(albumText, true, std::nullopt, {});
}

Albums::RangeJoinResult Albums::joinWalk(const QString& albumText, bool forward, std::optional<qint64> stopAfter,
                                         const std::function<bool(qsizetype)>& askContinue)
{
    RangeJoinResult done;
    const QString album = chosenAlbum(albumText, done.outcome);
    if (done.outcome != AlbumOutcome::Done)
        return done;
    const QString group = AlbumGroup(album);
    QuietCursor quiet(m_catalogue.placements());
    // The joined rows are newer than every searched one and never enter the result, but
    // the walk does not lean on that.
    const QList<qint32> orders = m_catalogue.search().result().orders();
    for (qsizetype step = 0; step < orders.size(); ++step) {
        const qint32 order = orders[forward ? step : orders.size() - 1 - step];
        if (!joinPlacement(order, group)) {
            done.outcome = AlbumOutcome::Failed;
            break;
        }
        ++done.joined;
        // The question comes after the 100th, 200th and so on joined placement. The placement just
        // joined stays even when the answer is No.
        if (done.joined % PhotosBetweenQuestions == 0 && askContinue && !askContinue(done.joined)) {
            done.stopped = true;
            break;
        }
        // The stop test follows the join, so the stop placement is itself joined.
        if (stopAfter && order == *stopAfter)
            break;
    }
    return done;
}

// ---- Removing ----

bool Albums::RemoveCurrentPlacement()
{
    const SearchResult& result = m_catalogue.search().result();
    Table<PlacementRow>& placements = m_catalogue.placements();
    const std::optional<qint64> current = placements.currentKey();
    if (result.isEmpty() || !current)
        return false;
    // A current placement missing from the result gives -1, which is raised to position 0.
    const qsizetype position = std::max<qsizetype>(0, result.indexOf(qint32(*current)));
    // The delete rule takes the placement out of the result and the snapshot, and the
    // photo with its stored copy when no other placement shows it.
    if (!placements.remove(*current))
        return false;
    // The placements after it move up into its position.
    if (!result.isEmpty())
        placements.goToKey(result.at(std::min(position, result.count() - 1)).order);
    return true;
}

void Albums::showAlbumForRemoval(const QString& album)
{
    Search& search = m_catalogue.search();
    // This is read before the album text is set, so it reflects what was shown before this call.
    const bool alreadyShown = search.showSelectedAlbum() && AlbumText(search.albumText()) == album;
    search.setAlbumText(album);
    search.setShowSelectedAlbum(true);
    // The remembered box state is kept in step, so a later click on the box is not taken for no
    // change.
    m_lastShowAlbumState = true;
    // With the album shown the criteria do not count: the result stays the same, and so
    // does the cursor that "From cursor" and "Until cursor" remove from.
    search.setApplyAllCriteria(false);
    if (!alreadyShown)
        ApplySearch();
}

RemovalCount Albums::CountRemoval(const QList<qint32>& orders) const
{
    RemovalCount count;
    const Table<PlacementRow>& placements = m_catalogue.placements();
    QSet<qint32> counted;
    // Placements that are not found, and repeated orders, are skipped, so each placement is
    // counted once against its photo.
    QHash<qint32, qsizetype> goingOfPhoto;
    for (const qint32 order : orders) {
        const PlacementRow* row = placements.find(order);
        if (!row || counted.contains(order))
            continue;
        counted.insert(order);
        ++count.placements;
        ++goingOfPhoto[row->OrderPhotos];
    }
    // A photo leaves the catalogue when every placement it has goes.
    QHash<qint32, qsizetype> placedOfPhoto;
    // Every placement of the table is counted, not only those of the result, because a placement
    // outside the result also keeps a photo.
    for (const auto& entry : placements.rows())
        if (goingOfPhoto.contains(entry.row.OrderPhotos))
            ++placedOfPhoto[entry.row.OrderPhotos];
    for (auto it = goingOfPhoto.cbegin(); it != goingOfPhoto.cend(); ++it)
        if (placedOfPhoto.value(it.key()) == it.value())
            ++count.photosDeleted;
    return count;
}

Albums::RemovalPlan Albums::PlanAlbumRemoval(AlbumRange mode, const QString& albumText)
{
    RemovalPlan plan;
    plan.album = chosenAlbum(albumText, plan.outcome);
    if (plan.outcome != AlbumOutcome::Done)
        return plan;
    showAlbumForRemoval(plan.album);
    const QList<qint32> result = m_catalogue.search().result().orders();
    const std::optional<qint64> key = m_catalogue.placements().currentKey();
    // A cursor that is missing, or absent from the result, counts as position 0.
    const qsizetype cursor = std::max<qsizetype>(0, key ? result.indexOf(qint32(*key)) : 0);
    switch (mode) {
    case AlbumRange::WholeAlbum:
        // Both ranges include the cursor. With result [2, 5, 7] and the cursor on 5 at position 1,
        // FromCursor takes [5, 7] and UpToCursor takes [2, 5].
        plan.orders = result;
        break;
    case AlbumRange::FromCursor:
        plan.orders = result.mid(cursor);
        break;
    case AlbumRange::UpToCursor:
        plan.orders = result.mid(0, cursor + 1);
        break;
    }
    return plan;
}

Albums::RemoveResult Albums::RemovePlacements(const QList<qint32>& orders, const std::function<bool()>& goOn)
{
    RemoveResult done;
    Table<PlacementRow>& placements = m_catalogue.placements();
    const SearchResult& result = m_catalogue.search().result();
    QuietCursor quiet(placements);
    qsizetype position = -1;
    for (const qint32 order : orders) {
        if (goOn && !goOn())
            break;
        // The position is retried until an order found in the result gives one, and it is read
        // before that order is removed.
        if (position < 0)
            position = result.indexOf(order);
        // Already-removed orders are skipped and not counted, so a stale list does no harm.
        if (!placements.find(order))
            continue; // gone already
        // The delete rule takes the placement out of the result and the snapshot, and the
        // photo with its stored copy when no other placement shows it.
        if (!placements.remove(order)) {
            done.outcome = AlbumOutcome::Failed;
            break;
        }
        ++done.removed;
    }
    // The placements after the removed ones move up into their position.
    if (!result.isEmpty() && position >= 0)
        placements.goToKey(result.at(std::min(position, result.count() - 1)).order);
    return done;
}

Albums::RemoveResult Albums::RemoveAlbumRange(AlbumRange mode, const QString& albumText)
{
    const RemovalPlan plan = PlanAlbumRemoval(mode, albumText);
    if (plan.outcome != AlbumOutcome::Done)
        return {plan.outcome, 0};
    return RemovePlacements(plan.orders);
}

Albums::RemoveResult Albums::DeleteAlbum(const QString& albumText)
{
    RemoveResult done = RemoveAlbumRange(AlbumRange::WholeAlbum, albumText);
    // Only these two outcomes leave the album unshown. After Failed the album was shown by the
    // plan, so its display is dropped as well.
    if (done.outcome == AlbumOutcome::NoAlbum || done.outcome == AlbumOutcome::NotAnAlbum)
        return done;
    StopShowingAlbum();
    return done;
}

void Albums::StopShowingAlbum()
{
    // The search is applied only when the box actually changed.
    if (CheckBoxShowAlbumClick(false))
        ApplySearch();
}

qsizetype Albums::RemoveAll(const std::function<bool()>& goOn)
{
    // The orders are copied here, before any removal changes the result.
    return RemoveAll(m_catalogue.search().result().orders(), goOn);
}

qsizetype Albums::RemoveAll(const QList<qint32>& orders, const std::function<bool()>& goOn)
{
    const qsizetype removed = RemovePlacements(orders, goOn).removed;
    // The save and search run once after all removals, whether they finished, stopped or failed.
    m_catalogue.SaveAndReopenPlacements();
    m_catalogue.BuildValueLists();
    return removed;
}

// ---- Dragging ----

Albums::DropOutcome Albums::DropPlacement(qint32 dragged, qint32 target)
{
    if (dragged == target)
        return DropOutcome::Open;
    Table<PlacementRow>& placements = m_catalogue.placements();
    const PlacementRow* draggedRow = placements.find(dragged);
    const PlacementRow* targetRow = placements.find(target);
    if (!draggedRow || !targetRow)
        return DropOutcome::Failed;
    // Copies are taken before the first update, so the second update still swaps in the target's
    // original values.
    const PlacementRow draggedBefore = *draggedRow;
    const PlacementRow targetBefore = *targetRow;
    // The row keeps its own key and every field other than the three swapped ones.
    const auto takeValues = [](PlacementRow row, const PlacementRow& from) {
        row.Name = from.Name;
        row.Group = from.Group;
        row.OrderPhotos = from.OrderPhotos;
        return row;
    };
    if (!placements.update(target, takeValues(targetBefore, draggedBefore)))
        return DropOutcome::Failed;
    if (!placements.update(dragged, takeValues(draggedBefore, targetBefore))) {
        // Half a swap would show one photo twice and lose the other from its group.
        (void)placements.update(target, targetBefore);
        return DropOutcome::Failed;
    }
    placements.goToKey(target);
    return DropOutcome::Swapped;
}

} // namespace telvaris
