#include "Albums.h"

#include "Catalogue.h"

#include <algorithm>
#include <optional>

namespace telvaris {

namespace {

constexpr int PhotosBetweenQuestions = 100;

// While a bulk operation walks or deletes rows the views stand still: the placements'
// after-scroll hook is held back and runs once at the end when the current row changed.
class QuietCursor {
public:
    explicit QuietCursor(Table<PlacementRow>& placements)
        : m_placements(placements), m_hook(std::move(placements.hooks().afterScroll)),
          m_before(placements.currentKey())
    {
        m_placements.hooks().afterScroll = nullptr;
    }
    ~QuietCursor()
    {
        m_placements.hooks().afterScroll = m_hook;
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

QString AlbumGroup(const QString& albumText)
{
    if (albumText.left(10).toUpper() == QLatin1String("TELVARIS:\\"))
        return albumText;
    return QStringLiteral("ALBUM:\\") + albumText;
}

QString AlbumPlacementName(const SearchIndex& index, const QString& group, const QString& name)
{
    const QString prefix = group + u'\\';
    QString candidate = name;
    for (int i = 2; index.PhotoNumberByOriginalName(prefix + candidate); ++i)
        candidate = name + QStringLiteral(" [") + QString::number(i) + u']';
    return candidate;
}

Albums::Albums(Catalogue& catalogue) : m_catalogue(catalogue) {}

// ---- Showing ----

bool Albums::CheckBoxShowAlbumClick(bool checked)
{
    if (checked == m_lastShowAlbumState)
        return false;
    m_lastShowAlbumState = checked;
    m_catalogue.search().setShowSelectedAlbum(checked);
    return true;
}

void Albums::ApplySearch()
{
    if (!m_catalogue.search().ApplySearch())
        return;
    m_catalogue.SaveAndReopenPlacements();
    m_catalogue.placements().first();
}

// ---- Joining ----

bool Albums::joinPlacement(qint32 order, const QString& group)
{
    Table<PlacementRow>& placements = m_catalogue.placements();
    const PlacementRow* source = placements.find(order);
    if (!source)
        return false;
    PlacementRow joined;
    joined.Name = AlbumPlacementName(m_catalogue.index(), group, source->Name);
    joined.Group = group;
    joined.OrderPhotos = source->OrderPhotos;
    // Appending leaves the cursor where it is.
    return bool(placements.append(joined));
}

AlbumOutcome Albums::JoinCurrentToAlbum(const QString& albumText)
{
    const QString album = AlbumText(albumText);
    if (album.isEmpty())
        return AlbumOutcome::NoAlbum;
    const std::optional<qint64> current = m_catalogue.placements().currentKey();
    if (!current || !joinPlacement(qint32(*current), AlbumGroup(album)))
        return AlbumOutcome::Failed;
    return AlbumOutcome::Done;
}

Albums::RangeJoinResult Albums::JoinRange(RangeJoin where, const QString& albumText,
                                          const std::function<bool(qsizetype)>& askContinue)
{
    const std::optional<qint64> cursor = m_catalogue.placements().currentKey();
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
    const QString album = AlbumText(albumText);
    if (album.isEmpty()) {
        done.outcome = AlbumOutcome::NoAlbum;
        return done;
    }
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
        if (done.joined % PhotosBetweenQuestions == 0 && askContinue && !askContinue(done.joined)) {
            done.stopped = true;
            break;
        }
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
    const bool alreadyShown = search.showSelectedAlbum() && AlbumText(search.albumText()) == album;
    search.setAlbumText(album);
    search.setShowSelectedAlbum(true);
    m_lastShowAlbumState = true;
    // With the album shown the criteria do not count: the result stays the same, and so
    // does the cursor that "From cursor" and "Until cursor" remove from.
    search.setApplyAllCriteria(false);
    if (!alreadyShown)
        ApplySearch();
}

Albums::RemoveResult Albums::RemoveAlbumRange(AlbumRange mode, const QString& albumText)
{
    RemoveResult done;
    const QString album = AlbumText(albumText);
    if (album.isEmpty()) {
        done.outcome = AlbumOutcome::NoAlbum;
        return done;
    }
    showAlbumForRemoval(album);
    Table<PlacementRow>& placements = m_catalogue.placements();
    const SearchResult& result = m_catalogue.search().result();
    QuietCursor quiet(placements);
    const auto position = [&] {
        const std::optional<qint64> key = placements.currentKey();
        return key ? result.indexOf(qint32(*key)) : qsizetype(-1);
    };
    switch (mode) {
    case AlbumRange::WholeAlbum:
        while (!result.isEmpty() && RemoveCurrentPlacement())
            ++done.removed;
        break;
    case AlbumRange::FromCursor: {
        const qsizetype from = std::max<qsizetype>(0, position());
        while (RemoveCurrentPlacement()) {
            ++done.removed;
            if (position() < from)
                break;
        }
        break;
    }
    case AlbumRange::UpToCursor: {
        const std::optional<qint64> cursor = placements.currentKey();
        while (!result.isEmpty()) {
            const qint32 first = result.at(0).order;
            placements.goToKey(first);
            if (!RemoveCurrentPlacement())
                break;
            ++done.removed;
            if (cursor && first == *cursor)
                break;
        }
        break;
    }
    }
    return done;
}

Albums::RemoveResult Albums::DeleteAlbum(const QString& albumText)
{
    RemoveResult done = RemoveAlbumRange(AlbumRange::WholeAlbum, albumText);
    if (done.outcome == AlbumOutcome::NoAlbum)
        return done;
    if (CheckBoxShowAlbumClick(false))
        ApplySearch();
    return done;
}

qsizetype Albums::RemoveAll(const std::function<bool()>& goOn)
{
    qsizetype removed = 0;
    {
        QuietCursor quiet(m_catalogue.placements());
        while (true) {
            if (goOn && !goOn())
                break;
            if (!RemoveCurrentPlacement())
                break;
            ++removed;
        }
    }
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
    const PlacementRow draggedBefore = *draggedRow;
    const PlacementRow targetBefore = *targetRow;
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
