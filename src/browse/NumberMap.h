#pragma once
// A map from the numbers the table engine hands out (1 upwards, few gaps) to values. Most
// numbers live in a vector indexed by number: no hashing and no allocation per entry,
// which matters at a million entries. A number far beyond the others goes to a hash, so
// that one stray number cannot make the vector huge. One thread.

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace telvaris {

template <typename T>
class NumberMap {
public:
    void clear()
    {
        m_dense.clear();
        m_sparse.clear();
        m_count = 0;
    }
    void reserve(qsizetype count) { m_dense.reserve(size_t(std::max<qsizetype>(count, 0)) + 1); }
    qsizetype size() const { return m_count; }
    bool contains(qint32 number) const { return find(number) != nullptr; }

    const T* find(qint32 number) const
    {
        if (number >= 0 && size_t(number) < m_dense.size()) {
            const std::optional<T>& slot = m_dense[size_t(number)];
            return slot ? &*slot : nullptr;
        }
        auto it = m_sparse.constFind(number);
        return it == m_sparse.cend() ? nullptr : &*it;
    }
    T* find(qint32 number) { return const_cast<T*>(std::as_const(*this).find(number)); }

    // The value of `number`, default-made when there was none.
    T& operator[](qint32 number)
    {
        if (T* found = find(number))
            return *found;
        ++m_count;
        if (number >= 0 && qint64(number) <= denseLimit()) {
            if (size_t(number) >= m_dense.size())
                m_dense.resize(size_t(number) + 1);
            return m_dense[size_t(number)].emplace();
        }
        return m_sparse[number];
    }

    bool erase(qint32 number)
    {
        if (number >= 0 && size_t(number) < m_dense.size()) {
            std::optional<T>& slot = m_dense[size_t(number)];
            if (!slot)
                return false;
            slot.reset();
        } else if (!m_sparse.remove(number)) {
            return false;
        }
        --m_count;
        return true;
    }

private:
    qint64 denseLimit() const { return std::max<qint64>(4 * qint64(m_count) + 65536, qint64(m_dense.capacity())); }

    std::vector<std::optional<T>> m_dense;
    QHash<qint32, T> m_sparse;
    qsizetype m_count = 0;
};

} // namespace telvaris
