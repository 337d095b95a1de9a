/*
 * Keeps the search tab's in-memory index in step across three linked stores. The first is a photo
 * cache keyed by photo number, with a reverse list by source name. The second is a placement
 * snapshot of slots that copy their photo's cached fields. The third is counted placement keys
 * plus a folder set and album names taken from each stored group. Photos need to be cached before
 * placements are stored, because copyPhotoFields reads the cache at store time; an uncached photo
 * leaves empty fields until RefreshPhotoFields runs. Every path-like text follows one rule: exact
 * when it starts with "/", case-folded otherwise.
 */
#include "SearchIndex.h"

#include "CommonRoutines.h"

#include <QChar>
#include <QHashFunctions>
#include <QSet>

namespace telvaris {

namespace {

// Written into SnapshotEntry::groupId to mark a slot whose entry was deleted; forEachSnapshotEntry
// and RefreshPhotoFields skip any slot with a negative groupId.
constexpr qint32 kRemovedSlot = -1;
// Longest node text BuildFolderTree keeps for a child; root texts are never cut.
constexpr qsizetype kTreeTextLimit = 999;

// The code point at `i` (a surrogate pair read as one), advancing `i` past it.
char32_t nextCodePoint(QStringView text, qsizetype& i)
{
    // An unpaired high or low surrogate is returned as the code point itself, so malformed text
    // still advances one unit at a time.
    const char16_t unit = text[i].unicode();
    ++i;
    if (QChar::isHighSurrogate(unit) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
        return QChar::surrogateToUcs4(unit, text[i++].unicode());
    return unit;
}

// Mixes the case-folded code points one by one, so two texts that foldedEqual accepts always get
// the same hash, whatever their case.
size_t foldedHash(QStringView text, size_t seed)
{
    size_t h = seed ^ size_t(0x9e3779b97f4a7c15ull);
    for (qsizetype i = 0; i < text.size();)
        h ^= size_t(QChar::toCaseFolded(nextCodePoint(text, i))) + size_t(0x9e3779b97f4a7c15ull) + (h << 6) + (h >> 2);
    return h;
}

// Equal once every code point is case-folded: the equality that foldedHash agrees with.
bool foldedEqual(QStringView a, QStringView b)
{
    // Separate indices, because a surrogate pair in one text may face a single unit in the other.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size())
        if (QChar::toCaseFolded(nextCodePoint(a, i)) != QChar::toCaseFolded(nextCodePoint(b, j)))
            return false;
    // Both texts must be used up together: "abc" against "ab" fails here, not in the loop.
    return i == a.size() && j == b.size();
}

QChar separatorOf(const QString& text)
{
    // The separator depends only on whether the text starts with "/"; "c:\Photos" and "ALBUM:\x"
    // both get a backslash.
    return IsPosixPath(text) ? QChar(u'/') : QChar(u'\\');
}

bool isPosixRoot(const QString& text)
{
    return text.size() == 1 && text[0] == u'/';
}

// The folder part of `text` with one trailing separator removed: up to the last "/" for a
// POSIX path (the root stays "/"); otherwise up to the last backslash or drive colon.
QString parentFolderOf(const QString& text)
{
    // Examples: "/home/u/Photos" gives "/home/u"; "/home" and "/" both give "/", because the only
    // slash is at index 0.
    if (IsPosixPath(text)) {
        const qsizetype slash = text.lastIndexOf(u'/');
        return slash <= 0 ? QStringLiteral("/") : text.left(slash);
    }
    // The drive colon counts as a cut point, so "c:\Photos" gives "c:" and "c:" gives itself,
    // which stops AddFolderAncestors. A text with neither a backslash nor a colon has cut -1 and
    // gives "".
    const qsizetype cut = std::max(text.lastIndexOf(u'\\'), text.lastIndexOf(u':'));
    QString part = text.left(cut + 1);
    if (part.endsWith(u'\\'))
        part.chop(1);
    return part;
}

QString withSeparator(const QString& folder)
{
    // "/" already ends in its separator, so it is kept rather than turned into "//".
    if (isPosixRoot(folder))
        return folder;
    const QChar separator = separatorOf(folder);
    return folder.endsWith(separator) ? folder : folder + separator;
}

// What a path must begin with to lie inside `folder`.
QString childPrefix(const QString& folder)
{
    // Unlike withSeparator, this always appends the separator except to the POSIX root, so the
    // prefix of "c:" is "c:\" and that of "/home" is "/home/".
    return isPosixRoot(folder) ? folder : folder + separatorOf(folder);
}

bool treeTextLess(const FolderNode& a, const FolderNode& b)
{
    // Case-insensitive first, then an exact comparison as a tie-break, so "photos" and "Photos"
    // still get a fixed order.
    const int folded = a.text.compare(b.text, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.text < b.text;
}

std::optional<QString> albumNameOfGroup(const QString& group)
{
    // mid(7) drops the six letters of "ALBUM:" and the separator after them: "ALBUM:\Holiday"
    // gives "Holiday", while "ALBUM:\" gives "", which internGroup skips.
    if (group.startsWith(QLatin1String("ALBUM:"), Qt::CaseInsensitive))
        return group.mid(7);
    // A "TELVARIS:" group is listed whole as its own album name.
    if (group.startsWith(QLatin1String("TELVARIS:"), Qt::CaseInsensitive))
        return group;
    return std::nullopt;
}

} // namespace

QString ExtensionItemText(const QString& upperCasedExtension)
{
    // The extension list already holds upper-cased text, so the item shows it unchanged.
    return upperCasedExtension;
}

QString PixelCountItemText(const qint64& pixels)
{
    return NumberText(pixels, 9);
}

QString WidthHeightItemText(const WidthHeight& size)
{
    // Only the width is padded; the height follows " x " at its natural length.
    return NumberText(size.width, 6) + QLatin1String(" x ") + QString::number(size.height);
}

QString ColorDepthItemText(const qint32& depth)
{
    return NumberText(depth, 5);
}

QString ByteSizeItemText(const qint32& bytes)
{
    return NumberText(bytes, 10);
}

QString UpperCaseAsciiLetters(const QString& text)
{
    QString upper = text;
    // Only a to z change: accented and other letters keep their case, as the header promises.
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return upper;
}

bool IsPosixPath(const QString& text)
{
    return text.startsWith(u'/');
}

// --- private key types ---------------------------------------------------------------

bool SearchIndex::PathKey::operator==(const PathKey& other) const
{
    // A POSIX text and a non-POSIX text never match, since only one starts with "/". So exact
    // comparison in that case agrees with the hash below, which takes its branch from the key's
    // own text.
    if (IsPosixPath(text) || IsPosixPath(other.text))
        return text == other.text;
    return foldedEqual(text, other.text);
}

size_t qHash(const SearchIndex::PathKey& key, size_t seed)
{
    return IsPosixPath(key.text) ? ::qHash(key.text, seed) : foldedHash(key.text, seed);
}

bool SearchIndex::PlacementKey::operator==(const PlacementKey& other) const
{
    if (photo != other.photo)
        return false;
    // The group alone picks the rule, so a name in a POSIX group compares case-sensitively even
    // though the name itself has no "/".
    if (IsPosixPath(group) || IsPosixPath(other.group))
        return group == other.group && name == other.name;
    return foldedEqual(group, other.group) && foldedEqual(name, other.name);
}

size_t qHash(const SearchIndex::PlacementKey& key, size_t seed)
{
    size_t h = ::qHash(key.photo, seed);
    if (IsPosixPath(key.group))
        return qHashMulti(h, key.group, key.name);
    // The group hash seeds the name hash, so a key's group and name are not interchangeable in the
    // hash.
    return foldedHash(key.name, foldedHash(key.group, h));
}

bool SearchIndex::FolderOrder::operator()(const QString& a, const QString& b) const
{
    const bool posixA = IsPosixPath(a);
    const bool posixB = IsPosixPath(b);
    // All POSIX paths sort before all drive and virtual folders.
    if (posixA != posixB)
        return posixA;
    if (posixA)
        return a < b;
    // Case-insensitive ordering also makes the set treat "C:\A\" and "c:\a\" as one folder; the
    // first spelling inserted stays.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// --- construction ---------------------------------------------------------------------

SearchIndex::SearchIndex()
    : m_extensions(&ExtensionItemText),
      m_pixelCounts(&PixelCountItemText),
      m_widthHeights(&WidthHeightItemText),
      m_colorDepths(&ColorDepthItemText),
      m_byteSizes(&ByteSizeItemText)
{
    // Extension id 0 is the empty text, used by copyPhotoFields for a placement whose photo is not
    // cached.
    m_extensionTexts.push_back({});
    m_extensionIds.insert(QString(), 0);
}

// --- photo cache ----------------------------------------------------------------------

void SearchIndex::CachePhotoRecord(const PhotoRow& photo)
{
    // The photo number is the cache key; replacing a record must also move its name listing.
    if (const PhotoRow* old = m_photoData.find(photo.Ordem)) {
        // A changed source name must not leave the photo listed under the old one.
        if (!(PathKey{old->NameOriginal} == PathKey{photo.NameOriginal}))
            RemovePhotoByOriginalName(old->NameOriginal, photo.Ordem);
    }
    m_photoData[photo.Ordem] = photo;
    auto& numbers = m_photosByOriginalName[PathKey{photo.NameOriginal}];
    // Removing before appending keeps each number once and moves it to the end, which is what
    // makes the last item the most recent.
    numbers.removeAll(photo.Ordem);
    numbers.append(photo.Ordem);
}

const PhotoRow* SearchIndex::PhotoDataByNumber(qint32 photoNumber) const
{
    return m_photoData.find(photoNumber);
}

std::optional<qint32> SearchIndex::PhotoNumberByOriginalName(const QString& originalName) const
{
    auto it = m_photosByOriginalName.constFind(PathKey{originalName});
    if (it == m_photosByOriginalName.cend() || it->isEmpty())
        return std::nullopt;
    return it->last();
}

QList<qint32> SearchIndex::PhotosByOriginalName(const QString& originalName) const
{
    auto it = m_photosByOriginalName.constFind(PathKey{originalName});
    return it == m_photosByOriginalName.cend() ? QList<qint32>() : QList<qint32>(it->begin(), it->end());
}

bool SearchIndex::RemovePhotoByOriginalName(const QString& originalName, qint32 photoNumber)
{
    auto it = m_photosByOriginalName.find(PathKey{originalName});
    if (it == m_photosByOriginalName.end() || !it->removeOne(photoNumber))
        return false;
    if (it->isEmpty())
        m_photosByOriginalName.erase(it);
    return true;
}

void SearchIndex::BuildValueLists(const std::function<void(const PhotoVisitor&)>& forEachPhoto, qsizetype expectedCount)
{
    // The caches are rebuilt from scratch, so a photo removed from the table since the last build
    // drops out here.
    m_photosChanged = false;
    m_extensions.clear();
    m_pixelCounts.clear();
    m_widthHeights.clear();
    m_colorDepths.clear();
    m_byteSizes.clear();
    m_photosByOriginalName.clear();
    m_photoData.clear();
    m_photoData.reserve(expectedCount);
    m_photosByOriginalName.reserve(expectedCount);

    // Catalogues hold a handful of distinct extensions, so each is upper-cased and listed once.
    QSet<QString> seenExtensions;
    // The seen set is keyed by the raw extension, so "jpg" and "JPG" each add "JPG"; finish() then
    // keeps one.
    forEachPhoto([this, &seenExtensions](const PhotoRow& photo) {
        if (!seenExtensions.contains(photo.Extension)) {
            seenExtensions.insert(photo.Extension);
            m_extensions.add(UpperCaseAsciiLetters(photo.Extension));
        }
        // Widened before multiplying, so that two large 32-bit dimensions cannot overflow.
        m_pixelCounts.add(qint64(photo.Width) * qint64(photo.Height));
        m_widthHeights.add({photo.Width, photo.Height});
        m_colorDepths.add(photo.ColorDepth);
        m_byteSizes.add(photo.Sizeinbytes);
        CachePhotoRecord(photo);
    });

    // The lists are unsorted and may repeat until finish() runs; binary_search in contains relies
    // on it.
    m_extensions.finish();
    m_pixelCounts.finish();
    m_widthHeights.finish();
    m_colorDepths.finish();
    m_byteSizes.finish();
}

// --- placement snapshot ---------------------------------------------------------------

void SearchIndex::ClearPlacementSnapshot()
{
    // m_highestOrder and the interned extensions are kept; only group-derived data is reset.
    ++m_structureRevision;
    m_slots.clear();
    m_slotByOrder.clear();
    m_liveCount = 0;
    m_groups.clear();
    m_groupIds.clear();
    m_placementKeys.clear();
    m_placementGroups.clear();
    m_keysByPhoto.clear();
    m_keyCount = 0;
    m_folders.clear();
    m_albumNames.clear();
}

void SearchIndex::LoadPlacementSnapshot(const std::function<void(const PlacementVisitor&)>& forEachRow,
                                        qsizetype expectedCount)
{
    ClearPlacementSnapshot();
    m_slots.reserve(size_t(expectedCount));
    m_slotByOrder.reserve(expectedCount);
    m_placementKeys.reserve(expectedCount);
    m_placementGroups.reserve(expectedCount);
    m_keysByPhoto.reserve(expectedCount);
    // Append mode: a repeated Order in the rows overwrites its earlier entry and key, not a second
    // slot.
    forEachRow([this](const PlacementRow& row) { StorePlacementEntry(row, StoreMode::Append); });
}

qint32 SearchIndex::internGroup(const QString& group)
{
    // Interned by exact text, so "C:\a" and "c:\a" get separate ids even though their folders and
    // keys compare equal.
    auto it = m_groupIds.constFind(group);
    if (it != m_groupIds.cend())
        return *it;
    const auto id = qint32(m_groups.size());
    m_groups.push_back({group});
    m_groupIds.insert(group, id);
    // Folders and album names depend on the group alone and are cleared with the groups,
    // so listing them once per group is the same as listing them on every store.
    AddFolder(group);
    // try_emplace keeps the first spelling met for each case-folded name.
    if (std::optional<QString> album = albumNameOfGroup(group); album && !album->isEmpty())
        m_albumNames.try_emplace(album->toCaseFolded(), *album);
    return id;
}

qint32 SearchIndex::internExtension(const QString& extension)
{
    auto it = m_extensionIds.constFind(extension);
    if (it != m_extensionIds.cend())
        return *it;
    const auto id = qint32(m_extensionTexts.size());
    // The upper-case form is made once per distinct extension, so entries share it.
    m_extensionTexts.push_back({extension, UpperCaseAsciiLetters(extension)});
    m_extensionIds.insert(extension, id);
    return id;
}

bool SearchIndex::StorePlacementEntry(const PlacementRow& row, StoreMode mode)
{
    qint32 slot = 0;
    if (const qint32* found = m_slotByOrder.find(row.Order)) {
        slot = *found;
        // Overwriting changes an entry that a search may already have tested, so the revision
        // rises; a plain append does not raise it.
        ++m_structureRevision;
        // The entry is overwritten, so the key of its old values goes: PlacementKeys then
        // holds exactly one key per placement, and a renamed or deleted placement never
        // leaves a key behind that would keep its photo alive or block a re-import.
        const SnapshotEntry& old = m_slots[size_t(slot)];
        RemovePlacementKey(old.OrderPhotos, m_groups[size_t(old.groupId)].text, old.Name);
    } else if (mode == StoreMode::Replace) {
        return false;
    } else {
        // Grows at least to 5000 slots, then by doubling, so a load without expectedCount does not
        // reallocate many small times.
        if (m_slots.size() == m_slots.capacity())
            m_slots.reserve(std::max<size_t>(m_slots.size() * 2, 5000));
        slot = qint32(m_slots.size());
        m_slots.emplace_back();
        // Maps the Order to its slot so later stores, lookups and removals find it without a scan.
        m_slotByOrder[row.Order] = slot;
        ++m_liveCount;
    }

    SnapshotEntry& entry = m_slots[size_t(slot)];
    entry.Order = row.Order;
    entry.OrderPhotos = row.OrderPhotos;
    entry.Name = row.Name;
    // Interning also lists the group's folder and album name, once for each distinct group text.
    entry.groupId = internGroup(row.Group);
    copyPhotoFields(entry);

    m_highestOrder = std::max(m_highestOrder, row.Order);
    // Added only after the old key was removed, so an overwrite keeps the key count at one per
    // placement.
    addPlacementKey(row.OrderPhotos, m_groups[size_t(entry.groupId)].text, row.Name);
    return true;
}

void SearchIndex::copyPhotoFields(SnapshotEntry& entry)
{
    // An uncached photo clears every field, so an overwrite never leaves the values of the
    // previous photo behind.
    if (const PhotoRow* photo = PhotoDataByNumber(entry.OrderPhotos)) {
        entry.extensionId = internExtension(photo->Extension);
        entry.Time = photo->Time;
        entry.Date = photo->Date;
        entry.NameOrig = photo->NameOriginal;
        entry.SizeInBytes = photo->Sizeinbytes;
        entry.Width = photo->Width;
        entry.Height = photo->Height;
        entry.ColorDepth = photo->ColorDepth;
    } else {
        entry.extensionId = 0;
        entry.Time = QTime();
        entry.Date = QDate();
        entry.NameOrig.clear();
        entry.SizeInBytes.reset();
        entry.Width = 0;
        entry.Height = 0;
        entry.ColorDepth.reset();
    }
}

qsizetype SearchIndex::RefreshPhotoFields(qint32 photoNumber)
{
    // Keys and entries are added together in StorePlacementEntry, so a photo with no key has no
    // entry, and the scan over every slot is skipped.
    if (!HasPlacementOfPhoto(photoNumber))
        return 0;
    qsizetype changed = 0;
    for (SnapshotEntry& entry : m_slots) {
        if (entry.OrderPhotos != photoNumber || entry.groupId < 0)
            continue;
        copyPhotoFields(entry);
        ++changed;
    }
    // A search with the same criteria must test these entries again, not only new ones.
    if (changed > 0)
        ++m_structureRevision;
    return changed;
}

bool SearchIndex::RemovePlacementEntry(qint32 order)
{
    const qint32* found = m_slotByOrder.find(order);
    if (!found)
        return false;
    const auto slot = size_t(*found);
    m_slotByOrder.erase(order);
    ++m_structureRevision;
    --m_liveCount;
    // The last slot is simply popped; any other slot becomes a tombstone so that the later slots
    // keep their indices in m_slotByOrder.
    if (slot + 1 == m_slots.size()) {
        m_slots.pop_back();
    } else {
        SnapshotEntry& entry = m_slots[slot];
        // Reset first so the removed entry no longer holds its name strings.
        entry = SnapshotEntry{};
        entry.groupId = kRemovedSlot;
    }
    // Removed slots are skipped until they outnumber the live ones; compacting then keeps
    // a deletion cheap on average, even when every placement is deleted in turn.
    const auto removed = qsizetype(m_slots.size()) - m_liveCount;
    // Example: 3000 live slots and 3100 removed ones compacts; 3000 live and 1000 removed does
    // not, whatever the ratio.
    if (removed > 1024 && removed > m_liveCount)
        compactSlots();
    return true;
}

void SearchIndex::compactSlots()
{
    // erase_if keeps the order of the surviving slots, so snapshot order survives compaction; only
    // the indices need rebuilding.
    std::erase_if(m_slots, [](const SnapshotEntry& entry) { return entry.groupId == kRemovedSlot; });
    m_slotByOrder.clear();
    m_slotByOrder.reserve(qsizetype(m_slots.size()));
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slotByOrder[m_slots[i].Order] = qint32(i);
}

SearchIndex::PlacementRemoval SearchIndex::RemovePlacement(const PlacementRow& row)
{
    PlacementRemoval removal;
    // With no entry for the Order, the row's own values are the only ones a key can be found by.
    qint32 photo = row.OrderPhotos;
    if (const SnapshotEntry* entry = FindSnapshotEntry(row.Order)) {
        // The key was made from the entry's values; they are the row's unless the row
        // changed without being stored again.
        photo = entry->OrderPhotos;
        removal.keyRemoved = RemovePlacementKey(photo, m_groups[size_t(entry->groupId)].text, entry->Name);
        removal.entryRemoved = RemovePlacementEntry(row.Order);
    } else {
        removal.keyRemoved = RemovePlacementKey(photo, row.Group, row.Name);
    }
    // Asked after the key is gone, so it reports other placements only.
    removal.photoHasOtherPlacements = HasPlacementOfPhoto(photo);
    return removal;
}

const SnapshotEntry* SearchIndex::FindSnapshotEntry(qint32 order) const
{
    const qint32* found = m_slotByOrder.find(order);
    return found ? &m_slots[size_t(*found)] : nullptr;
}

QStringList SearchIndex::AlbumNameList() const
{
    QStringList names;
    names.reserve(qsizetype(m_albumNames.size()));
    // The map's case-folded keys give the case-insensitive order; the values keep the first
    // spelling.
    for (const auto& [folded, name] : m_albumNames)
        names.append(name);
    return names;
}

// --- placement keys -------------------------------------------------------------------

void SearchIndex::addPlacementKey(qint32 photo, const QString& group, const QString& name)
{
    // Counts, not flags: two placements whose keys compare equal, say names differing only in case
    // in a drive folder, both count, and one removal leaves the other.
    ++m_placementKeys[PlacementKey{photo, group, name}];
    // The empty name turns the key into a photo-and-group key that HasPlacementInGroup looks up.
    ++m_placementGroups[PlacementKey{photo, group, {}}];
    ++m_keysByPhoto[photo];
    ++m_keyCount;
}

bool SearchIndex::ContainsPlacementKey(qint32 photoNumber, const QString& group, const QString& name) const
{
    return m_placementKeys.contains(PlacementKey{photoNumber, group, name});
}

bool SearchIndex::RemovePlacementKey(qint32 photoNumber, const QString& group, const QString& name)
{
    auto it = m_placementKeys.find(PlacementKey{photoNumber, group, name});
    if (it == m_placementKeys.end())
        return false;
    // The three counters drop together, mirroring addPlacementKey; each entry is erased when it
    // reaches zero so that contains() means "at least one".
    if (--*it == 0)
        m_placementKeys.erase(it);
    if (auto inGroup = m_placementGroups.find(PlacementKey{photoNumber, group, {}});
        inGroup != m_placementGroups.end() && --*inGroup == 0)
        m_placementGroups.erase(inGroup);
    if (qint32* byPhoto = m_keysByPhoto.find(photoNumber); byPhoto && --*byPhoto == 0)
        m_keysByPhoto.erase(photoNumber);
    --m_keyCount;
    return true;
}

bool SearchIndex::HasPlacementInGroup(qint32 photoNumber, const QString& group) const
{
    return m_placementGroups.contains(PlacementKey{photoNumber, group, {}});
}

bool SearchIndex::HasPlacementOfPhoto(qint32 photoNumber) const
{
    return m_keysByPhoto.contains(photoNumber);
}

// --- folders --------------------------------------------------------------------------

QStringList SearchIndex::FolderList() const
{
    return QStringList(m_folders.begin(), m_folders.end());
}

bool SearchIndex::FolderListContains(const QString& folderText) const
{
    return m_folders.contains(folderText);
}

void SearchIndex::AddFolder(const QString& group)
{
    // Only the group's own folder: ancestors are added by CompleteFolderList.
    m_folders.insert(withSeparator(group));
}

void SearchIndex::AddFolderAncestors(const QString& folder)
{
    QString text = folder;
    for (;;) {
        QString parent = parentFolderOf(text);
        // Stops when parentFolderOf returns nothing or cannot climb further, as for "c:", "ALBUM:"
        // or a text without a separator.
        if (parent.isEmpty() || parent == text)
            return;
        m_folders.insert(withSeparator(parent));
        text = std::move(parent);
    }
}

void SearchIndex::CompleteFolderList()
{
    // Works on a copy, so the loop visits only the folders listed before it starts.
    const QStringList folders = FolderList();
    for (const QString& folder : folders) {
        QString collapsed = folder;
        // Doubled separators are collapsed only for the climb, so "c:\\Photos\" still yields
        // "c:\"; the listed folder keeps its text.
        if (IsPosixPath(collapsed))
            collapsed.replace(QLatin1String("//"), QLatin1String("/"));
        else
            collapsed.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        AddFolderAncestors(collapsed);
    }
}

QString SearchIndex::FolderTextOf(const QString& folderListItem)
{
    // A text without its trailing separator is returned unchanged.
    if (isPosixRoot(folderListItem) || !folderListItem.endsWith(separatorOf(folderListItem)))
        return folderListItem;
    return folderListItem.chopped(1);
}

QStringList SearchIndex::FolderListTexts() const
{
    QStringList texts;
    texts.reserve(qsizetype(m_folders.size()));
    for (const QString& folder : m_folders)
        texts.append(FolderTextOf(folder));
    return texts;
}

std::vector<FolderNode> SearchIndex::BuildFolderTree() const
{
    // The folder list keeps each folder's descendants right after it, so one pass that
    // remembers the open branch places every folder under its parent. Iterative, so that
    // a pathologically deep group cannot exhaust the stack.
    std::vector<FolderNode> roots;
    struct Open {
        FolderNode* node;
        QString prefix;
    };
    std::vector<Open> branch;
    for (const QString& item : m_folders) {
        const QString path = FolderTextOf(item);
        // Pops every open folder that is not an ancestor of this path. Example: after
        // "/home/u/Photos", the path "/var" pops back to the root "/", whose prefix "/" still
        // matches.
        while (!branch.empty() && !path.startsWith(branch.back().prefix))
            branch.pop_back();
        FolderNode node;
        node.path = path;
        // With an empty branch this path is a new root: "c:\" becomes the root "c:" with prefix
        // "c:\".
        if (branch.empty()) {
            node.text = path;
            roots.push_back(std::move(node));
            // Pointers stay valid: roots is extended only once the branch is empty, so no stored
            // pointer points into the vector that reallocates.
            branch.push_back({&roots.back(), childPrefix(path)});
            // Earlier roots are complete; only the newest one is ever extended.
        } else {
            FolderNode* parent = branch.back().node;
            // Without CompleteFolderList a missing parent shows up in the text: under "c:" with no
            // "c:\Photos\" listed, "c:\Photos\2004" is shown as "Photos\2004".
            node.text = path.mid(branch.back().prefix.size()).left(kTreeTextLimit);
            parent->children.push_back(std::move(node));
            // Pushing a child can reallocate only this parent's children; the earlier siblings
            // that held pointers were already popped from the branch.
            branch.push_back({&parent->children.back(), childPrefix(path)});
        }
    }

    std::vector<std::vector<FolderNode>*> pending{&roots};
    while (!pending.empty()) {
        std::vector<FolderNode>* siblings = pending.back();
        pending.pop_back();
        // Each level's child vectors are pushed only after that level is sorted, so sorting never
        // moves a vector whose address is waiting in the stack.
        std::stable_sort(siblings->begin(), siblings->end(), treeTextLess);
        for (FolderNode& node : *siblings)
            pending.push_back(&node.children);
    }
    return roots;
}

} // namespace telvaris
