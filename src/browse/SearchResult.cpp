/*
 * Keeps the placements that passed a search in a vector sorted by placement number, with a bitmap
 * plus a set recording which numbers are present. Search calls beginBuild or beginExtension, then
 * appends items (each is marked as it goes), then finishBuild, which sorts the items if needed.
 * Afterwards contains answers from the bitmap or the set in constant time, and positions are found
 * by binary search. Removing from the front advances m_first instead of shifting the vector, so
 * m_items, m_first and the membership bits must always change together.
 */
#include "SearchResult.h"

#include <algorithm>

namespace telvaris {

namespace {

// Placement numbers are handed out from 1 upwards, so a bitmap up to the highest one is
// small. It is bounded by the entry count, so that a stray huge number goes to the set
// rather than making every search clear megabytes.
constexpr qint64 kBitmapLimit = qint64(1) << 27;
// Bits allowed per expected entry, and the floor below which the bitmap's bound never falls.
constexpr qint64 kBitsPerEntry = 64;
constexpr qint64 kMinimumBits = 65536;

bool orderLess(const SearchResult::Item& item, qint32 order)
{
    return item.order < order;
}

} // namespace

void SearchResult::beginBuild(qint32 highestOrder, qsizetype expectedCount)
{
    clear();
    m_items.reserve(size_t(std::max<qsizetype>(expectedCount, 0)));
    // Example: 100 expected entries give 6,400 bits, which is raised to the 65,536 floor; a
    // highest order of 500 then needs only 501 bits, so m_bits gets (501 + 63) / 64 = 8 words. Any
    // order above the bitmap goes to m_outsideBits through mark.
    const qint64 bound = std::min(std::max(qint64(expectedCount) * kBitsPerEntry, kMinimumBits), kBitmapLimit);
    const qint64 bitCount = std::min<qint64>(qint64(highestOrder) + 1, bound);
    m_bits.assign(size_t(std::max<qint64>(bitCount, 0) + 63) / 64, 0);
}

void SearchResult::beginExtension(qint32 highestOrder)
{
    // The bound follows the current count, so the bitmap can only grow here. Words already set
    // keep their bits, and the early return leaves a large enough bitmap untouched.
    const qint64 bound = std::min(std::max(qint64(count()) * kBitsPerEntry, kMinimumBits), kBitmapLimit);
    const qint64 bitCount = std::min<qint64>(qint64(highestOrder) + 1, bound);
    const size_t words = size_t(std::max<qint64>(bitCount, 0) + 63) / 64;
    if (words <= m_bits.size())
        return;
    m_bits.resize(words, 0);
    // Orders the grown bitmap now covers move into it, where contains() looks for them.
    for (auto it = m_outsideBits.begin(); it != m_outsideBits.end();) {
        const auto bit = quint64(quint32(*it));
        if (*it >= 0 && bit / 64 < m_bits.size()) {
            m_bits[bit / 64] |= quint64(1) << (bit % 64);
            it = m_outsideBits.erase(it);
        } else {
            ++it;
        }
    }
}

void SearchResult::finishBuild()
{
    auto byOrder = [](const Item& a, const Item& b) { return a.order < b.order; };
    const auto first = m_items.begin() + qsizetype(m_first);
    // Only the live items from m_first on are checked. Sorting is skipped when the appends came in
    // order, and indexOf's binary search relies on this order.
    if (!std::is_sorted(first, m_items.end(), byOrder))
        std::sort(first, m_items.end(), byOrder);
}

void SearchResult::mark(qint32 order)
{
    const auto bit = quint64(quint32(order));
    if (order >= 0 && bit / 64 < m_bits.size())
        m_bits[bit / 64] |= quint64(1) << (bit % 64);
    else
        m_outsideBits.insert(order);
}

void SearchResult::unmark(qint32 order)
{
    const auto bit = quint64(quint32(order));
    if (order >= 0 && bit / 64 < m_bits.size())
        m_bits[bit / 64] &= ~(quint64(1) << (bit % 64));
    else
        m_outsideBits.remove(order);
}

bool SearchResult::contains(qint32 order) const
{
    const auto bit = quint64(quint32(order));
    if (order >= 0 && bit / 64 < m_bits.size())
        return (m_bits[bit / 64] >> (bit % 64)) & 1;
    return m_outsideBits.contains(order);
}

qsizetype SearchResult::indexOf(qint32 order) const
{
    // The bitmap check rejects absent placements before the binary search runs.
    if (!contains(order))
        return -1;
    const auto first = m_items.begin() + qsizetype(m_first);
    const auto it = std::lower_bound(first, m_items.end(), order, orderLess);
    // The position is counted from m_first, matching at().
    return it != m_items.end() && it->order == order ? it - first : -1;
}

std::optional<qint32> SearchResult::photoOf(qint32 order) const
{
    const qsizetype position = indexOf(order);
    if (position < 0)
        return std::nullopt;
    return at(position).photo;
}

QList<qint32> SearchResult::orders() const
{
    QList<qint32> all;
    all.reserve(count());
    for (size_t i = m_first; i < m_items.size(); ++i)
        all.append(m_items[i].order);
    return all;
}

bool SearchResult::remove(qint32 order)
{
    const qsizetype position = indexOf(order);
    if (position < 0)
        return false;
    unmark(order);
    const auto first = m_items.begin() + qsizetype(m_first);
    const auto at = first + position;
    // Close the gap from the nearer end.
    if (position < count() / 2) {
        std::move_backward(first, at, at + 1);
        ++m_first;
    } else {
        m_items.erase(at);
    }
    // Once every item has been removed from the front, the vector is reset so that m_first does
    // not stay past a spent buffer.
    if (m_first == m_items.size()) {
        m_items.clear();
        m_first = 0;
    }
    return true;
}

bool SearchResult::setPhoto(qint32 order, qint32 photo)
{
    const qsizetype position = indexOf(order);
    if (position < 0)
        return false;
    m_items[m_first + size_t(position)].photo = photo;
    return true;
}

void SearchResult::clear()
{
    m_items.clear();
    m_first = 0;
    m_bits.clear();
    m_outsideBits.clear();
}

} // namespace telvaris
