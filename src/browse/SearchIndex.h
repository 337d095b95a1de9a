#pragma once
// The in-memory search index: the placement snapshot with the photo fields joined in, the
// value lists and the folder list of the "Search" tab, and the lookup lists with which the
// import and the table rules find photos and placements. Owned by the main window; used on
// the user-interface thread only (the web server gets copies, e.g. of the folder tree).

#include "CatalogueRows.h"
#include "NumberMap.h"

#include <QDate>
#include <QHash>
#include <QVarLengthArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace telvaris {

class Search;

enum class StoreMode { Append, Replace };

struct WidthHeight {
    qint32 width = 0;
    qint32 height = 0;
    auto operator<=>(const WidthHeight&) const = default;
};

// One placement with its photo's fields as they were when the placement was stored
// (valoresDeTabelas). Group and extension texts are interned by the index (see
// SearchIndex::GroupText and ExtensionText), so an entry holds no string of its own
// except the shared Name and NameOrig.
struct SnapshotEntry {
    qint32 Order = 0;
    qint32 OrderPhotos = 0;
    qint32 groupId = 0;
    qint32 extensionId = 0;
    qint32 Width = 0;                    // 0 when the photo was not cached
    qint32 Height = 0;
    std::optional<qint32> SizeInBytes;   // none when the photo was not cached
    std::optional<qint32> ColorDepth;    // none when the photo was not cached
    QDate Date;                          // null when the photo was not cached
    QTime Time;
    QString Name;
    QString NameOrig;

    qint64 pixelCount() const { return qint64(Width) * qint64(Height); }
};

// One node of the folder tree. `path` is the folder text exactly as the placements' Group
// holds it, so a selection or a link made from a node compares equal to the group.
struct FolderNode {
    QString text;
    QString path;
    std::vector<FolderNode> children;

    bool operator==(const FolderNode&) const = default;
};

// A sorted list of distinct values with the texts the list boxes show.
template <typename T>
class ValueList {
public:
    using Formatter = QString (*)(const T&);

    explicit ValueList(Formatter format) : m_format(format) {}

    qsizetype size() const { return qsizetype(m_values.size()); }
    bool isEmpty() const { return m_values.empty(); }
    const T& value(qsizetype i) const { return m_values[size_t(i)]; }
    QString text(qsizetype i) const { return m_format(value(i)); }
    const std::vector<T>& values() const { return m_values; }
    bool contains(const T& v) const { return std::binary_search(m_values.begin(), m_values.end(), v); }
    QStringList texts() const
    {
        QStringList all;
        all.reserve(size());
        for (const T& v : m_values)
            all.append(m_format(v));
        return all;
    }

    // Values may be added in any order; finish() sorts and drops repeats.
    void clear() { m_values.clear(); }
    void add(const T& v) { m_values.push_back(v); }
    void finish()
    {
        std::sort(m_values.begin(), m_values.end());
        m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    }

private:
    Formatter m_format;
    std::vector<T> m_values;
};

// Texts of the value list items: numbers right-aligned so that a fixed-pitch list box lines
// them up.
QString ExtensionItemText(const QString& upperCasedExtension);
QString PixelCountItemText(const qint64& pixels);       // right-aligned in 9
QString WidthHeightItemText(const WidthHeight& size);   // "%6d x %d"
QString ColorDepthItemText(const qint32& depth);        // right-aligned in 5
QString ByteSizeItemText(const qint32& bytes);          // right-aligned in 10

// `text` with the letters a to z upper-cased and every other character kept.
QString UpperCaseAsciiLetters(const QString& text);

// A POSIX disk path ("/home/u/Photos", root "/"): split at "/" and compared case-sensitively.
// Every other group (drive folders "c:\Photos", virtual groups "ALBUM:\x") uses backslashes
// and compares without regard to case.
bool IsPosixPath(const QString& text);

class SearchIndex {
public:
    SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // --- photo cache ----------------------------------------------------------------

    // Stores the photo's data under its number, replacing what that number had, and lists
    // its source name in PhotosByOriginalName.
    void CachePhotoRecord(const PhotoRow& photo);
    // The cached photo data (TmeuPhotosData) or null.
    const PhotoRow* PhotoDataByNumber(qint32 photoNumber) const;
    qsizetype PhotoDataCount() const { return m_photoData.size(); }

    // The photo most recently cached under `originalName`, if any.
    std::optional<qint32> PhotoNumberByOriginalName(const QString& originalName) const;
    // Every photo listed under `originalName`, the most recent last.
    QList<qint32> PhotosByOriginalName(const QString& originalName) const;
    // Removes the item (originalName, photoNumber); false when there was none. The photo
    // number is part of the item so that deleting one photo never unlists another photo
    // imported from the same source.
    bool RemovePhotoByOriginalName(const QString& originalName, qint32 photoNumber);

    // Clears the value lists and the photo cache and fills them from every photos row.
    // `forEachPhoto` calls its argument once per row in table order; it may stop early (a
    // failed walk), leaving what was built so far. Clears PhotosChanged.
    using PhotoVisitor = std::function<void(const PhotoRow&)>;
    // `expectedCount` only sizes the tables ahead.
    void BuildValueLists(const std::function<void(const PhotoVisitor&)>& forEachPhoto, qsizetype expectedCount = 0);
    template <typename Range>
    void BuildValueListsFrom(const Range& photos)
    {
        BuildValueLists([&photos](const PhotoVisitor& visit) {
            for (const PhotoRow& photo : photos)
                visit(photo);
        });
    }

    const ValueList<QString>& ExtensionList() const { return m_extensions; }
    const ValueList<qint64>& PixelCountList() const { return m_pixelCounts; }
    const ValueList<WidthHeight>& WidthHeightList() const { return m_widthHeights; }
    const ValueList<qint32>& ColorDepthList() const { return m_colorDepths; }
    const ValueList<qint32>& ByteSizeList() const { return m_byteSizes; }

    bool PhotosChanged() const { return m_photosChanged; }
    void setPhotosChanged(bool changed) { m_photosChanged = changed; }
    bool PlacementsChanged() const { return m_placementsChanged; }
    void setPlacementsChanged(bool changed) { m_placementsChanged = changed; }

    // --- placement snapshot ---------------------------------------------------------

    // Empties the snapshot, FolderList, PlacementKeys and AlbumNameList before a reload.
    // SnapshotHighestOrder stays.
    void ClearPlacementSnapshot();
    // ClearPlacementSnapshot, then every row stored in append mode. `forEachRow` may stop
    // early; what was stored stays.
    using PlacementVisitor = std::function<void(const PlacementRow&)>;
    void LoadPlacementSnapshot(const std::function<void(const PlacementVisitor&)>& forEachRow, qsizetype expectedCount = 0);
    template <typename Range>
    void LoadPlacementSnapshotFrom(const Range& rows)
    {
        LoadPlacementSnapshot([&rows](const PlacementVisitor& visit) {
            for (const PlacementRow& row : rows)
                visit(row);
        });
    }

    // Copies the row and its cached photo's fields into the entry of the row's Order.
    // Append creates that entry when there is none; Replace then does nothing. Also lists
    // the row's album, key and folder. Returns false only when Replace found no entry.
    bool StorePlacementEntry(const PlacementRow& row, StoreMode mode);
    // Copies the cached photo's fields again into every entry of that photo, so that an
    // edited date, time or size is searched at once. Returns how many entries it changed.
    qsizetype RefreshPhotoFields(qint32 photoNumber);

    // What RemovePlacement did for a deleted placement row.
    struct PlacementRemoval {
        bool entryRemoved = false;
        bool keyRemoved = false;
        bool photoHasOtherPlacements = false;
        // The row was the photo's last placement: the photo itself may go.
        bool lastPlacementOfPhoto() const { return keyRemoved && !photoHasOtherPlacements; }
    };
    // Forgets a deleted placement: its snapshot entry (found by Order) and its key.
    PlacementRemoval RemovePlacement(const PlacementRow& row);
    // Removes the entry of that placement number only; false (and the count unchanged) when
    // there is none.
    bool RemovePlacementEntry(qint32 order);

    qsizetype SnapshotCount() const { return m_liveCount; }
    // The highest Order ever stored while the program runs; a reload never lowers it.
    qint32 SnapshotHighestOrder() const { return m_highestOrder; }
    const SnapshotEntry* FindSnapshotEntry(qint32 order) const;
    // Calls `visit` for every entry in snapshot order.
    template <typename Visit>
    void forEachSnapshotEntry(Visit&& visit) const
    {
        for (const SnapshotEntry& entry : m_slots)
            if (entry.groupId >= 0)
                visit(entry);
    }
    const QString& GroupText(const SnapshotEntry& entry) const { return m_groups[size_t(entry.groupId)].text; }
    const QString& ExtensionText(const SnapshotEntry& entry) const { return m_extensionTexts[size_t(entry.extensionId)].text; }

    // Album names in case-insensitive order: the names of "ALBUM:\" groups and the whole
    // "TELVARIS:" groups. A name stays until the snapshot is reloaded.
    QStringList AlbumNameList() const;

    // --- placement keys ---------------------------------------------------------------

    // Whether a placement of that photo with that group and name is stored. Groups other
    // than POSIX paths, and the names in them, compare without regard to case.
    bool ContainsPlacementKey(qint32 photoNumber, const QString& group, const QString& name) const;
    // Removes one key; false when there was none.
    bool RemovePlacementKey(qint32 photoNumber, const QString& group, const QString& name);
    // Whether any placement key of that photo remains.
    bool HasPlacementOfPhoto(qint32 photoNumber) const;
    // Whether the photo has a placement in that group, under any name.
    bool HasPlacementInGroup(qint32 photoNumber, const QString& group) const;
    qsizetype PlacementKeyCount() const { return m_keyCount; }

    // --- folders ------------------------------------------------------------------------

    // Every folder text ending in its separator ("/home/u/Photos/", "c:\Photos\",
    // "ALBUM:\"), each once, in an order that puts every folder's descendants right after it.
    QStringList FolderList() const;
    bool FolderListContains(const QString& folderText) const;
    // Adds the folder of a group: the group followed by its separator unless it ends in one.
    void AddFolder(const QString& group);
    // Adds every ancestor of `folder`: for c:\Photos\2004, c:\Photos\ and c:\; for
    // ALBUM:\Holiday, ALBUM:\; for /home/u/Photos, /home/u/, /home/ and /.
    void AddFolderAncestors(const QString& folder);
    // Adds the ancestors of every listed folder, so that the tree has every parent.
    void CompleteFolderList();
    // The texts of the folder list box: each folder without its trailing separator; the
    // POSIX root stays "/".
    QStringList FolderListTexts() const;
    // The folder tree: one root per top-level folder ("/", "c:", "ALBUM:"), siblings
    // sorted by text. Call CompleteFolderList first.
    std::vector<FolderNode> BuildFolderTree() const;

    // The folder text of a list item: without its trailing separator, "/" kept.
    static QString FolderTextOf(const QString& folderListItem);

private:
    friend class Search;

    struct InternedText {
        QString text;
        QString upper;   // extensions: letters a to z upper-cased
    };

    // Texts compared by the path rule: exact for POSIX paths, case-folded otherwise.
    struct PathKey {
        QString text;
        bool operator==(const PathKey& other) const;
    };
    friend size_t qHash(const PathKey& key, size_t seed);

    struct PlacementKey {
        qint32 photo = 0;
        QString group;
        QString name;
        bool operator==(const PlacementKey& other) const;
    };
    friend size_t qHash(const PlacementKey& key, size_t seed);

    struct FolderOrder {
        bool operator()(const QString& a, const QString& b) const;
    };

    struct GroupInfo {
        QString text;
    };

    qint32 internGroup(const QString& group);
    qint32 internExtension(const QString& extension);
    void copyPhotoFields(SnapshotEntry& entry);
    void addPlacementKey(qint32 photo, const QString& group, const QString& name);
    void compactSlots();

    // Photo cache.
    NumberMap<PhotoRow> m_photoData;
    // Nearly every name has one photo: kept inline, without an allocation per name.
    QHash<PathKey, QVarLengthArray<qint32, 1>> m_photosByOriginalName;

    ValueList<QString> m_extensions;
    ValueList<qint64> m_pixelCounts;
    ValueList<WidthHeight> m_widthHeights;
    ValueList<qint32> m_colorDepths;
    ValueList<qint32> m_byteSizes;

    bool m_photosChanged = false;
    bool m_placementsChanged = false;

    // Snapshot: slots with removed entries marked by groupId -1 until the next compaction.
    std::vector<SnapshotEntry> m_slots;
    NumberMap<qint32> m_slotByOrder;
    qsizetype m_liveCount = 0;
    // Raised by every change other than appending a new entry.
    quint64 m_structureRevision = 0;
    qint32 m_highestOrder = 0;

    // Interned texts; reset with the snapshot (groups) or kept (extensions, id 0 is "").
    std::vector<GroupInfo> m_groups;
    QHash<QString, qint32> m_groupIds;
    std::vector<InternedText> m_extensionTexts;
    QHash<QString, qint32> m_extensionIds;

    QHash<PlacementKey, qint32> m_placementKeys;   // key -> how many placements have it
    QHash<PlacementKey, qint32> m_placementGroups; // photo and group, no name -> how many
    NumberMap<qint32> m_keysByPhoto;             // photo -> how many keys it has
    qsizetype m_keyCount = 0;

    std::set<QString, FolderOrder> m_folders;
    // Album names under their case-folded form, which orders and unifies them.
    std::map<QString, QString> m_albumNames;
};

} // namespace telvaris
