#pragma once
// A typed in-memory table bound to one database file: rows in key order, the numbering,
// the hooks the catalogue's rules hang on, a cursor with an optional row filter, and
// "opened reads, closed writes when changed". Owned by the window or object that made it;
// used on one thread (the user-interface thread), and the hooks run on it.

#include "Status.h"
#include "TableFile.h"
#include "TableLayout.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace telvaris {

enum class PostKind { Insert, Edit };

// The table's events. Each hook may call back into this table or into others (a
// placement's after-delete deletes a photo); the table holds no row reference across a
// hook. A hook left empty does nothing.
template <class Row>
struct TableHooks {
    // Before the file is read, on open() and saveAndReopen().
    std::function<void()> beforeOpen;
    // May adjust `row`; a failure aborts the post and leaves the table as it was. An
    // inserted row has no number yet.
    std::function<Status(Row& row, PostKind kind)> beforePost;
    std::function<void(qint64 key, const Row& row, PostKind kind)> afterPost;
    // A failure keeps the row.
    std::function<Status(qint64 key, const Row& row)> beforeDelete;
    std::function<void(qint64 key, const Row& row)> afterDelete;
    // Told why a post was aborted; the post stays aborted whatever it does.
    std::function<void(const Status& error)> postError;
    // After first(), last(), next(), previous() or goToKey() made another row current.
    std::function<void()> afterScroll;
};

template <class Row>
struct TableEntry {
    qint64 key;
    const Row& row;
};

template <class Row>
class Table {
public:
    using Key = qint64;

    explicit Table(TableLayout<Row> layout, const QString& folder = QString())
        : m_layout(std::move(layout)), m_file(m_layout.schema())
    {
        setFolder(folder);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    // Writes the table when it changed; a failure to write is lost here, so owners that
    // care close() first.
    ~Table() { close(); }

    const TableLayout<Row>& layout() const { return m_layout; }
    TableHooks<Row>& hooks() { return m_hooks; }

    // The folder that holds the table's file; takes effect at the next open().
    void setFolder(const QString& folder)
    {
        m_folder = folder;
        if (!m_open)
            m_file.setPath(filePath());
    }
    QString filePath() const { return QDir(m_folder).filePath(m_layout.fileName()); }

    // ---- Opening and saving ----

    // Reads the whole file into memory. A missing (or empty) file gives an empty table
    // that reaches the disk at its first save. A file that is not one of our tables, is
    // damaged or comes from a newer layout leaves the table closed, the file untouched,
    // and says why.
    Status open()
    {
        if (m_open)
            return Status::ok();
        if (m_opening)
            return Status::error(Status::Code::InvalidState, QStringLiteral("The table is already opening"));
        m_opening = true;
        if (auto hook = m_hooks.beforeOpen)
            hook();
        m_file.setPath(filePath());
        Status status = load();
        m_opening = false;
        if (!status) {
            m_file.close();
            clearRows();
            return status;
        }
        m_open = true;
        evaluateFilter();
        placeCursor(nextVisible(-1));
        return Status::ok();
    }

    // Writes the table when it changed since it was read, or when its file does not
    // exist, then drops the rows. A failed write keeps the table open with its changes.
    Status close()
    {
        if (!m_open)
            return Status::ok();
        if (hasChanges() || m_file.needsWholeFile())
            if (Status status = save(); !status)
                return status;
        m_file.close();
        clearRows();
        m_open = false;
        return Status::ok();
    }

    // Writes what changed since the last save (rows, blobs, the numbering) in one
    // transaction; the whole table when the file does not exist yet. All or nothing.
    Status save()
    {
        if (!m_open)
            return Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open"));
        if (!needsSave()) {
            m_lastSave = SaveStats{};
            return Status::ok();
        }
        const TableFile::Changes changes = changesToSave();
        Result<SaveStats> saved = m_file.save(changes);
        if (!saved)
            return saved.status();
        changesSaved(*saved);
        return Status::ok();
    }

    // ---- Saving together with other tables (saveTablesTogether) ----

    // True when the table is open and a save would write something.
    bool needsSave() const { return m_open && (hasChanges() || m_file.needsWholeFile()); }
    // What a save writes now. Its row binder reads this table: save it before the table
    // changes again.
    TableFile::Changes changesToSave()
    {
        const bool wholeFile = m_file.needsWholeFile();
        TableFile::Changes changes;
        changes.wholeFile = wholeFile;
        changes.highWater = m_highWater;
        changes.bindRow = [this](Key key, SqliteStatement& statement) {
            m_layout.bind(m_rows[size_t(indexOf(key))], statement, 2);
        };
        if (wholeFile) {
            changes.written.reserve(size_t(m_live));
            for (size_t i = 0; i < m_keys.size(); ++i)
                if (!(m_flags[i] & Dead))
                    changes.written.push_back(m_keys[i]);
        } else {
            changes.written.assign(m_written.begin(), m_written.end());
            std::sort(changes.written.begin(), changes.written.end());
            changes.deleted.assign(m_deleted.begin(), m_deleted.end());
            std::sort(changes.deleted.begin(), changes.deleted.end());
        }
        for (const auto& [where, bytes] : m_stagedBlobs)
            if (!wholeFile || !bytes.isEmpty())
                changes.blobs.push_back({where.first, where.second, bytes});
        return changes;
    }
    TableFile& file() { return m_file; }
    // The changes from changesToSave() are in the file now.
    void changesSaved(const SaveStats& stats)
    {
        m_lastSave = stats;
        m_written.clear();
        m_deleted.clear();
        m_stagedBlobs.clear();
        m_savedHighWater = m_highWater;
    }

    // Remembers the current row, closes (writing), opens (reading) and returns to that
    // row when it is still visible (else the cursor stays on the first visible row).
    Status saveAndReopen()
    {
        const std::optional<Key> current = currentKey();
        if (Status status = close(); !status)
            return status;
        if (Status status = open(); !status)
            return status;
        if (current) {
            const qsizetype index = indexOf(*current);
            if (index >= 0 && isVisible(index))
                placeCursor(index);
        }
        return Status::ok();
    }

    bool isOpen() const { return m_open; }
    // True when a save would write something.
    bool hasChanges() const
    {
        return !m_written.empty() || !m_deleted.empty() || !m_stagedBlobs.empty() || m_highWater != m_savedHighWater;
    }
    // What the last save wrote (empty when it had nothing to write).
    const SaveStats& lastSave() const { return m_lastSave; }

    // ---- Rows ----

    qsizetype count() const { return m_live; }
    // The highest number given so far; deleted rows keep theirs.
    Key lastNumber() const { return m_highWater; }
    // Numbers up to `key` are never given to new rows (other tables still name them).
    void reserveNumbersThrough(Key key)
    {
        if (m_open && key > m_highWater)
            m_highWater = std::min<Key>(key, std::numeric_limits<qint32>::max());
    }

    // The row with `key`, visible or not; null when there is none. Valid until the table
    // next changes.
    const Row* find(Key key) const
    {
        const qsizetype index = indexOf(key);
        return index >= 0 ? &m_rows[size_t(index)] : nullptr;
    }

    // Posts a new row and returns its key, which is also written into the row's number
    // field. The cursor does not move.
    // `blobs` (column, bytes) are staged with the row, before the after-post hook runs, so a
    // save made by that hook already holds them.
    using BlobValues = std::vector<std::pair<QStringView, QByteArray>>;
    Result<Key> append(const Row& input, const BlobValues& blobs = {})
    {
        if (!m_open)
            return postFailed(Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open")));
        for (const auto& [column, bytes] : blobs)
            if (blobIndex(column) < 0)
                return postFailed(Status::error(Status::Code::NotFound, QStringLiteral("No blob column %1").arg(column)));
        Row row = input;
        if (auto number = m_layout.numberField())
            row.*number = 0;
        if (auto hook = m_hooks.beforePost)
            if (Status status = hook(row, PostKind::Insert); !status)
                return postFailed(status);
        // The hook may have closed the table or saved it; nothing was held across it.
        if (!m_open)
            return postFailed(Status::error(Status::Code::InvalidState, QStringLiteral("The table was closed")));
        if (m_layout.numberField() && m_highWater >= std::numeric_limits<qint32>::max())
            return postFailed(Status::error(Status::Code::Failed, QStringLiteral("The table has run out of numbers")));
        const Key key = ++m_highWater;
        if (auto number = m_layout.numberField())
            row.*number = qint32(key);
        m_keys.push_back(key);
        m_rows.push_back(row);
        m_flags.push_back(0);
        ++m_live;
        if (m_filtered)
            setHidden(qsizetype(m_keys.size()) - 1, !passesFilter(row));
        m_written.insert(key);
        for (const auto& [column, bytes] : blobs)
            m_stagedBlobs[{key, blobIndex(column)}] = bytes;
        if (auto hook = m_hooks.afterPost)
            hook(key, row, PostKind::Insert);
        return key;
    }

    // Posts new values for the row with `key`. The number field keeps the key. A row
    // that no longer passes the filter disappears from the cursor's walk.
    Status update(Key key, const Row& input)
    {
        if (!m_open)
            return postFailed(Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open")));
        if (indexOf(key) < 0)
            return postFailed(Status::error(Status::Code::NotFound, QStringLiteral("No row %1").arg(key)));
        Row row = input;
        if (auto number = m_layout.numberField())
            row.*number = qint32(key);
        if (auto hook = m_hooks.beforePost)
            if (Status status = hook(row, PostKind::Edit); !status)
                return postFailed(status);
        if (auto number = m_layout.numberField())
            row.*number = qint32(key);
        const qsizetype index = indexOf(key);
        if (!m_open || index < 0)
            return postFailed(Status::error(Status::Code::NotFound, QStringLiteral("Row %1 went away").arg(key)));
        if (!(m_rows[size_t(index)] == row)) {
            m_rows[size_t(index)] = row;
            m_written.insert(key);
        }
        if (m_filtered) {
            setHidden(index, !passesFilter(row));
            settleCursor();
        }
        if (auto hook = m_hooks.afterPost)
            hook(key, row, PostKind::Edit);
        return Status::ok();
    }

    // Deletes the row with `key` and its blobs. When it was the current row, the next
    // visible row becomes current (the previous one at the end).
    Status remove(Key key)
    {
        if (!m_open)
            return Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open"));
        qsizetype index = indexOf(key);
        if (index < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("No row %1").arg(key));
        const Row row = m_rows[size_t(index)];
        if (auto hook = m_hooks.beforeDelete)
            if (Status status = hook(key, row); !status)
                return status;
        index = indexOf(key);
        if (!m_open || index < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("Row %1 went away").arg(key));
        if (m_flags[size_t(index)] & Hidden)
            --m_hiddenLive;
        m_flags[size_t(index)] = Dead;
        m_rows[size_t(index)] = Row{};
        --m_live;
        ++m_dead;
        m_written.erase(key);
        // A row numbered after the last save was never in the file.
        if (key <= m_savedHighWater)
            m_deleted.insert(key);
        for (auto it = m_stagedBlobs.lower_bound({key, 0}); it != m_stagedBlobs.end() && it->first.first == key;)
            it = m_stagedBlobs.erase(it);
        settleCursor();
        if (auto hook = m_hooks.afterDelete)
            hook(key, row);
        compactIfSparse();
        return Status::ok();
    }

    // ---- Blobs ----

    // Keeps `bytes` for the row's blob column until the next save; empty bytes remove
    // the blob.
    Status setBlob(Key key, QStringView column, const QByteArray& bytes)
    {
        if (!m_open)
            return Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open"));
        const int blobColumn = blobIndex(column);
        if (blobColumn < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("No blob column %1").arg(column));
        if (indexOf(key) < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("No row %1").arg(key));
        m_stagedBlobs[{key, blobColumn}] = bytes;
        return Status::ok();
    }

    // The row's blob: bytes set since the last save, else read from the file now. Empty
    // when the row has none.
    Result<QByteArray> blob(Key key, QStringView column)
    {
        if (!m_open)
            return Status::error(Status::Code::InvalidState, QStringLiteral("The table is not open"));
        const int blobColumn = blobIndex(column);
        if (blobColumn < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("No blob column %1").arg(column));
        if (indexOf(key) < 0)
            return Status::error(Status::Code::NotFound, QStringLiteral("No row %1").arg(key));
        if (auto it = m_stagedBlobs.find({key, blobColumn}); it != m_stagedBlobs.end())
            return it->second;
        if (key > m_savedHighWater)
            return QByteArray();
        return m_file.blob(key, blobColumn);
    }

    // ---- Filter ----

    // The row filter; it decides which rows the cursor and visibleRows() show while the
    // table is filtered. It runs when the table opens, when refreshFilter() is called,
    // and for each row posted.
    void setFilter(std::function<bool(const Row&)> filter)
    {
        m_filter = std::move(filter);
        if (m_filtered)
            refreshFilter();
    }
    void setFiltered(bool filtered)
    {
        if (filtered == m_filtered)
            return;
        m_filtered = filtered;
        if (m_filtered)
            refreshFilter();
    }
    bool isFiltered() const { return m_filtered; }
    // Asks the filter again about every row, e.g. after the search changed its result.
    // The current row stays current if it still passes.
    void refreshFilter()
    {
        evaluateFilter();
        settleCursor();
    }
    // The same when only rows numbered `firstKey` or higher can have changed their answer.
    void refreshFilterFrom(Key firstKey)
    {
        if (!m_filtered)
            return;
        const auto filter = m_filter;
        const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), firstKey) - m_keys.begin();
        for (size_t i = size_t(first); i < m_keys.size(); ++i)
            if (!(m_flags[i] & Dead))
                setHidden(qsizetype(i), filter && !filter(m_rows[i]));
        settleCursor();
    }
    qsizetype visibleCount() const { return m_filtered ? m_live - m_hiddenLive : m_live; }

    // ---- Cursor ----

    bool first() { return moveTo(nextVisible(-1), Edge::End); }
    bool last() { return moveTo(previousVisible(qsizetype(m_keys.size())), Edge::Start); }
    // Moves on; past the last visible row the cursor stays there and atEnd() is true.
    bool next()
    {
        if (m_cursor < 0) {
            m_atEnd = true;
            return false;
        }
        return moveTo(nextVisible(m_cursor), Edge::End);
    }
    bool previous()
    {
        if (m_cursor < 0) {
            m_atStart = true;
            return false;
        }
        return moveTo(previousVisible(m_cursor), Edge::Start);
    }
    bool atEnd() const { return m_atEnd; }
    bool atStart() const { return m_atStart; }
    // Makes the row with `key` current when it exists and is visible.
    bool goToKey(Key key)
    {
        const qsizetype index = indexOf(key);
        if (index < 0 || !isVisible(index))
            return false;
        const std::optional<Key> before = currentKey();
        placeCursor(index);
        notifyScroll(before);
        return true;
    }
    std::optional<Key> currentKey() const
    {
        return m_cursor >= 0 ? std::optional<Key>(m_keys[size_t(m_cursor)]) : std::nullopt;
    }
    const Row* current() const { return m_cursor >= 0 ? &m_rows[size_t(m_cursor)] : nullptr; }

    // ---- Walks ----

    // Range over rows in key order: `for (auto [key, row] : table.visibleRows())`. Do not
    // change the table during the walk; walk with the cursor, or collect keys, for that.
    class Range {
    public:
        class iterator {
        public:
            iterator(const Table* table, qsizetype index, bool visibleOnly)
                : m_table(table), m_index(index), m_visibleOnly(visibleOnly)
            {
                skip();
            }
            TableEntry<Row> operator*() const
            {
                return {m_table->m_keys[size_t(m_index)], m_table->m_rows[size_t(m_index)]};
            }
            iterator& operator++()
            {
                ++m_index;
                skip();
                return *this;
            }
            bool operator==(const iterator& other) const { return m_index == other.m_index; }

        private:
            void skip()
            {
                const qsizetype end = qsizetype(m_table->m_keys.size());
                while (m_index < end
                       && (m_visibleOnly ? !m_table->isVisible(m_index) : (m_table->m_flags[size_t(m_index)] & Dead)))
                    ++m_index;
            }
            const Table* m_table;
            qsizetype m_index;
            bool m_visibleOnly;
        };
        iterator begin() const { return iterator(m_table, 0, m_visibleOnly); }
        iterator end() const { return iterator(m_table, qsizetype(m_table->m_keys.size()), m_visibleOnly); }

    private:
        friend class Table;
        Range(const Table* table, bool visibleOnly) : m_table(table), m_visibleOnly(visibleOnly) {}
        const Table* m_table;
        bool m_visibleOnly;
    };
    // Every row, filter or not.
    Range rows() const { return Range(this, false); }
    // The rows the filter lets through (all rows when the table is not filtered).
    Range visibleRows() const { return Range(this, true); }

    // Test seam: called during every save, after each row, just before and just after the commit.
    void setSaveObserver(std::function<void(SavePoint)> observer) { m_file.setSaveObserver(std::move(observer)); }

private:
    enum Flag : quint8 { Dead = 1, Hidden = 2 };
    enum class Edge { Start, End };

    Status load()
    {
        clearRows();
        Result<TableFile::Opened> opened = m_file.open();
        if (!opened)
            return opened.status();
        m_highWater = m_savedHighWater = opened->highWater;
        if (!opened->existed)
            return Status::ok();
        Result<SqliteStatement> scan = m_file.scan();
        if (!scan)
            return scan.status();
        const size_t expected = size_t(std::max<qint64>(opened->rowCount, 0));
        m_keys.reserve(expected);
        m_rows.reserve(expected);
        m_flags.reserve(expected);
        std::vector<StringPool> pools(m_layout.columns().size());
        const auto number = m_layout.numberField();
        Row row;
        for (;;) {
            const SqliteStep step = scan->step();
            if (step == SqliteStep::Done)
                break;
            if (step == SqliteStep::Failed) {
                const Status error = scan->error();
                return Status::error(error.code(), QStringLiteral("The table file %1 is damaged or cut short (%2).")
                                                       .arg(QDir::toNativeSeparators(filePath()), error.message()));
            }
            const Key key = scan->int64(0);
            m_layout.read(row, *scan, 1, pools);
            if (number)
                row.*number = qint32(key);
            m_keys.push_back(key);
            m_rows.push_back(std::move(row));
            row = Row{};
        }
        m_flags.assign(m_keys.size(), 0);
        m_live = qsizetype(m_keys.size());
        return Status::ok();
    }

    void clearRows()
    {
        std::vector<Key>().swap(m_keys);
        std::vector<Row>().swap(m_rows);
        std::vector<quint8>().swap(m_flags);
        m_live = m_dead = m_hiddenLive = 0;
        m_highWater = m_savedHighWater = 0;
        m_written.clear();
        m_deleted.clear();
        m_stagedBlobs.clear();
        m_cursor = -1;
        m_atEnd = m_atStart = true;
    }

    Status postFailed(Status status)
    {
        if (auto hook = m_hooks.postError)
            hook(status);
        return status;
    }

    qsizetype indexOf(Key key) const
    {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        if (it == m_keys.end() || *it != key)
            return -1;
        const qsizetype index = qsizetype(it - m_keys.begin());
        return (m_flags[size_t(index)] & Dead) ? -1 : index;
    }

    int blobIndex(QStringView column) const
    {
        const auto& names = m_layout.schema().blobColumns;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == column)
                return int(i);
        return -1;
    }

    bool isVisible(qsizetype index) const
    {
        const quint8 flags = m_flags[size_t(index)];
        return !(flags & Dead) && !(m_filtered && (flags & Hidden));
    }

    bool passesFilter(const Row& row) const
    {
        if (!m_filter)
            return true;
        // A copy: the filter may replace itself while it runs.
        const auto filter = m_filter;
        return filter(row);
    }

    void setHidden(qsizetype index, bool hidden)
    {
        quint8& flags = m_flags[size_t(index)];
        if (bool(flags & Hidden) == hidden)
            return;
        flags = hidden ? quint8(flags | Hidden) : quint8(flags & ~Hidden);
        m_hiddenLive += hidden ? 1 : -1;
    }

    void evaluateFilter()
    {
        if (!m_filtered)
            return;
        const auto filter = m_filter;
        m_hiddenLive = 0;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_flags[i] & Dead)
                continue;
            const bool hidden = filter && !filter(m_rows[i]);
            m_flags[i] = hidden ? Hidden : 0;
            m_hiddenLive += hidden ? 1 : 0;
        }
    }

    qsizetype nextVisible(qsizetype from) const
    {
        for (qsizetype i = from + 1; i < qsizetype(m_keys.size()); ++i)
            if (isVisible(i))
                return i;
        return -1;
    }
    qsizetype previousVisible(qsizetype from) const
    {
        for (qsizetype i = std::min(from, qsizetype(m_keys.size())) - 1; i >= 0; --i)
            if (isVisible(i))
                return i;
        return -1;
    }

    void placeCursor(qsizetype index)
    {
        m_cursor = index;
        m_atEnd = m_atStart = index < 0;
    }

    // Moves onto `index`; when there is none, stays put and marks the edge it ran into.
    bool moveTo(qsizetype index, Edge edge)
    {
        if (index < 0) {
            if (m_cursor < 0 || !isVisible(m_cursor))
                placeCursor(-1);
            (edge == Edge::End ? m_atEnd : m_atStart) = true;
            return false;
        }
        const std::optional<Key> before = currentKey();
        placeCursor(index);
        notifyScroll(before);
        return true;
    }

    void notifyScroll(const std::optional<Key>& before)
    {
        if (currentKey() != before)
            if (auto hook = m_hooks.afterScroll)
                hook();
    }

    // Keeps the cursor on a visible row after its row was deleted or hidden.
    void settleCursor()
    {
        if (m_cursor < 0 || isVisible(m_cursor))
            return;
        if (const qsizetype next = nextVisible(m_cursor); next >= 0) {
            placeCursor(next);
        } else if (const qsizetype previous = previousVisible(m_cursor); previous >= 0) {
            placeCursor(previous);
            m_atEnd = true;
        } else {
            placeCursor(-1);
        }
    }

    // Deleted rows leave gaps so that a delete costs no shifting; squeeze them out once
    // they outnumber the live rows.
    void compactIfSparse()
    {
        if (m_dead < 1024 || m_dead < m_live)
            return;
        const Key current = m_cursor >= 0 ? m_keys[size_t(m_cursor)] : 0;
        size_t kept = 0;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_flags[i] & Dead)
                continue;
            if (kept != i) {
                m_keys[kept] = m_keys[i];
                m_rows[kept] = std::move(m_rows[i]);
                m_flags[kept] = m_flags[i];
            }
            ++kept;
        }
        m_keys.resize(kept);
        m_rows.resize(kept);
        m_flags.resize(kept);
        m_dead = 0;
        if (m_cursor >= 0)
            m_cursor = indexOf(current);
    }

    TableLayout<Row> m_layout;
    TableFile m_file;
    QString m_folder;
    TableHooks<Row> m_hooks;
    bool m_open = false;
    bool m_opening = false;

    // Slots in key order; a deleted row stays as a Dead slot until compaction.
    std::vector<Key> m_keys;
    std::vector<Row> m_rows;
    std::vector<quint8> m_flags;
    qsizetype m_live = 0;
    qsizetype m_dead = 0;
    qsizetype m_hiddenLive = 0;

    Key m_highWater = 0;
    Key m_savedHighWater = 0;
    std::unordered_set<Key> m_written;
    std::unordered_set<Key> m_deleted;
    std::map<std::pair<Key, int>, QByteArray> m_stagedBlobs;
    SaveStats m_lastSave;

    std::function<bool(const Row&)> m_filter;
    bool m_filtered = false;

    qsizetype m_cursor = -1;
    bool m_atEnd = true;
    bool m_atStart = true;
};

// Saves every listed table that is open and has something to save in one transaction
// across their files: a failure or a crash leaves all of them as they were, or all of
// them saved. Tables with nothing to save are left alone.
template <class... Rows>
Status saveTablesTogether(Table<Rows>&... tables)
{
    std::vector<TableFile::Changes> changes;
    changes.reserve(sizeof...(tables));
    std::vector<TableFile::JointSave> saves;
    std::vector<std::function<void(const SaveStats&)>> done;
    auto collect = [&](auto& table) {
        if (!table.needsSave())
            return;
        changes.push_back(table.changesToSave());
        saves.push_back({&table.file(), &changes.back(), {}});
        done.push_back([&table](const SaveStats& stats) { table.changesSaved(stats); });
    };
    (collect(tables), ...);
    if (Status status = TableFile::saveTogether(saves); !status)
        return status;
    for (size_t i = 0; i < saves.size(); ++i)
        done[i](saves[i].stats);
    return Status::ok();
}

} // namespace telvaris
