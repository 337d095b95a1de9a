#pragma once
// A thin RAII layer over the SQLite C library: a connection, its prepared statements and
// a transaction guard. Failures come back as Status values. A connection and everything
// made from it belong to the thread that opened it.

#include "Status.h"

#include <QByteArray>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace telvaris {

class SqliteDatabase;

// Maps an SQLite result code (primary or extended) to our Status, with `context` (what
// we were doing, which file) in front of SQLite's own words.
Status sqliteStatus(int resultCode, const QString& context, const char* detail = nullptr);

enum class SqliteStep { Row, Done, Failed };

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    bool isValid() const { return m_statement != nullptr; }

    // Parameters count from 1, as in SQL.
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value);
    void clearBindings();

    SqliteStep step();
    // Runs a statement that returns no rows, then resets it for the next use.
    Status execute();
    void reset();
    // Why the last step failed.
    Status error() const;

    // Columns count from 0. Values of the current row; valid until the next step.
    bool isNull(int column) const;
    qint64 int64(int column) const;
    int int32(int column) const;
    // The UTF-8 bytes of a text column without copying.
    std::string_view utf8(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3_stmt* statement, sqlite3* db);

    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db = nullptr;
};

class SqliteDatabase {
public:
    enum class Access {
        ReadOnly,
        ReadWrite,          // the file must exist
        ReadWriteCreate,
    };

    static Result<SqliteDatabase> open(const QString& path, Access access);

    SqliteDatabase() = default;
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    bool isOpen() const { return m_db != nullptr; }
    Access access() const { return m_access; }
    const QString& path() const { return m_path; }
    // Finalize every statement made from this connection before closing it.
    void close();

    // Runs one or more statements that return no rows.
    Status execute(const QString& sql);
    Result<SqliteStatement> prepare(const QString& sql);
    // The first column of the first row of `sql`, e.g. a PRAGMA; `fallback` when no row.
    Result<qint64> queryInt64(const QString& sql, qint64 fallback = 0);

    // Rows changed by INSERT, UPDATE and DELETE since the connection opened.
    qint64 totalChanges() const;
    // The raw handle, for what this wrapper does not cover (e.g. tests' commit hooks).
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    Access m_access = Access::ReadOnly;
    QString m_path;
};

// BEGIN on begin(), COMMIT on commit(), ROLLBACK when it goes out of scope uncommitted.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db) : m_db(db) {}
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    // Takes the write lock at once (BEGIN IMMEDIATE), so a busy file fails here and not
    // half-way through the writes.
    Status begin();
    Status commit();
    void rollback();

private:
    SqliteDatabase& m_db;
    bool m_active = false;
};

} // namespace telvaris
