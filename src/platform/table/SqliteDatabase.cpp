/*
 * Wraps the SQLite C library in move-only owners that report failures as Status values.
 * sqliteStatus turns any result code into a Status code with a message. SqliteDatabase opens a
 * connection and makes SqliteStatement objects; each statement keeps the raw connection pointer so
 * it can report the connection's last error. The usual order is prepare, bind, step or execute,
 * reset, then bind again. SqliteTransaction drives BEGIN IMMEDIATE, COMMIT and ROLLBACK through
 * SqliteDatabase::execute on a borrowed connection, which must outlive it.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <utility>

namespace telvaris {

// OK, DONE and ROW all count as success, so callers can pass a step's result straight in.
Status sqliteStatus(int resultCode, const QString& context, const char* detail)
{
    if (resultCode == SQLITE_OK || resultCode == SQLITE_DONE || resultCode == SQLITE_ROW)
        return Status::ok();
    Status::Code code = Status::Code::Failed;
    // Masking keeps the primary code of an extended one, e.g. SQLITE_IOERR_READ (266) & 0xff is
    // 10, SQLITE_IOERR, which maps to IoError. Codes not listed stay Failed.
    switch (resultCode & 0xff) {
    case SQLITE_NOTADB: code = Status::Code::NotADatabase; break;
    case SQLITE_CORRUPT: code = Status::Code::Corrupt; break;
    case SQLITE_FULL: code = Status::Code::DiskFull; break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: code = Status::Code::IoError; break;
    case SQLITE_READONLY: code = Status::Code::ReadOnly; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = Status::Code::Busy; break;
    case SQLITE_NOTFOUND: code = Status::Code::NotFound; break;
    default: break;
    }
    // The caller's detail wins; without one, SQLite's generic text for the code is used. An empty
    // context leaves the words without a "context: " prefix.
    const QString words = detail && *detail ? QString::fromUtf8(detail) : QString::fromUtf8(sqlite3_errstr(resultCode));
    return Status::error(code, context.isEmpty() ? words : context + QStringLiteral(": ") + words);
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, sqlite3* db) : m_statement(statement), m_db(db) {}

// Nulling the source means its destructor finalizes nothing, so each statement is finalized
// exactly once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_db(std::exchange(other.m_db, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // Our own statement is finalized before taking the other's; finalizing a null statement
        // does nothing.
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when this
    // method returns.
    sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindBlob(int index, const QByteArray& value)
{
    // A zero-length blob is still a blob, not NULL: constData() of an empty array is "".
    sqlite3_bind_blob64(m_statement, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_statement);
}

SqliteStep SqliteStatement::step()
{
    // Any code other than ROW or DONE becomes Failed; error() then tells why.
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW: return SqliteStep::Row;
    case SQLITE_DONE: return SqliteStep::Done;
    default: return SqliteStep::Failed;
    }
}

Status SqliteStatement::execute()
{
    const int rc = sqlite3_step(m_statement);
    Status status = rc == SQLITE_DONE || rc == SQLITE_ROW ? Status::ok() : error();
    // The reset comes after the status is taken, so the statement can run again on the next call.
    sqlite3_reset(m_statement);
    return status;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
}

Status SqliteStatement::error() const
{
    // When the connection records no error, SQLITE_ERROR is passed instead so the result is never
    // ok. The main database's file name becomes the context.
    const int rc = sqlite3_extended_errcode(m_db);
    return sqliteStatus(rc == SQLITE_OK ? SQLITE_ERROR : rc, QString::fromUtf8(sqlite3_db_filename(m_db, "main")),
                        sqlite3_errmsg(m_db));
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

int SqliteStatement::int32(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

std::string_view SqliteStatement::utf8(int column) const
{
    // The text is fetched before its byte count so the count matches the text. A NULL column gives
    // a null pointer and an empty view. The view lives only until the next step or reset.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    return {bytes, size_t(sqlite3_column_bytes(m_statement, column))};
}

QString SqliteStatement::text(int column) const
{
    const std::string_view bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QByteArray SqliteStatement::blob(int column) const
{
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    // A NULL column, and possibly a zero-length blob, gives a null pointer and an empty array.
    return bytes ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

// ---- SqliteDatabase ----

Result<SqliteDatabase> SqliteDatabase::open(const QString& path, Access access)
{
    // NOMUTEX leaves the connection without its own locking, so it must stay on one thread.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (access) {
    case Access::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Access::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Access::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    // SQLite may hand back a handle even when opening fails; its message is read before the handle
    // is closed.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Status status = sqliteStatus(rc, path, db ? sqlite3_errmsg(db) : nullptr);
        sqlite3_close(db);
        return status;
    }
    // Extended codes make later errors more specific; sqliteStatus still reduces them to primary
    // codes.
    sqlite3_extended_result_codes(db, 1);
    SqliteDatabase database;
    database.m_db = db;
    database.m_access = access;
    database.m_path = path;
    return database;
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_access(other.m_access), m_path(std::move(other.m_path))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        // The current connection is closed before this object takes over the other one.
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_access = other.m_access;
        m_path = std::move(other.m_path);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

void SqliteDatabase::close()
{
    // sqlite3_close_v2 defers the close until stray statements are finalized rather
    // than failing and leaking the connection.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

Status SqliteDatabase::execute(const QString& sql)
{
    if (!m_db)
        return Status::error(Status::Code::InvalidState, QStringLiteral("The database is not open"));
    char* message = nullptr;
    // On failure, sqlite3_exec allocates the message, which is freed below with sqlite3_free.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    Status status = rc == SQLITE_OK ? Status::ok() : sqliteStatus(sqlite3_extended_errcode(m_db), m_path, message);
    sqlite3_free(message);
    return status;
}

Result<SqliteStatement> SqliteDatabase::prepare(const QString& sql)
{
    if (!m_db)
        return Status::error(Status::Code::InvalidState, QStringLiteral("The database is not open"));
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The length is passed so SQLite need not look for a terminator. PERSISTENT marks the
    // statement as one that will be kept and reused.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                      nullptr);
    if (rc != SQLITE_OK)
        return sqliteStatus(sqlite3_extended_errcode(m_db), m_path, sqlite3_errmsg(m_db));
    return SqliteStatement(statement, m_db);
}

Result<qint64> SqliteDatabase::queryInt64(const QString& sql, qint64 fallback)
{
    Result<SqliteStatement> statement = prepare(sql);
    if (!statement)
        return statement.status();
    // When no row comes back, the fallback is returned. The temporary statement is finalized when
    // it goes out of scope on every path.
    switch (statement->step()) {
    case SqliteStep::Row: return statement->int64(0);
    case SqliteStep::Done: return fallback;
    case SqliteStep::Failed: break;
    }
    return statement->error();
}

qint64 SqliteDatabase::totalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

// ---- SqliteTransaction ----

SqliteTransaction::~SqliteTransaction()
{
    // Does nothing after a commit or after a failed begin, because m_active is false then.
    rollback();
}

Status SqliteTransaction::begin()
{
    Status status = m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    // A failed BEGIN leaves m_active false, so commit() then reports InvalidState.
    m_active = status.isOk();
    return status;
}

Status SqliteTransaction::commit()
{
    if (!m_active)
        return Status::error(Status::Code::InvalidState, QStringLiteral("No transaction to commit"));
    Status status = m_db.execute(QStringLiteral("COMMIT"));
    // A failed COMMIT (e.g. SQLITE_FULL while writing) leaves the transaction open;
    // the destructor then rolls it back.
    if (status)
        m_active = false;
    return status;
}

void SqliteTransaction::rollback()
{
    // A nonzero autocommit means no transaction is open, for example after SQLite rolled one back
    // itself. ROLLBACK is then skipped, but the guard is still cleared.
    if (m_active && m_db.isOpen() && !sqlite3_get_autocommit(m_db.handle()))
        m_db.execute(QStringLiteral("ROLLBACK"));
    m_active = false;
}

} // namespace telvaris
