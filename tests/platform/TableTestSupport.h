/*
 * Helpers shared by the table tests. fileBytes and writeBytes move raw file bytes. contents,
 * cursorWalk and visibleKeys read a table three ways: all live rows, the cursor's walk and the
 * filtered view. placement and manyPlacements build rows. succeeded turns a Status or Result into
 * a gtest AssertionResult, so ASSERT_OK and EXPECT_OK show the status message when they fail.
 */
#pragma once
// Helpers shared by the table engine's tests.

#include "CatalogueLayouts.h"
#include "table/Table.h"

#include <QFile>
#include <QString>

#include <utility>
#include <vector>

namespace telvaris::testing {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A read failure yields a fixed marker instead of empty bytes, so a missing file does not
    // compare equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only if the file opens and the whole buffer is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every live row with its key, in the table's order.
template <class Row>
std::vector<std::pair<qint64, Row>> contents(const Table<Row>& table)
{
    std::vector<std::pair<qint64, Row>> rows;
    for (auto [key, row] : table.rows())
        rows.emplace_back(key, row);
    return rows;
}

// Keys the cursor visits from first() to the end.
template <class Row>
std::vector<qint64> cursorWalk(Table<Row>& table)
{
    std::vector<qint64> keys;
    // When first() finds no visible row, nothing is collected. The walk also stops as soon as
    // next() sets atEnd.
    for (bool on = table.first(); on && !table.atEnd(); table.next())
        keys.push_back(*table.currentKey());
    return keys;
}

// Keys of the filtered view, read in a const way, so the cursor does not move.
template <class Row>
std::vector<qint64> visibleKeys(const Table<Row>& table)
{
    std::vector<qint64> keys;
    for (auto entry : table.visibleRows())
        keys.push_back(entry.key);
    return keys;
}

// Order is left at its default, because the table assigns keys itself.
inline PlacementRow placement(const QString& name, const QString& group, qint32 photo)
{
    PlacementRow row;
    row.Name = name;
    row.Group = group;
    row.OrderPhotos = photo;
    return row;
}

// `count` placements spread over a few hundred folders, as an import leaves them.
inline std::vector<PlacementRow> manyPlacements(int count, const QString& nameSuffix = QString())
{
    std::vector<PlacementRow> rows;
    rows.reserve(size_t(count));
    // Integer division by 200 puts 200 rows in each folder: a count of 1000 fills folders 0 to 4,
    // with photo numbers 1 to 1000.
    for (int i = 0; i < count; ++i)
        rows.push_back(placement(QStringLiteral("IMG_%1.jpg").arg(i) + nameSuffix,
                                 QStringLiteral("/home/ana/Photos/%1").arg(i / 200), i + 1));
    return rows;
}

} // namespace telvaris::testing

#include <gtest/gtest.h>

namespace telvaris::testing {

// On failure the assertion message carries the status text, so the test output explains what went
// wrong.
inline ::testing::AssertionResult succeeded(const Status& status)
{
    if (status.isOk())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.message().toStdString();
}

template <class T>
::testing::AssertionResult succeeded(const Result<T>& result)
{
    return succeeded(result.status());
}

} // namespace telvaris::testing

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// ASSERT_OK returns from the enclosing void function on failure, while EXPECT_OK records the
// failure and goes on.
#define ASSERT_OK(expression) ASSERT_TRUE(::telvaris::testing::succeeded(expression))
#define EXPECT_OK(expression) EXPECT_TRUE(::telvaris::testing::succeeded(expression))
