#pragma once
// How a typed row is stored: the table's file name, its layout version, its columns and
// how each maps to a field of the row. Built once per table; immutable afterwards, so any
// thread may read it.
//
// Stored forms: integers as INTEGER; texts as UTF-8 TEXT; a date as its Julian day
// (INTEGER), a time as milliseconds since midnight (INTEGER), NULL for an empty date or
// time. Blob columns are not fields of the row: the table keeps them in the file and
// reads them on demand.

#include "SqliteDatabase.h"
#include "StringPool.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <type_traits>
#include <variant>
#include <vector>

namespace telvaris {

enum class ColumnType { Integer, Text, Date, Time };

// Texts marked Repeated share one QString per distinct value when the table loads.
enum class TextValues { Distinct, Repeated };

struct ColumnDefinition {
    QString name;
    ColumnType type = ColumnType::Integer;
};

// The row-independent part of a layout: what the file holds.
struct TableSchema {
    QString fileName;
    int version = 1;
    QString keyColumn;                      // the number's column, or the internal row id
    std::vector<ColumnDefinition> columns;  // stored fields, without the key
    std::vector<QString> blobColumns;
};

template <class Row>
class TableLayout {
public:
    using Field = std::variant<qint32 Row::*, qint64 Row::*, QString Row::*, QDate Row::*, QTime Row::*>;
    struct Column {
        QString name;
        Field field;
        TextValues values = TextValues::Distinct;
    };

    // `version` grows when columns are added; a file of a lower version still opens
    // (missing columns read as empty) and is brought up to date by its next save.
    TableLayout(QString fileName, int version)
    {
        m_schema.fileName = std::move(fileName);
        m_schema.version = version;
        m_schema.keyColumn = QStringLiteral("RowKey");
    }

    // The auto-increment number: 1, 2, 3 ... in order of first post, never reused. It is
    // the rows' key. Without one the table numbers its rows internally in the same way.
    TableLayout& number(QString name, qint32 Row::* field)
    {
        m_schema.keyColumn = std::move(name);
        m_number = field;
        return *this;
    }

    template <class T>
    TableLayout& column(QString name, T Row::* field, TextValues values = TextValues::Distinct)
    {
        static_assert(std::is_same_v<T, qint32> || std::is_same_v<T, qint64> || std::is_same_v<T, QString>
                          || std::is_same_v<T, QDate> || std::is_same_v<T, QTime>,
                      "a column is an integer, a text, a date or a time");
        ColumnType type = ColumnType::Integer;
        if constexpr (std::is_same_v<T, QString>)
            type = ColumnType::Text;
        else if constexpr (std::is_same_v<T, QDate>)
            type = ColumnType::Date;
        else if constexpr (std::is_same_v<T, QTime>)
            type = ColumnType::Time;
        m_schema.columns.push_back({name, type});
        m_columns.push_back({std::move(name), Field(field), values});
        return *this;
    }

    TableLayout& blob(QString name)
    {
        m_schema.blobColumns.push_back(std::move(name));
        return *this;
    }

    const TableSchema& schema() const { return m_schema; }
    const QString& fileName() const { return m_schema.fileName; }
    int version() const { return m_schema.version; }
    const std::vector<Column>& columns() const { return m_columns; }
    // Null when the rows have no number field of their own.
    qint32 Row::* numberField() const { return m_number; }

    // Binds every column of `row` to consecutive parameters from `firstParameter`.
    void bind(const Row& row, SqliteStatement& statement, int firstParameter) const
    {
        int parameter = firstParameter;
        for (const Column& column : m_columns) {
            std::visit([&](auto member) { bindValue(statement, parameter, row.*member); }, column.field);
            ++parameter;
        }
    }

    // Reads every column of the current result row, from `firstColumn` on, into `row`.
    // `pools` holds one StringPool per column (only Repeated texts use theirs).
    void read(Row& row, const SqliteStatement& statement, int firstColumn, std::vector<StringPool>& pools) const
    {
        int index = firstColumn;
        for (size_t i = 0; i < m_columns.size(); ++i, ++index) {
            const Column& column = m_columns[i];
            std::visit(
                [&](auto member) {
                    readValue(statement, index, row.*member, column.values == TextValues::Repeated ? &pools[i] : nullptr);
                },
                column.field);
        }
    }

private:
    static void bindValue(SqliteStatement& s, int index, qint32 value) { s.bindInt64(index, value); }
    static void bindValue(SqliteStatement& s, int index, qint64 value) { s.bindInt64(index, value); }
    static void bindValue(SqliteStatement& s, int index, const QString& value) { s.bindText(index, value); }
    static void bindValue(SqliteStatement& s, int index, const QDate& value)
    {
        if (value.isValid())
            s.bindInt64(index, value.toJulianDay());
        else
            s.bindNull(index);
    }
    static void bindValue(SqliteStatement& s, int index, const QTime& value)
    {
        if (value.isValid())
            s.bindInt64(index, value.msecsSinceStartOfDay());
        else
            s.bindNull(index);
    }

    static void readValue(const SqliteStatement& s, int index, qint32& value, StringPool*) { value = s.int32(index); }
    static void readValue(const SqliteStatement& s, int index, qint64& value, StringPool*) { value = s.int64(index); }
    static void readValue(const SqliteStatement& s, int index, QString& value, StringPool* pool)
    {
        const std::string_view bytes = s.utf8(index);
        if (bytes.empty())
            value = QString();
        else if (pool)
            value = pool->intern(bytes);
        else
            value = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    static void readValue(const SqliteStatement& s, int index, QDate& value, StringPool*)
    {
        value = s.isNull(index) ? QDate() : QDate::fromJulianDay(s.int64(index));
    }
    static void readValue(const SqliteStatement& s, int index, QTime& value, StringPool*)
    {
        constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
        const qint64 msecs = s.isNull(index) ? -1 : s.int64(index);
        value = msecs >= 0 && msecs < msecsPerDay ? QTime::fromMSecsSinceStartOfDay(int(msecs)) : QTime();
    }

    TableSchema m_schema;
    std::vector<Column> m_columns;
    qint32 Row::* m_number = nullptr;
};

} // namespace telvaris
