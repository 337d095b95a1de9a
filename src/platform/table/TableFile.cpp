/*
 * Keeps one table of rows in an SQLite file. It opens and checks a file read-only, returns its
 * rows in key order, reads blobs on demand, and saves either the changes in place or a whole new
 * file that is renamed over the old one. open() records the file's layout version and which schema
 * columns and blob tables the file holds. upgradeSchema later adds whatever an older layout lacks,
 * and scan() and blob() use the same record to avoid asking for absent parts. All three save paths
 * share writeChanges: saveChanges runs one transaction on the file's own connection, saveWholeFile
 * writes a temporary file, and saveTogether attaches several files to one connection so they
 * commit together. Every failure comes back as a Status whose sentence names the file.
 */
#include "TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace telvaris {

namespace {

// A file holds three kinds of table: rows, keyed by the schema's key column; meta, for named
// numbers such as the high water; and one blob table for each blob column.
const QString rowsTable = QStringLiteral("rows");
const QString metaTable = QStringLiteral("meta");
const QString highWaterName = QStringLiteral("highWater");

// Each blob column has its own table, so a column "photo" lives in "blob_photo". The result is not
// quoted; callers quote it.
QString blobTable(const QString& column)
{
    return QStringLiteral("blob_") + column;
}

// A table name inside one of the databases of a connection ("main" or an attached one).
QString qualified(const QString& schema, const QString& table)
{
    // Schema and table are quoted separately, so "main" and "rows" give "main"."rows" rather than
    // one quoted name containing a dot.
    return quotedIdentifier(schema) + QLatin1Char('.') + quotedIdentifier(table);
}

QString sqlType(ColumnType type)
{
    // Only Text becomes TEXT; every other column type is declared INTEGER.
    return type == ColumnType::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
}

// Flushes a file or a folder to the disk, so that a rename is not durable before the
// bytes it points at.
bool syncToDisk(const QString& path)
{
#ifdef Q_OS_UNIX
    // The path is opened read-only only to get a descriptor for fsync. This also works on a
    // folder, which is how saveWholeFile flushes the directory entry of a rename.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    // Off Unix nothing is flushed and success is reported, so callers never fail there for want of
    // a sync.
    Q_UNUSED(path);
    return true;
#endif
}

Status fileStatus(Status::Code code, const QString& path, const QString& what)
{
    // The message starts with the path in native separators and then appends the given clause, for
    // example "The table file <path> could not be saved (<detail>)."
    return Status::error(code, QStringLiteral("The table file %1 %2").arg(QDir::toNativeSeparators(path), what));
}

// Turns a failure met while reading a file into a sentence about that file.
Status readFailure(const QString& path, const Status& status, SqliteDatabase& db)
{
    // When a connection is open, SQLite's own last message is preferred as the detail; without a
    // connection only the status message is left.
    const QString detail = db.isOpen() ? QString::fromUtf8(sqlite3_errmsg(db.handle())) : status.message();
    // Only the code chooses the wording: NotADatabase and Corrupt get their own sentences, and
    // every other code reads "could not be read".
    switch (status.code()) {
    case Status::Code::NotADatabase:
        return fileStatus(status.code(), path, QStringLiteral("is not a table of this program: it is not an SQLite database."));
    case Status::Code::Corrupt:
        return fileStatus(status.code(), path, QStringLiteral("is damaged or cut short (%1).").arg(detail));
    default:
        return fileStatus(status.code(), path, QStringLiteral("could not be read (%1).").arg(detail));
    }
}

Status writeFailure(const QString& path, const Status& status, SqliteDatabase& db)
{
    // The connection's message is used only while SQLite actually records an error. Failures from
    // outside SQLite, such as a failed flush or rename passed in as a status, fall back to the
    // status's own message.
    const QString detail = db.isOpen() && sqlite3_errcode(db.handle()) != SQLITE_OK
                               ? QString::fromUtf8(sqlite3_errmsg(db.handle()))
                               : status.message();
    return fileStatus(status.code(), path, QStringLiteral("could not be saved (%1).").arg(detail));
}

// Sniffs the header before SQLite sees the file: SQLite takes a file shorter than a
// header for an empty database, which would call a stray text file "not ours" instead of
// "not a database".
bool hasSqliteMagic(const QString& path)
{
    // The 16-byte header that starts every SQLite 3 database. The trailing NUL is part of it,
    // which is why the length is given explicitly.
    static const QByteArray magic("SQLite format 3\0", 16);
    QFile file(path);
    // A file that cannot be opened, or is shorter than 16 bytes, compares unequal and counts as
    // not a database.
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

bool isHotJournalOnReadOnly(const SqliteDatabase& db)
{
    // SQLITE_READONLY_ROLLBACK is the extended code SQLite gives when a read-only connection finds
    // a hot journal it may not roll back.
    return db.isOpen() && sqlite3_extended_errcode(db.handle()) == SQLITE_READONLY_ROLLBACK;
}

} // namespace

// Wraps a name in double quotes and doubles every quote inside it, so ab"c becomes "ab""c". Any
// schema, table or column name can then be spliced into SQL text.
QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The schema stays fixed for the object's life; only the path changes.
TableFile::TableFile(TableSchema schema) : m_schema(std::move(schema)) {}

void TableFile::setPath(const QString& path)
{
    // Closing first drops the connection and clears m_fileRead, so a new path needs a whole-file
    // save until open() succeeds on it.
    close();
    m_path = path;
}

bool TableFile::exists() const
{
    return QFileInfo::exists(m_path);
}

bool TableFile::needsWholeFile() const
{
    // A whole-file save is required until a file has been read, and again whenever the file has
    // since vanished from disk.
    return !m_fileRead || !exists();
}

QString TableFile::describe() const
{
    return QDir::toNativeSeparators(m_path);
}

void TableFile::close()
{
    // Blob readers are prepared statements of m_db, so they are cleared before the connection
    // closes.
    m_blobReaders.clear();
    m_db.close();
    m_fileRead = false;
}

Status TableFile::checkIdentity(SqliteDatabase& db, int* fileVersion, const QString& schema)
{
    // Checks in a fixed order: the application id first (another program's database), then a
    // layout newer than the schema, then a missing version. fileVersion is written only when all
    // three pass.
    const Result<qint64> applicationId =
        db.queryInt64(QStringLiteral("PRAGMA %1.application_id").arg(quotedIdentifier(schema)));
    if (!applicationId)
        return readFailure(m_path, applicationId.status(), db);
    if (*applicationId != tableApplicationId)
        return fileStatus(Status::Code::ForeignFile, m_path,
                          QStringLiteral("is not a table of this program: it is an SQLite database of another kind."));
    const Result<qint64> version = db.queryInt64(QStringLiteral("PRAGMA %1.user_version").arg(quotedIdentifier(schema)));
    if (!version)
        return readFailure(m_path, version.status(), db);
    // A layout newer than the schema's is refused. Older layouts pass here; readColumns tolerates
    // their gaps and the next in-place save upgrades them.
    if (*version > m_schema.version)
        return fileStatus(Status::Code::NewerLayout, m_path,
                          QStringLiteral("was written by a newer version of the program (table layout %1; this "
                                         "version reads layouts up to %2).")
                              .arg(*version)
                              .arg(m_schema.version));
    // createSchema always stamps user_version with the schema's version, which is at least 1 for
    // any accepted file, so 0 or less cannot come from a file written by this code.
    if (*version < 1)
        return fileStatus(Status::Code::Corrupt, m_path, QStringLiteral("is damaged: it has no layout version."));
    *fileVersion = int(*version);
    return Status::ok();
}

Status TableFile::readColumns(SqliteDatabase& db, int fileVersion)
{
    // For an older layout, absent columns and blob tables are only recorded; for the current
    // layout each one is corruption.
    const bool current = fileVersion == m_schema.version;
    // table_info returns one row per column of rows. Column 1 is the name, and column 5 is the
    // position in the primary key, where 1 marks the first key column.
    Result<SqliteStatement> info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedIdentifier(rowsTable)));
    if (!info)
        return readFailure(m_path, info.status(), db);
    QStringList names;
    bool keyFound = false;
    for (;;) {
        const SqliteStep step = info->step();
        if (step == SqliteStep::Failed)
            return readFailure(m_path, info->error(), db);
        if (step == SqliteStep::Done)
            break;
        const QString name = info->text(1);
        names << name;
        if (name == m_schema.keyColumn && info->int64(5) == 1)
            keyFound = true;
    }
    // No rows from table_info means there is no rows table at all.
    if (names.isEmpty())
        return fileStatus(Status::Code::Corrupt, m_path, QStringLiteral("is damaged: it holds no rows table."));
    if (!keyFound)
        return fileStatus(Status::Code::Corrupt, m_path,
                          QStringLiteral("is damaged: its rows have no key column %1.").arg(m_schema.keyColumn));
    // m_columnInFile is indexed exactly like m_schema.columns; scan() and upgradeSchema() rely on
    // that pairing.
    m_columnInFile.assign(m_schema.columns.size(), false);
    for (size_t i = 0; i < m_schema.columns.size(); ++i) {
        m_columnInFile[i] = names.contains(m_schema.columns[i].name);
        if (!m_columnInFile[i] && current)
            return fileStatus(Status::Code::Corrupt, m_path,
                              QStringLiteral("is damaged: it lacks the column %1.").arg(m_schema.columns[i].name));
    }

    Result<SqliteStatement> tableExists =
        db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    if (!tableExists)
        return readFailure(m_path, tableExists.status(), db);
    // One statement is reset and rebound for each name. Table names are unique in sqlite_schema,
    // so the count is 0 or 1.
    auto hasTable = [&](const QString& name) -> Result<bool> {
        tableExists->reset();
        tableExists->bindText(1, name);
        // A count query always yields a row, so any other step result is a read failure.
        if (tableExists->step() != SqliteStep::Row)
            return readFailure(m_path, tableExists->error(), db);
        return tableExists->int64(0) > 0;
    };
    const Result<bool> metaFound = hasTable(metaTable);
    if (!metaFound)
        return metaFound.status();
    // Every layout must have the meta table, because the high water is stored there.
    if (!*metaFound)
        return fileStatus(Status::Code::Corrupt, m_path, QStringLiteral("is damaged: it lacks its numbering."));
    // Blob tables follow the same rule as columns: each one is recorded, and each is required only
    // at the current layout.
    m_blobTableInFile.assign(m_schema.blobColumns.size(), false);
    for (size_t i = 0; i < m_schema.blobColumns.size(); ++i) {
        const Result<bool> found = hasTable(blobTable(m_schema.blobColumns[i]));
        if (!found)
            return found.status();
        m_blobTableInFile[i] = *found;
        if (!*found && current)
            return fileStatus(Status::Code::Corrupt, m_path,
                              QStringLiteral("is damaged: it lacks the pictures of column %1.").arg(m_schema.blobColumns[i]));
    }
    return Status::ok();
}

Result<SqliteDatabase> TableFile::openForReading(int* fileVersion)
{
    // Read-only, so that a file that is not ours is never touched. A hot journal (a save
    // cut short by a crash) needs a writable connection to be undone first.
    Result<SqliteDatabase> db = SqliteDatabase::open(m_path, SqliteDatabase::Access::ReadOnly);
    if (!db)
        return fileStatus(db.status().code(), m_path, QStringLiteral("could not be opened (%1).").arg(db.status().message()));
    Status status = checkIdentity(*db, fileVersion);
    // Only a hot-journal refusal leads to a retry. Reopening read-write and reading the identity
    // again lets SQLite roll the journal back, and the writable connection is then the one
    // returned.
    if (!status && isHotJournalOnReadOnly(*db)) {
        db = SqliteDatabase::open(m_path, SqliteDatabase::Access::ReadWrite);
        if (!db)
            return fileStatus(db.status().code(), m_path,
                              QStringLiteral("could not be opened (%1).").arg(db.status().message()));
        status = checkIdentity(*db, fileVersion);
    }
    if (!status)
        return status;
    // Waits up to 2000 ms for another connection's lock to clear before an access fails as busy.
    sqlite3_busy_timeout(db->handle(), 2000);
    return db;
}

Result<TableFile::Opened> TableFile::open()
{
    // Any earlier connection and read state are dropped first. Every failure below therefore
    // leaves the object closed with m_fileRead false.
    close();
    const QFileInfo info(m_path);
    // A missing file returns a default Opened and leaves m_fileRead false, so the next save must
    // be whole.
    if (!info.exists())
        return Opened{};
    // A directory or any other non-file at the path is reported as an I/O error.
    if (!info.isFile())
        return fileStatus(Status::Code::IoError, m_path, QStringLiteral("is not a file."));
    // A zero-length file is an empty SQLite database: nothing to lose, start empty.
    if (info.size() == 0)
        return Opened{};

    if (!hasSqliteMagic(m_path))
        return fileStatus(Status::Code::NotADatabase, m_path,
                          QStringLiteral("is not a table of this program: it is not an SQLite database."));
    int fileVersion = 0;
    Result<SqliteDatabase> db = openForReading(&fileVersion);
    if (!db)
        return db.status();
    // If readColumns fails, the three queries below are skipped and its status is returned.
    Status status = readColumns(*db, fileVersion);
    Opened opened;
    opened.existed = true;
    if (status) {
        const Result<qint64> highWater = db->queryInt64(
            QStringLiteral("SELECT max(value) FROM %1 WHERE name = '%2'").arg(quotedIdentifier(metaTable), highWaterName));
        const Result<qint64> maxKey = db->queryInt64(QStringLiteral("SELECT max(%1) FROM %2")
                                                          .arg(quotedIdentifier(m_schema.keyColumn), quotedIdentifier(rowsTable)));
        const Result<qint64> count = db->queryInt64(QStringLiteral("SELECT count(*) FROM %1").arg(quotedIdentifier(rowsTable)));
        if (!highWater)
            status = readFailure(m_path, highWater.status(), *db);
        else if (!maxKey)
            status = readFailure(m_path, maxKey.status(), *db);
        else if (!count)
            status = readFailure(m_path, count.status(), *db);
        else {
            // The larger of the stored high water and the largest key wins, so a file whose meta
            // lags its rows never hands out a key already in use. For example, meta 10 with keys
            // up to 12 gives 12.
            opened.highWater = std::max(*highWater, *maxKey);
            opened.rowCount = *count;
        }
    }
    if (!status)
        return status;
    // The connection is kept and the file counted as read only after every check and query has
    // succeeded.
    m_db = std::move(*db);
    m_fileVersion = fileVersion;
    m_fileRead = true;
    return opened;
}

Result<SqliteStatement> TableFile::scan()
{
    // Needs a successful open(). After a save closes or replaces the connection without reopening
    // it, this reports InvalidState.
    if (!m_fileRead || !m_db.isOpen())
        return Status::error(Status::Code::InvalidState, QStringLiteral("The table file is not open"));
    QStringList columns{quotedIdentifier(m_schema.keyColumn)};
    for (size_t i = 0; i < m_schema.columns.size(); ++i)
        columns << (m_columnInFile[i] ? quotedIdentifier(m_schema.columns[i].name) : QStringLiteral("NULL"));
    Result<SqliteStatement> statement = m_db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                                         .arg(columns.join(QLatin1Char(',')), quotedIdentifier(rowsTable),
                                                              quotedIdentifier(m_schema.keyColumn)));
    if (!statement)
        return readFailure(m_path, statement.status(), m_db);
    return statement;
}

Status TableFile::createSchema(SqliteDatabase& db)
{
    // The key is declared INTEGER PRIMARY KEY, which makes it SQLite's rowid, so key lookups and
    // the ORDER BY in scan() use the table's own order.
    QStringList columns{quotedIdentifier(m_schema.keyColumn) + QStringLiteral(" INTEGER PRIMARY KEY")};
    for (const ColumnDefinition& column : m_schema.columns)
        columns << quotedIdentifier(column.name) + QLatin1Char(' ') + sqlType(column.type);
    // One script creates rows, meta and every blob table. It then stamps application_id and
    // user_version so that checkIdentity accepts the file later. The names are unqualified, so it
    // acts on the connection's main database.
    QString sql = QStringLiteral("CREATE TABLE %1(%2);").arg(quotedIdentifier(rowsTable), columns.join(QLatin1Char(',')));
    sql += QStringLiteral("CREATE TABLE %1(name TEXT PRIMARY KEY, value INTEGER);").arg(quotedIdentifier(metaTable));
    for (const QString& blob : m_schema.blobColumns)
        sql += QStringLiteral("CREATE TABLE %1(key INTEGER PRIMARY KEY, data BLOB NOT NULL);").arg(quotedIdentifier(blobTable(blob)));
    sql += QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2;").arg(tableApplicationId).arg(m_schema.version);
    return db.execute(sql);
}

Status TableFile::upgradeSchema(SqliteDatabase& db, const QString& schema)
{
    // At the current layout nothing is run. Otherwise only what readColumns found absent is added,
    // qualified to the given attached schema, and user_version is raised. Existing rows get NULL
    // in each added column.
    if (m_fileVersion == m_schema.version)
        return Status::ok();
    QString sql;
    for (size_t i = 0; i < m_schema.columns.size(); ++i)
        if (!m_columnInFile[i])
            sql += QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;")
                       .arg(qualified(schema, rowsTable), quotedIdentifier(m_schema.columns[i].name), sqlType(m_schema.columns[i].type));
    for (size_t i = 0; i < m_schema.blobColumns.size(); ++i)
        if (!m_blobTableInFile[i])
            sql += QStringLiteral("CREATE TABLE %1(key INTEGER PRIMARY KEY, data BLOB NOT NULL);")
                       .arg(qualified(schema, blobTable(m_schema.blobColumns[i])));
    sql += QStringLiteral("PRAGMA %1.user_version = %2;").arg(quotedIdentifier(schema)).arg(m_schema.version);
    // Runs inside the caller's transaction, so a failed save also leaves the file's layout version
    // unchanged.
    return db.execute(sql);
}

void TableFile::notify(SavePoint point) const
{
    // The observer is optional; without one, save points pass silently.
    if (m_saveObserver)
        m_saveObserver(point);
}

Status TableFile::writeChanges(SqliteDatabase& db, const Changes& changes, SaveStats& stats, const QString& schema)
{
    // The steps run in a fixed order: row upserts, row deletions together with their blobs, staged
    // blobs, and the high water last. The caller owns the transaction. The first failure stops
    // everything, and stats count only the steps that finished.
    if (!changes.written.empty()) {
        QStringList names{quotedIdentifier(m_schema.keyColumn)};
        QStringList parameters{QStringLiteral("?1")};
        for (size_t i = 0; i < m_schema.columns.size(); ++i) {
            names << quotedIdentifier(m_schema.columns[i].name);
            // ?1 is the key and ?(i+2) is schema column i, so three columns use ?2 to ?4.
            // changes.bindRow must bind in that numbering.
            parameters << QStringLiteral("?%1").arg(i + 2);
        }
        // OR REPLACE makes each written key either a new row or a full replacement of the row with
        // that key.
        Result<SqliteStatement> insert = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1(%2) VALUES(%3)")
                                                         .arg(qualified(schema, rowsTable), names.join(QLatin1Char(',')),
                                                              parameters.join(QLatin1Char(','))));
        if (!insert)
            return insert.status();
        for (const qint64 key : changes.written) {
            insert->bindInt64(1, key);
            changes.bindRow(key, *insert);
            if (Status status = insert->execute(); !status)
                return status;
            ++stats.rowsWritten;
            notify(SavePoint::RowWritten);
        }
    }

    if (!changes.deleted.empty()) {
        // One DELETE is prepared for each table and reused for every key. Index 0 targets rows by
        // the key column; the others target the blob tables by their "key" column, so a deleted
        // row loses its blobs in every blob column.
        std::vector<SqliteStatement> removals;
        QStringList tables{qualified(schema, rowsTable)};
        for (const QString& blob : m_schema.blobColumns)
            tables << qualified(schema, blobTable(blob));
        for (int i = 0; i < tables.size(); ++i) {
            const QString key = i == 0 ? quotedIdentifier(m_schema.keyColumn) : QStringLiteral("key");
            Result<SqliteStatement> removal = db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(tables[i], key));
            if (!removal)
                return removal.status();
            removals.push_back(std::move(*removal));
        }
        for (const qint64 key : changes.deleted) {
            for (SqliteStatement& removal : removals) {
                removal.bindInt64(1, key);
                if (Status status = removal.execute(); !status)
                    return status;
            }
            // A deletion counts once per key, however many tables it touched, and it notifies
            // RowWritten just as a written row does.
            ++stats.rowsDeleted;
            notify(SavePoint::RowWritten);
        }
    }

    for (const StagedBlob& blob : changes.blobs) {
        const QString table = qualified(schema, blobTable(m_schema.blobColumns.at(size_t(blob.column))));
        // An empty byte array removes the stored blob for that key and column; a non-empty one
        // inserts or replaces it. A fresh statement is prepared for each staged blob.
        Result<SqliteStatement> statement =
            db.prepare(blob.bytes.isEmpty() ? QStringLiteral("DELETE FROM %1 WHERE key = ?1").arg(table)
                                            : QStringLiteral("INSERT OR REPLACE INTO %1(key, data) VALUES(?1, ?2)").arg(table));
        if (!statement)
            return statement.status();
        statement->bindInt64(1, blob.key);
        if (!blob.bytes.isEmpty())
            statement->bindBlob(2, blob.bytes);
        if (Status status = statement->execute(); !status)
            return status;
        ++stats.blobsWritten;
        notify(SavePoint::RowWritten);
    }

    // The high water is written on every save, even one with no row changes.
    Result<SqliteStatement> meta =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1(name, value) VALUES(?1, ?2)").arg(qualified(schema, metaTable)));
    if (!meta)
        return meta.status();
    meta->bindText(1, highWaterName);
    meta->bindInt64(2, changes.highWater);
    if (Status status = meta->execute(); !status)
        return status;
    // Fires after the last write but before the caller commits, so the observer sees a save that
    // is complete yet still undoable.
    notify(SavePoint::BeforeCommit);
    return Status::ok();
}

Status TableFile::connectForWriting()
{
    // An open writable connection is reused as it is. A read-only one, or none, is replaced below.
    if (m_db.isOpen() && m_db.access() != SqliteDatabase::Access::ReadOnly)
        return Status::ok();
    m_blobReaders.clear();
    m_db.close();
    Result<SqliteDatabase> db = SqliteDatabase::open(m_path, SqliteDatabase::Access::ReadWrite);
    if (!db)
        return writeFailure(m_path, db.status(), m_db);
    sqlite3_busy_timeout(db->handle(), 2000);
    // The file must still be the table we read; a rollback journal (not WAL) keeps a
    // closed table one self-contained file.
    int fileVersion = 0;
    // Checking the identity again catches a file that was replaced on disk since open(). As a side
    // effect, this read also rolls back any hot journal.
    if (Status status = checkIdentity(*db, &fileVersion); !status)
        return status;
    if (Status status = db->execute(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;")); !status)
        return writeFailure(m_path, status, *db);
    // The writable connection replaces the reading one, and blob() and scan() use it from now on.
    m_db = std::move(*db);
    return Status::ok();
}

void TableFile::undoFailedSave()
{
    // After an I/O error SQLite may leave the half-written pages in the file, with the
    // journal beside it, until a connection next reads it. Do that read now, so that the
    // file holds its previous content again as soon as the save has failed.
    m_blobReaders.clear();
    m_db.close();
    Result<SqliteDatabase> db = SqliteDatabase::open(m_path, SqliteDatabase::Access::ReadWrite);
    int fileVersion = 0;
    if (db)
        checkIdentity(*db, &fileVersion);
}

Result<SaveStats> TableFile::saveChanges(const Changes& changes)
{
    if (Status status = connectForWriting(); !status)
        return status;
    SaveStats stats;
    // totalChanges is cumulative for the connection, so the rows changed by this save are the
    // difference taken across it.
    const qint64 changesBefore = m_db.totalChanges();
    {
        SqliteTransaction transaction(m_db);
        Status status = transaction.begin();
        if (status)
            status = upgradeSchema(m_db);
        if (status)
            status = writeChanges(m_db, changes, stats);
        if (status)
            status = transaction.commit();
        if (!status) {
            // The report is built before rollback, which would otherwise replace the connection's
            // last error message.
            const Status reported = writeFailure(m_path, status, m_db);
            transaction.rollback();
            undoFailedSave();
            return reported;
        }
    }
    notify(SavePoint::Committed);
    // Only after the commit does the in-memory layout record switch to the current version.
    fileNowCurrent();
    stats.changes = m_db.totalChanges() - changesBefore;
    return stats;
}

Result<SaveStats> TableFile::saveWholeFile(const Changes& changes)
{
    // Written beside the table and renamed over it only when complete, so a crash leaves
    // either the old file or the new one.
    const QString temporary = m_path + QStringLiteral(".new");
    // Leftovers from an interrupted earlier attempt are removed, so the new file starts empty and
    // no stale journal is played back into it.
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    // The live connection is closed and the file counted as unread. Any failure from here on
    // leaves the object needing another whole-file save, while the original file stays as it was.
    m_blobReaders.clear();
    m_db.close();
    m_fileRead = false;

    SaveStats stats;
    stats.wholeFile = true;
    SqliteDatabase db;
    // Builds the message while db may still hold SQLite's error, then deletes the partial
    // temporary file and its journal.
    auto failed = [&](const Status& status) -> Result<SaveStats> {
        Status reported = writeFailure(m_path, status, db);
        db.close();
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        return reported;
    };
    {
        Result<SqliteDatabase> opened = SqliteDatabase::open(temporary, SqliteDatabase::Access::ReadWriteCreate);
        if (!opened)
            return failed(opened.status());
        db = std::move(*opened);
        // Nothing to roll back in a file nobody reads yet: no journal; the sync below
        // and the rename make it durable.
        if (Status status = db.execute(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = FULL;")); !status)
            return failed(status);
        if (Status status = db.execute(QStringLiteral("BEGIN")); !status)
            return failed(status);
        if (Status status = createSchema(db); !status)
            return failed(status);
        if (Status status = writeChanges(db, changes, stats); !status)
            return failed(status);
        if (Status status = db.execute(QStringLiteral("COMMIT")); !status)
            return failed(status);
        // A fresh connection's totalChanges counts exactly what this save did.
        stats.changes = db.totalChanges();
        db.close();
    }
    // The temporary file is flushed before the rename, so the table's name never points at
    // unflushed bytes.
    if (!syncToDisk(temporary))
        return failed(Status::error(Status::Code::IoError, QStringLiteral("the new file could not be flushed to disk")));

    // A journal left beside a missing or empty file would be played back into the new
    // file on its first read and wreck it.
    const QString journal = m_path + QStringLiteral("-journal");
    if (QFile::exists(journal)) {
        // The stray journal is renamed aside under the damaged-file naming rather than deleted;
        // failing to move it stops the save before the rename.
        const Result<QString> moved = moveDamagedFileAside(journal);
        if (!moved)
            return failed(moved.status());
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing file at the target. On error the temporary file
    // is removed and the old table remains.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(m_path).toStdString(), error);
    if (error)
        return failed(Status::error(Status::Code::IoError, QString::fromStdString(error.message())));
    // Flushing the folder makes the rename itself durable. Its result is not checked, because the
    // new file is already in place.
    syncToDisk(QFileInfo(m_path).absolutePath());

    // The new file is counted as read at the current layout, with every column and blob table
    // present. m_db stays closed until blob() or the next save opens it.
    m_fileRead = true;
    m_fileVersion = m_schema.version;
    m_columnInFile.assign(m_schema.columns.size(), true);
    m_blobTableInFile.assign(m_schema.blobColumns.size(), true);
    return stats;
}

Result<SaveStats> TableFile::save(const Changes& changes)
{
    // Refuses an in-place save while the file has not been read or has vanished, because the
    // changes alone would not recreate the whole table.
    if (needsWholeFile() && !changes.wholeFile)
        return Status::error(Status::Code::InvalidState, QStringLiteral("The table file %1 must be written whole").arg(describe()));
    return changes.wholeFile ? saveWholeFile(changes) : saveChanges(changes);
}

void TableFile::fileNowCurrent()
{
    // Readers are dropped only when the layout actually changed, since they were prepared against
    // the old schema.
    if (m_fileVersion != m_schema.version) {
        m_fileVersion = m_schema.version;
        m_columnInFile.assign(m_schema.columns.size(), true);
        m_blobTableInFile.assign(m_schema.blobColumns.size(), true);
        m_blobReaders.clear();
    }
}

Status TableFile::saveTogether(std::vector<JointSave>& saves)
{
    // Nothing to save succeeds at once.
    if (saves.empty())
        return Status::ok();
    // A single file takes the ordinary save path, with no attaching.
    if (saves.size() == 1) {
        Result<SaveStats> saved = saves.front().file->save(*saves.front().changes);
        if (!saved)
            return saved.status();
        saves.front().stats = *saved;
        return Status::ok();
    }
    // Checked for every file before any is touched, so a refusal writes nothing.
    for (const JointSave& save : saves)
        if (save.file->needsWholeFile() && !save.changes->wholeFile)
            return Status::error(Status::Code::InvalidState,
                                 QStringLiteral("The table file %1 must be written whole").arg(save.file->describe()));

    // A file to be written whole first becomes an empty table (an empty table and no file
    // read the same); its rows then go into the joint transaction like any other change.
    std::vector<TableFile*> madeEmpty;
    // Files already replaced by empty tables hold no rows after a later failure. Marking them
    // unread forces a whole-file save for each one next time.
    auto forgetMadeEmpty = [&] {
        for (TableFile* file : madeEmpty)
            file->m_fileRead = false;
    };
    for (JointSave& save : saves) {
        // Stats are reset for every entry, so each one reports only this joint save.
        save.stats = SaveStats{};
        if (!save.changes->wholeFile)
            continue;
        Changes empty;
        empty.wholeFile = true;
        // Empty changes make saveWholeFile produce a fresh file with the current layout and no
        // rows. The real rows follow in the joint transaction.
        Result<SaveStats> made = save.file->saveWholeFile(empty);
        if (!made) {
            forgetMadeEmpty();
            return made.status();
        }
        madeEmpty.push_back(save.file);
        save.stats.wholeFile = true;
    }

    // One connection with every file attached and rollback journals: SQLite then commits
    // through a super-journal, and a crash at any moment leaves every file as it was before
    // or every file as it is after.
    TableFile& first = *saves.front().file;
    // Every file's own connection is closed first, so only the joint connection holds the files.
    for (JointSave& save : saves) {
        save.file->m_blobReaders.clear();
        save.file->m_db.close();
    }
    Result<SqliteDatabase> opened = SqliteDatabase::open(first.m_path, SqliteDatabase::Access::ReadWrite);
    if (!opened) {
        forgetMadeEmpty();
        return writeFailure(first.m_path, opened.status(), first.m_db);
    }
    SqliteDatabase db = std::move(*opened);
    sqlite3_busy_timeout(db.handle(), 2000);
    std::vector<QString> schemas;
    Status status;
    for (size_t i = 0; i < saves.size() && status; ++i) {
        TableFile& file = *saves[i].file;
        // The first file is the connection's main database, and the others attach as t1, t2 and so
        // on; three saves give main, t1, t2.
        schemas.push_back(i == 0 ? QStringLiteral("main") : QStringLiteral("t%1").arg(i));
        if (i > 0) {
            // The path is bound as a parameter, while the schema name is quoted into the SQL text.
            Result<SqliteStatement> attach = db.prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quotedIdentifier(schemas[i])));
            if (attach) {
                attach->bindText(1, file.m_path);
                status = attach->execute();
            } else {
                status = attach.status();
            }
            if (!status) {
                status = writeFailure(file.m_path, status, db);
                break;
            }
        }
        // The file must still be the table we read.
        int fileVersion = 0;
        // Each attached file must pass the identity check through its own schema name, and then
        // gets a rollback journal and full sync.
        status = file.checkIdentity(db, &fileVersion, schemas[i]);
        if (status)
            status = db.execute(QStringLiteral("PRAGMA %1.journal_mode = DELETE; PRAGMA %1.synchronous = FULL;")
                                    .arg(quotedIdentifier(schemas[i])));
    }
    // Index of the file whose write failed. It is reset to 0 before the commit, so a failed commit
    // is reported against the first file.
    size_t failedAt = 0;
    if (status) {
        SqliteTransaction transaction(db);
        status = transaction.begin();
        for (size_t i = 0; i < saves.size() && status; ++i) {
            failedAt = i;
            TableFile& file = *saves[i].file;
            const qint64 changesBefore = db.totalChanges();
            status = file.upgradeSchema(db, schemas[i]);
            if (status)
                status = file.writeChanges(db, *saves[i].changes, saves[i].stats, schemas[i]);
            // Per-file changes come from the difference in the shared connection's cumulative
            // count around that file's writes.
            saves[i].stats.changes = db.totalChanges() - changesBefore;
        }
        if (status) {
            failedAt = 0;
            status = transaction.commit();
        }
        // The rollback undoes every file's writes together. Each file then gets the same
        // journal-clearing read as a failed single save.
        if (!status) {
            const Status reported = writeFailure(saves[failedAt].file->m_path, status, db);
            transaction.rollback();
            db.close();
            for (JointSave& save : saves)
                save.file->undoFailedSave();
            forgetMadeEmpty();
            return reported;
        }
    }
    // Reached when opening, attaching or checking failed before any joint write. Nothing was
    // written jointly, but files already made empty stay empty and are marked unread.
    if (!status) {
        forgetMadeEmpty();
        return status;
    }
    db.close();
    // Committed is announced to each file only after the one joint commit has succeeded.
    for (JointSave& save : saves) {
        save.file->notify(SavePoint::Committed);
        save.file->fileNowCurrent();
    }
    return Status::ok();
}

Result<QByteArray> TableFile::blob(qint64 key, int column)
{
    // An index outside the schema's blob columns is NotFound. Any valid index that has no stored
    // bytes yields an empty array instead.
    if (column < 0 || size_t(column) >= m_schema.blobColumns.size())
        return Status::error(Status::Code::NotFound, QStringLiteral("No such blob column"));
    // Before any file has been read, or for a blob table an older layout lacks, nothing is stored,
    // so an empty array is returned rather than an error.
    if (!m_fileRead || !m_blobTableInFile[size_t(column)])
        return QByteArray();
    // A connection closed by a failed save or a whole-file save is reopened read-only on demand.
    if (!m_db.isOpen()) {
        int fileVersion = 0;
        Result<SqliteDatabase> db = openForReading(&fileVersion);
        if (!db)
            return db.status();
        m_db = std::move(*db);
    }
    // resize keeps existing readers. Each blob column has one reader, prepared on first use and
    // kept until the connection is closed or replaced.
    m_blobReaders.resize(m_schema.blobColumns.size());
    SqliteStatement& reader = m_blobReaders[size_t(column)];
    if (!reader.isValid()) {
        Result<SqliteStatement> prepared = m_db.prepare(
            QStringLiteral("SELECT data FROM %1 WHERE key = ?1").arg(quotedIdentifier(blobTable(m_schema.blobColumns[size_t(column)]))));
        if (!prepared)
            return readFailure(m_path, prepared.status(), m_db);
        reader = std::move(*prepared);
    }
    reader.bindInt64(1, key);
    const SqliteStep step = reader.step();
    Result<QByteArray> result = step == SqliteStep::Row    ? Result<QByteArray>(reader.blob(0))
                                : step == SqliteStep::Done ? Result<QByteArray>(QByteArray())
                                                           : Result<QByteArray>(readFailure(m_path, reader.error(), m_db));
    // Resetting after every lookup ends the statement's read, so it holds no lock between calls
    // and can be bound again.
    reader.reset();
    return result;
}

Result<QString> moveDamagedFileAside(const QString& path, const QDateTime& when)
{
    if (!QFileInfo::exists(path))
        return Status::error(Status::Code::NotFound, QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(path)));
    // The target is the path plus ".damaged-" and the local time to the second, taken from the
    // time passed in.
    const QString stamp = QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + stamp;
    static const QStringList companions{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    // A name counts as taken when it or any of its companion names exists, so a moved file never
    // lands beside an older journal.
    auto taken = [&](const QString& candidate) {
        if (QFileInfo::exists(candidate))
            return true;
        for (const QString& companion : companions)
            if (QFileInfo::exists(candidate + companion))
                return true;
        return false;
    };
    // Suffixes count up from -2, so a second move within the same second gets "-2", the next "-3",
    // and so on.
    for (int attempt = 2; taken(target); ++attempt)
        target = path + stamp + QStringLiteral("-%1").arg(attempt);
    // Only a failure to rename the file itself is reported. The companions are then moved on a
    // best-effort basis, with their results unchecked.
    if (!QFile::rename(path, target))
        return Status::error(Status::Code::IoError, QStringLiteral("%1 could not be renamed to %2")
                                                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target)));
    // The journal travels with its database: left behind, SQLite would play it back into
    // whatever file takes the old name.
    for (const QString& companion : companions)
        if (QFileInfo::exists(path + companion))
            QFile::rename(path + companion, target + companion);
    // Returns the new path of the moved file.
    return target;
}

} // namespace telvaris
