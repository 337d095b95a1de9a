#pragma once
// The search criteria of the "Search" tab as state, the search over the index and the row
// filter of the placements. The controls set the state and ask whether to apply; applying
// (re-opening the placements) is theirs. Owned by the main window beside the SearchIndex it
// reads; user-interface thread only.

#include "SearchIndex.h"
#include "SearchResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace telvaris {

// RadioGroupSearchDates, by index.
enum class DateMode { None = 0, ThisDate = 1, UntilThisDate = 2, FromThisDate = 3, BetweenDates = 4 };

// "When multiple selection show": photos with all of the selected items, or with one of them.
enum class MultipleSelectionMode { AllTogether = 0, AtLeastOne = 1 };

// The group of an album's placements: a service album's text itself (it begins with
// "TELVARIS:\"), else "ALBUM:\" + the text. The album display, the joins and the removals
// all go by it, so that no album text ever reaches another kind of group.
QString AlbumGroup(const QString& albumText);

// Photo number -> how many of the selected items the photo has (presence only, as 1, when
// one of them is enough).
using PhotoCounts = QHash<qint32, qint32>;

// Counts the selected register entries linked to each photo, from the link rows. A photo
// linked twice to the same entry counts that entry once.
class LinkCounter {
public:
    LinkCounter(const QList<qint64>& selectedEntries, MultipleSelectionMode mode);
    void add(const PhotoPersonRow& link);
    const PhotoCounts& counts() const { return m_counts; }
    // How many distinct entries were selected.
    qsizetype selectedCount() const { return m_selected.size(); }

private:
    QSet<qint64> m_selected;
    MultipleSelectionMode m_mode;
    QSet<std::pair<qint32, qint64>> m_seen;
    PhotoCounts m_counts;
};

// Counts the selected recipients each photo was sent to, from the e-mail log. Addresses
// compare without regard to case; each (photo, address) pair counts once.
class EmailedCounter {
public:
    EmailedCounter(const QStringList& selectedAddresses, MultipleSelectionMode mode);
    void add(const PhotoSentRow& sent);
    const PhotoCounts& counts() const { return m_counts; }
    // How many distinct addresses were selected.
    qsizetype selectedCount() const { return m_selected.size(); }

private:
    QSet<QString> m_selected;           // case-folded
    MultipleSelectionMode m_mode;
    QSet<std::pair<qint32, QString>> m_seen;
    PhotoCounts m_counts;
};

class Search {
public:
    // `index` must outlive the search.
    explicit Search(const SearchIndex& index);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // --- criteria -------------------------------------------------------------------

    // Placements whose name contains this text, ignoring the case of a to z only.
    const QString& nameText() const { return m_nameText; }
    void setNameText(const QString& text) { m_nameText = text; }

    // Groups to show, compared exactly. A drive text such as "c:" (how the list and the
    // tree show a drive root) also selects the group "c:\" of the photos in that root.
    const QStringList& selectedFolders() const { return m_selectedFolders; }
    void setSelectedFolders(const QStringList& folders) { m_selectedFolders = folders; }

    // Upper-cased extensions, as ExtensionList holds them.
    const QStringList& selectedExtensions() const { return m_selectedExtensions; }
    void setSelectedExtensions(const QStringList& extensions) { m_selectedExtensions = extensions; }
    const QList<qint64>& selectedPixelCounts() const { return m_selectedPixelCounts; }
    void setSelectedPixelCounts(const QList<qint64>& counts) { m_selectedPixelCounts = counts; }
    const QList<WidthHeight>& selectedWidthHeights() const { return m_selectedWidthHeights; }
    void setSelectedWidthHeights(const QList<WidthHeight>& sizes) { m_selectedWidthHeights = sizes; }
    const QList<qint32>& selectedColorDepths() const { return m_selectedColorDepths; }
    void setSelectedColorDepths(const QList<qint32>& depths) { m_selectedColorDepths = depths; }
    const QList<qint32>& selectedByteSizes() const { return m_selectedByteSizes; }
    void setSelectedByteSizes(const QList<qint32>& sizes) { m_selectedByteSizes = sizes; }

    // Dates compare as whole days.
    DateMode dateMode() const { return m_dateMode; }
    void setDateMode(DateMode mode) { m_dateMode = mode; }
    QDate firstDate() const { return m_firstDate; }
    void setFirstDate(QDate date) { m_firstDate = date; }
    QDate secondDate() const { return m_secondDate; }
    void setSecondDate(QDate date) { m_secondDate = date; }

    // Links: rebuilt from the link rows whenever the selection or the mode changes.
    template <typename Rows>
    void BuildLinkCounts(const Rows& linkRows, const QList<qint64>& selectedEntries, MultipleSelectionMode mode)
    {
        LinkCounter counter(selectedEntries, mode);
        for (const PhotoPersonRow& link : linkRows)
            counter.add(link);
        setLinkCriterion(int(counter.selectedCount()), mode, counter.counts());
    }
    void setLinkCriterion(int selectedCount, MultipleSelectionMode mode, PhotoCounts counts);
    // "Unselect all" keeps the counts: with nothing selected they are ignored.
    void setLinkSelectionCount(int selectedCount) { m_linkSelectionCount = selectedCount; }
    int linkSelectionCount() const { return m_linkSelectionCount; }
    MultipleSelectionMode linkMode() const { return m_linkMode; }
    const PhotoCounts& LinkCounts() const { return m_linkCounts; }

    // E-mailed: rebuilt from the e-mail log whenever the selection or the mode changes.
    template <typename Rows>
    void BuildEmailedCounts(const Rows& sentRows, const QStringList& selectedAddresses, MultipleSelectionMode mode)
    {
        EmailedCounter counter(selectedAddresses, mode);
        for (const PhotoSentRow& sent : sentRows)
            counter.add(sent);
        setEmailedCriterion(int(counter.selectedCount()), mode, counter.counts());
    }
    void setEmailedCriterion(int selectedCount, MultipleSelectionMode mode, PhotoCounts counts);
    void setEmailedSelectionCount(int selectedCount) { m_emailedSelectionCount = selectedCount; }
    int emailedSelectionCount() const { return m_emailedSelectionCount; }
    MultipleSelectionMode emailedMode() const { return m_emailedMode; }
    const PhotoCounts& EmailedCounts() const { return m_emailedCounts; }

    // "Apply all the search criteria": without it (and without the album) everything passes.
    bool applyAllCriteria() const { return m_applyAllCriteria; }
    // Sets the box's state as already seen by its click handler; applies nothing.
    void setApplyAllCriteria(bool apply) { m_applyAllCriteria = m_lastApplyAllState = apply; }
    // "Show selected album": the album test becomes the only test. The album text is the
    // album combo's; it is trimmed before use.
    bool showSelectedAlbum() const { return m_showSelectedAlbum; }
    void setShowSelectedAlbum(bool show) { m_showSelectedAlbum = show; }
    const QString& albumText() const { return m_albumText; }
    void setAlbumText(const QString& text) { m_albumText = text; }

    // While starting up, RunSearch does nothing.
    bool startingUp() const { return m_startingUp; }
    void setStartingUp(bool startingUp) { m_startingUp = startingUp; }

    // --- applying ---------------------------------------------------------------------

    // Whether the caller should apply the search now (re-open the placements, which runs
    // RunSearch, and go to the first row): not while the criteria are being cleared.
    [[nodiscard]] bool ApplySearch() const { return m_clearingCriteria == 0; }
    // A criterion changed: drops the album display and turns "Apply all the search
    // criteria" on. Returns whether to apply.
    [[nodiscard]] bool SearchCriteriaChanged();
    // The "Apply all the search criteria" box now shows `checked`. Returns whether to
    // apply; nothing happens when the state did not change.
    [[nodiscard]] bool CheckBoxSearchesClick(bool checked);
    // Clears every criterion and turns "Apply all the search criteria" off. `clearControls`
    // runs first, while ApplySearch answers false, so the controls can clear their
    // selections through their usual handlers. Returns whether to apply (once, at the end).
    [[nodiscard]] bool ClearAllSearchCriteria(const std::function<void()>& clearControls = {});
    int clearingCriteria() const { return m_clearingCriteria; }

    // --- searching --------------------------------------------------------------------

    // Fills the result with every snapshot entry that passes. Returns false, leaving the
    // result as it was, while starting up or when a search is already running.
    bool RunSearch();
    bool searchRunning() const { return m_searchRunning; }
    const SearchResult& result() const { return m_result; }
    // After a search that tested only new entries: the lowest placement number whose
    // membership may have changed (past every number when none did). None after a search
    // that tested everything.
    std::optional<qint32> changedFromOrder() const { return m_changedFromOrder; }
    // Whether the result was searched with the criteria as they are now (the snapshot may
    // have changed since).
    bool resultMatchesCriteria() const { return m_resultCriteria && *m_resultCriteria == criteria(); }
    // For the delete rule: forgets a deleted placement.
    bool RemoveFromResult(qint32 order) { return m_result.remove(order); }
    // For the post rule: an edited placement keeps its place in the result with its photo.
    void PlacementEdited(qint32 order, qint32 photo) { m_result.setPhoto(order, photo); }

    // The row filter: a placement shows when it passed the search, or when it is newer than
    // every entry the snapshot has seen (so new rows never vanish before the next search).
    bool acceptsPlacement(qint32 order) const
    {
        return order > m_index.SnapshotHighestOrder() || m_result.contains(order);
    }

private:
    struct Plan;
    // Every criterion a search reads, as one comparable value (the members share their data).
    struct Criteria {
        QString name;
        QStringList folders, extensions;
        QList<qint64> pixelCounts;
        QList<WidthHeight> widthHeights;
        QList<qint32> colorDepths, byteSizes;
        DateMode dateMode;
        QDate first, second;
        int linkSelectionCount;
        MultipleSelectionMode linkMode;
        PhotoCounts linkCounts;
        int emailedSelectionCount;
        MultipleSelectionMode emailedMode;
        PhotoCounts emailedCounts;
        bool applyAll, showAlbum;
        QString album;
        bool operator==(const Criteria&) const = default;
    };
    Criteria criteria() const;

    const SearchIndex& m_index;

    QString m_nameText;
    QStringList m_selectedFolders;
    QStringList m_selectedExtensions;
    QList<qint64> m_selectedPixelCounts;
    QList<WidthHeight> m_selectedWidthHeights;
    QList<qint32> m_selectedColorDepths;
    QList<qint32> m_selectedByteSizes;
    DateMode m_dateMode = DateMode::None;
    QDate m_firstDate = QDate::currentDate();
    QDate m_secondDate = QDate::currentDate();

    int m_linkSelectionCount = 0;
    MultipleSelectionMode m_linkMode = MultipleSelectionMode::AllTogether;
    PhotoCounts m_linkCounts;
    int m_emailedSelectionCount = 0;
    MultipleSelectionMode m_emailedMode = MultipleSelectionMode::AllTogether;
    PhotoCounts m_emailedCounts;

    bool m_applyAllCriteria = false;
    bool m_lastApplyAllState = false;
    bool m_showSelectedAlbum = false;
    QString m_albumText;

    bool m_startingUp = false;
    bool m_searchRunning = false;
    int m_clearingCriteria = 0;

    SearchResult m_result;
    // What the result was built from: a search with the same criteria over a snapshot that
    // only grew since then tests just the new entries.
    std::optional<Criteria> m_resultCriteria;
    quint64 m_resultSnapshotRevision = 0;
    size_t m_resultScannedSlots = 0;
    std::optional<qint32> m_changedFromOrder;
};

} // namespace telvaris
