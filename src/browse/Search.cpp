/*
 * Compiles the search criteria once into a Plan and then tests every entry of the index against
 * it. The Plan holds per-group and per-extension pass tables, hash sets for the numeric criteria,
 * and the folded name. LinkCounter and EmailedCounter turn link rows and e-mail log rows into
 * per-photo counts, and passingPhotos reduces those counts to the photo numbers the Plan tests.
 * RunSearch remembers the criteria, snapshot revision and scanned slot count it used. When they
 * still hold on the next run, it tests only the slots added since. m_searchRunning and
 * m_clearingCriteria keep the search and the clearing of criteria from re-entering.
 */
#include "Search.h"

#include <QScopeGuard>

#include <bit>
#include <limits>

namespace telvaris {

namespace {

// A set of integers for the per-entry membership tests: open addressing over one array,
// so a test is a multiply and, usually, one load.
class IntegerSet {
public:
    // The capacity is the smallest power of two, at least 8, that is at least twice the key count,
    // so the array is at most half full and every probe reaches an empty slot. For example, 5 keys
    // give 16 slots.
    template <typename Keys>
    void build(const Keys& keys)
    {
        size_t capacity = 8;
        while (capacity < size_t(keys.size()) * 2)
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        // The shift keeps the top log2(capacity) bits of the 64-bit product, so slotOf always lies
        // in 0 .. capacity - 1. For 16 slots the shift is 60, leaving 4 bits.
        m_shift = 64 - std::countr_zero(capacity);
        m_hasEmptyKey = false;
        for (qint64 key : keys)
            insert(key);
    }

    bool contains(qint64 key) const
    {
        // kEmpty marks free slots, so it can never be stored in the array; its membership is kept
        // in a separate flag instead.
        if (key == kEmpty)
            return m_hasEmptyKey;
        const size_t mask = m_slots.size() - 1;
        // Linear probing that wraps around through the mask; it ends at the key or at the first
        // free slot.
        for (size_t i = slotOf(key);; i = (i + 1) & mask) {
            if (m_slots[i] == key)
                return true;
            if (m_slots[i] == kEmpty)
                return false;
        }
    }

private:
    static constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();

    size_t slotOf(qint64 key) const
    {
        // A multiplicative hash: the key is multiplied as unsigned 64-bit, and the high bits of
        // the product pick the slot.
        return size_t((quint64(key) * 0x9e3779b97f4a7c15ull) >> m_shift);
    }

    void insert(qint64 key)
    {
        if (key == kEmpty) {
            m_hasEmptyKey = true;
            return;
        }
        const size_t mask = m_slots.size() - 1;
        size_t i = slotOf(key);
        // A repeated key stops on its own slot, so duplicates in the input are stored once.
        while (m_slots[i] != kEmpty && m_slots[i] != key)
            i = (i + 1) & mask;
        m_slots[i] = key;
    }

    std::vector<qint64> m_slots;
    int m_shift = 61;
    bool m_hasEmptyKey = false;
};

qint64 widthHeightKey(qint32 width, qint32 height)
{
    // Width goes into the high 32 bits and height into the low 32. Casting through quint32 keeps a
    // negative value from sign-extending into the other half, so 640 x 480 gives (640 << 32) |
    // 480.
    return qint64((quint64(quint32(width)) << 32) | quint64(quint32(height)));
}

char16_t foldAz(char16_t c)
{
    // Only ASCII A to Z are lowered; every other character, accented letters included, compares
    // exactly.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

QString foldedAz(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        c = QChar(foldAz(c.unicode()));
    return folded;
}

// Whether `text` contains `needle` (already folded), ignoring the case of a to z only.
bool containsFoldedAz(QStringView text, QStringView needle)
{
    // passes calls this only with a non-empty needle, so w[0] below exists.
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    if (m > n)
        return false;
    const char16_t* h = text.utf16();
    const char16_t* w = needle.utf16();
    const char16_t first = w[0];
    // A plain scan: the first character is checked before the inner loop. Only the text is folded
    // per character, because the needle arrives folded.
    for (qsizetype i = 0; i <= n - m; ++i) {
        if (foldAz(h[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < m && foldAz(h[i + j]) == w[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// A drive as the lists show its root: a letter and a colon.
bool isDriveText(const QString& text)
{
    // For example "c:" matches, while "c:\" and "cd" do not.
    return text.size() == 2 && text[1] == u':' && text[0].isLetter();
}

// Photos whose count satisfies the mode.
std::vector<qint64> passingPhotos(const PhotoCounts& counts, MultipleSelectionMode mode, int selectedCount)
{
    // In AtLeastOne mode the counts hold 1 for any photo with a selected item, so every counted
    // photo passes. Otherwise a photo passes only with all items: with 3 entries selected, a photo
    // counted 2 fails.
    std::vector<qint64> photos;
    photos.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (mode == MultipleSelectionMode::AtLeastOne || it.value() == selectedCount)
            photos.push_back(it.key());
    return photos;
}

} // namespace

QString AlbumGroup(const QString& albumText)
{
    // The first ten characters are compared in upper case with the service prefix. "telvaris:\x"
    // is kept as it is; "Trip" becomes "ALBUM:\Trip".
    if (albumText.left(10).toUpper() == QLatin1String("TELVARIS:\\"))
        return albumText;
    return QStringLiteral("ALBUM:\\") + albumText;
}

// --- counters -------------------------------------------------------------------------

LinkCounter::LinkCounter(const QList<qint64>& selectedEntries, MultipleSelectionMode mode)
    : m_selected(selectedEntries.cbegin(), selectedEntries.cend()), m_mode(mode)
{
}

void LinkCounter::add(const PhotoPersonRow& link)
{
    // The link's Order column carries the entry number.
    if (!m_selected.contains(link.Order))
        return;
    // Presence is enough here: insert overwrites, so repeated links leave the count at 1 and need
    // no m_seen entry.
    if (m_mode == MultipleSelectionMode::AtLeastOne) {
        m_counts.insert(link.OrderPhotos, 1);
        return;
    }
    // A repeated link must not stand in for another selected entry.
    if (m_seen.contains({link.OrderPhotos, link.Order}))
        return;
    // Only the first link of each (photo, entry) pair reaches the increment.
    m_seen.insert({link.OrderPhotos, link.Order});
    ++m_counts[link.OrderPhotos];
}

EmailedCounter::EmailedCounter(const QStringList& selectedAddresses, MultipleSelectionMode mode)
    : m_mode(mode)
{
    for (const QString& address : selectedAddresses)
        m_selected.insert(address.toCaseFolded());
}

void EmailedCounter::add(const PhotoSentRow& sent)
{
    // Case-folding makes "A@x" and "a@x" the same recipient, both for the selection test and for
    // the duplicate pair.
    QString address = sent.Email.toCaseFolded();
    if (!m_selected.contains(address))
        return;
    if (m_mode == MultipleSelectionMode::AtLeastOne) {
        m_counts.insert(sent.OrdemPhoto, 1);
        return;
    }
    // The folded address is moved into the pair, since it is no longer needed on its own.
    std::pair<qint32, QString> pair{sent.OrdemPhoto, std::move(address)};
    if (m_seen.contains(pair))
        return;
    m_seen.insert(std::move(pair));
    ++m_counts[sent.OrdemPhoto];
}

// --- state ----------------------------------------------------------------------------

Search::Search(const SearchIndex& index) : m_index(index) {}

void Search::setLinkCriterion(int selectedCount, MultipleSelectionMode mode, PhotoCounts counts)
{
    m_linkSelectionCount = selectedCount;
    m_linkMode = mode;
    m_linkCounts = std::move(counts);
}

void Search::setEmailedCriterion(int selectedCount, MultipleSelectionMode mode, PhotoCounts counts)
{
    m_emailedSelectionCount = selectedCount;
    m_emailedMode = mode;
    m_emailedCounts = std::move(counts);
}

bool Search::SearchCriteriaChanged()
{
    // A changed criterion always replaces the album display with the criteria search.
    m_showSelectedAlbum = false;
    // When the box was off, checking it is what applies the search, through its click
    // handler: either way the search is applied once.
    m_applyAllCriteria = true;
    // Marking the box as already seen checked makes the click handler, fired when the box gets
    // checked, find no change and return false.
    m_lastApplyAllState = true;
    return ApplySearch();
}

bool Search::CheckBoxSearchesClick(bool checked)
{
    m_applyAllCriteria = checked;
    // A repeated click report with the same state changes only m_applyAllCriteria and asks for no
    // apply.
    if (checked == m_lastApplyAllState)
        return false;
    m_lastApplyAllState = checked;
    if (checked)
        return SearchCriteriaChanged();
    return ApplySearch();
}

bool Search::ClearAllSearchCriteria(const std::function<void()>& clearControls)
{
    {
        // A counter rather than a flag, so nested clears stay counted. The guard brings it back to
        // its old value before the final ApplySearch, even if clearControls throws.
        ++m_clearingCriteria;
        auto done = qScopeGuard([this] { --m_clearingCriteria; });
        if (clearControls)
            clearControls();
        m_selectedByteSizes.clear();
        m_linkSelectionCount = 0;
        m_emailedSelectionCount = 0;
        m_selectedFolders.clear();
        m_selectedExtensions.clear();
        m_selectedPixelCounts.clear();
        m_selectedWidthHeights.clear();
        m_selectedColorDepths.clear();
        m_dateMode = DateMode::None;
        m_nameText.clear();
        // Sets the seen state as well, so the box's click handler, fired on unchecking, finds no
        // change.
        setApplyAllCriteria(false);
    }
    // Answers true unless an outer clear is still running, so an outer clear still applies only
    // once, at its end.
    return ApplySearch();
}

// --- the search -----------------------------------------------------------------------

// Everything RunSearch can work out once instead of once per entry.
struct Search::Plan {
    // Everything passes every entry; Album tests only the group table; AllCriteria tests every
    // filled criterion.
    enum class Kind { Album, AllCriteria, Everything } kind = Kind::Everything;

    // One byte per id, so a test is a single indexed load.
    std::vector<quint8> groupPasses;       // by group id; empty when groups do not matter
    std::vector<quint8> extensionPasses;   // by extension id; empty when not tested
    bool testPixelCount = false;
    IntegerSet pixelCounts;
    bool testWidthHeight = false;
    IntegerSet widthHeights;
    bool testColorDepth = false;
    IntegerSet colorDepths;
    bool testByteSize = false;
    IntegerSet byteSizes;
    DateMode dateMode = DateMode::None;
    QDate first;
    QDate second;
    bool testLinks = false;
    IntegerSet linkedPhotos;
    bool testEmailed = false;
    IntegerSet emailedPhotos;
    QString name;                           // folded; empty when not tested

    bool passes(const SnapshotEntry& e) const
    {
        if (kind == Kind::Everything)
            return true;
        // RunSearch skips entries with a negative groupId before calling this, so the index is
        // never negative here.
        if (!groupPasses.empty() && !groupPasses[size_t(e.groupId)])
            return false;
        if (kind == Kind::Album)
            return true;
        if (!extensionPasses.empty() && !extensionPasses[size_t(e.extensionId)])
            return false;
        switch (dateMode) {
        case DateMode::None:
            break;
        case DateMode::ThisDate:
            if (!(e.Date == first))
                return false;
            break;
        case DateMode::UntilThisDate:
            if (!(e.Date <= first))
                return false;
            break;
        case DateMode::FromThisDate:
            if (!(e.Date >= first))
                return false;
            break;
        case DateMode::BetweenDates:
            if (!(first <= e.Date && e.Date <= second))
                return false;
            break;
        }
        if (testPixelCount && !pixelCounts.contains(e.pixelCount()))
            return false;
        if (testWidthHeight && !widthHeights.contains(widthHeightKey(e.Width, e.Height)))
            return false;
        // An entry with no stored colour depth or byte size fails whenever that criterion is
        // tested.
        if (testColorDepth && !(e.ColorDepth && colorDepths.contains(*e.ColorDepth)))
            return false;
        if (testByteSize && !(e.SizeInBytes && byteSizes.contains(*e.SizeInBytes)))
            return false;
        if (testLinks && !linkedPhotos.contains(e.OrderPhotos))
            return false;
        if (testEmailed && !emailedPhotos.contains(e.OrderPhotos))
            return false;
        // An empty folded name means no name test.
        return name.isEmpty() || containsFoldedAz(e.Name, name);
    }
};

bool Search::RunSearch()
{
    // Returns before the flag is set, so an early return leaves the result and the incremental
    // state as they were.
    if (m_startingUp || m_searchRunning)
        return false;
    m_searchRunning = true;
    auto done = qScopeGuard([this] { m_searchRunning = false; });

    const SearchIndex& index = m_index;
    Plan plan;
    if (m_showSelectedAlbum) {
        plan.kind = Plan::Kind::Album;
        // The album's own placements: a name with a backslash in it ("Trip\\Day 1") must
        // not show the album "Trip" too, and a folder's path typed as a name must not show
        // that folder, which deleting the shown album would empty.
        const QString group = AlbumGroup(m_albumText.trimmed());
        // One pass value per group: only the group whose text equals the album's group passes.
        plan.groupPasses.resize(index.m_groups.size());
        for (size_t g = 0; g < index.m_groups.size(); ++g)
            plan.groupPasses[g] = index.m_groups[g].text == group;
    } else if (m_applyAllCriteria) {
        plan.kind = Plan::Kind::AllCriteria;
        if (!m_selectedFolders.isEmpty()) {
            // Each drive text also adds its root group, so "c:" selects "c:\" too.
            QSet<QString> folders(m_selectedFolders.cbegin(), m_selectedFolders.cend());
            for (const QString& folder : m_selectedFolders)
                if (isDriveText(folder))
                    folders.insert(folder + u'\\');
            plan.groupPasses.resize(index.m_groups.size());
            for (size_t g = 0; g < index.m_groups.size(); ++g)
                plan.groupPasses[g] = folders.contains(index.m_groups[g].text);
        }
        if (!m_selectedExtensions.isEmpty()) {
            const QSet<QString> extensions(m_selectedExtensions.cbegin(), m_selectedExtensions.cend());
            plan.extensionPasses.resize(index.m_extensionTexts.size());
            for (size_t x = 0; x < index.m_extensionTexts.size(); ++x)
                plan.extensionPasses[x] = extensions.contains(index.m_extensionTexts[x].upper);
        }
        // The assignment inside the condition records whether the test is used, and a set is built
        // only when it is.
        if ((plan.testPixelCount = !m_selectedPixelCounts.isEmpty()))
            plan.pixelCounts.build(m_selectedPixelCounts);
        if ((plan.testWidthHeight = !m_selectedWidthHeights.isEmpty())) {
            std::vector<qint64> keys;
            for (const WidthHeight& size : m_selectedWidthHeights)
                keys.push_back(widthHeightKey(size.width, size.height));
            plan.widthHeights.build(keys);
        }
        if ((plan.testColorDepth = !m_selectedColorDepths.isEmpty()))
            plan.colorDepths.build(m_selectedColorDepths);
        if ((plan.testByteSize = !m_selectedByteSizes.isEmpty()))
            plan.byteSizes.build(m_selectedByteSizes);
        plan.dateMode = m_dateMode;
        plan.first = m_firstDate;
        plan.second = m_secondDate;
        // A selection count of 0 turns the criterion off, even though the counts are kept.
        if ((plan.testLinks = m_linkSelectionCount > 0))
            plan.linkedPhotos.build(passingPhotos(m_linkCounts, m_linkMode, m_linkSelectionCount));
        if ((plan.testEmailed = m_emailedSelectionCount > 0))
            plan.emailedPhotos.build(passingPhotos(m_emailedCounts, m_emailedMode, m_emailedSelectionCount));
        plan.name = foldedAz(m_nameText);
    }

    // During an import the periodic save searches again with unchanged criteria: only the
    // entries stored since then need testing, which keeps that save independent of the
    // catalogue's size.
    Criteria current = criteria();
    // Extension needs the same criteria, the same structure revision, and a slot count that only
    // grew.
    const bool onlyNewEntries = m_resultCriteria && *m_resultCriteria == current
        && m_resultSnapshotRevision == index.m_structureRevision && m_resultScannedSlots <= index.m_slots.size();
    if (onlyNewEntries) {
        m_result.beginExtension(index.SnapshotHighestOrder());
        // Starts past every number, so the minimum over the scanned new entries gives the lowest
        // changed one; it stays there when no entry is scanned.
        m_changedFromOrder = std::numeric_limits<qint32>::max();
    } else {
        m_result.beginBuild(index.SnapshotHighestOrder(), index.SnapshotCount());
        m_resultScannedSlots = 0;
        // No value means the whole result was rebuilt.
        m_changedFromOrder.reset();
    }
    // For a full build m_resultScannedSlots is 0, so every slot is scanned.
    for (size_t slot = m_resultScannedSlots; slot < index.m_slots.size(); ++slot) {
        const SnapshotEntry& entry = index.m_slots[slot];
        if (entry.groupId < 0)
            continue;
        // Only set during an extension, where it tracks the lowest placement number met.
        if (m_changedFromOrder)
            m_changedFromOrder = std::min(*m_changedFromOrder, entry.Order);
        if (plan.passes(entry))
            m_result.append(entry.Order, entry.OrderPhotos);
    }
    m_result.finishBuild();
    m_resultCriteria = std::move(current);
    m_resultSnapshotRevision = index.m_structureRevision;
    // Stored so the next run can continue from here.
    m_resultScannedSlots = index.m_slots.size();
    return true;
}

Search::Criteria Search::criteria() const
{
    // The values must follow the member order of Criteria, because the braces initialise it in
    // declaration order.
    return {m_nameText, m_selectedFolders, m_selectedExtensions, m_selectedPixelCounts, m_selectedWidthHeights,
            m_selectedColorDepths, m_selectedByteSizes, m_dateMode, m_firstDate, m_secondDate,
            m_linkSelectionCount, m_linkMode, m_linkCounts, m_emailedSelectionCount, m_emailedMode,
            m_emailedCounts, m_applyAllCriteria, m_showSelectedAlbum,
            // The combo's text counts only while the album shows: typing a new album's name
            // must not search again.
            m_showSelectedAlbum ? m_albumText : QString()};
}

} // namespace telvaris
