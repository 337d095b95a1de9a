#pragma once
// The placements that passed the last search, in ascending placement number, each with its
// photo number. Owned by Search; user-interface thread only.

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace telvaris {

class SearchResult {
public:
    struct Item {
        qint32 order = 0;   // placement number
        qint32 photo = 0;   // photo number
        bool operator==(const Item&) const = default;
    };

    qsizetype count() const { return qsizetype(m_items.size() - m_first); }
    bool isEmpty() const { return count() == 0; }
    // The item at `position`, 0 to count() - 1.
    const Item& at(qsizetype position) const { return m_items[m_first + size_t(position)]; }
    // Constant time: the row filter asks once per row.
    bool contains(qint32 order) const;
    // Position of that placement, or -1.
    qsizetype indexOf(qint32 order) const;
    std::optional<qint32> photoOf(qint32 order) const;
    QList<qint32> orders() const;

    // Removes a deleted placement. Cheap at either end, so deleting every row of the
    // result in order stays linear.
    bool remove(qint32 order);
    // An edited placement now shows another photo (a drag swapped two).
    bool setPhoto(qint32 order, qint32 photo);
    void clear();

private:
    friend class Search;

    void beginBuild(qint32 highestOrder, qsizetype expectedCount);
    // Keeps the items; what is appended next adds to them.
    void beginExtension(qint32 highestOrder);
    void append(qint32 order, qint32 photo)
    {
        m_items.push_back({order, photo});
        mark(order);
    }
    void finishBuild();
    void mark(qint32 order);
    void unmark(qint32 order);

    std::vector<Item> m_items;
    size_t m_first = 0;                 // items before it were removed from the front
    std::vector<quint64> m_bits;        // membership of orders 0 .. 64 * size - 1
    QSet<qint32> m_outsideBits;         // membership of any other order
};

} // namespace telvaris
