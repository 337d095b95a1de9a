#pragma once
// The database file behind one table: checks that a file is ours before reading it,
// lists its rows, saves changes in one transaction, writes a whole new file beside the
// old one and renames it into place, and reads blobs on demand. Owned by its Table; the
// thread that owns the table.

#include "SqliteDatabase.h"
#include "Status.h"
#include "TableLayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace telvaris {

// PRAGMA application_id of every table file we write ("TvPM").
inline constexpr qint32 tableApplicationId = 0x5476504D;

struct SaveStats {
    bool wholeFile = false;   // a new file was written and renamed into place
    qint64 rowsWritten = 0;   // inserted or updated rows
    qint64 rowsDeleted = 0;
    qint64 blobsWritten = 0;  // blobs stored or removed by setBlob
    qint64 changes = 0;       // row changes as SQLite counted them
};

// Points a save may stop at, for the tests that kill a process in the middle of one.
// BeforeCommit: this file's changes are written into the transaction; Committed: the
// transaction (of every file saved together) is durable.
enum class SavePoint { RowWritten, BeforeCommit, Committed };

struct StagedBlob {
    qint64 key = 0;
    int column = 0;           // index into the schema's blob columns
    QByteArray bytes;         // empty removes the blob
};

class TableFile {
public:
    explicit TableFile(TableSchema schema);

    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    bool exists() const;

    struct Opened {
        bool existed = false;  // false: no file (or an empty one); the table starts empty
        qint64 highWater = 0;  // the highest number ever given, deleted rows included
        qint64 rowCount = 0;
    };
    // Checks the file and keeps it open for scan() and blob(); never writes to it, except
    // that SQLite first undoes a save that a crash interrupted.
    Result<Opened> open();
    // Every row, key first, then the layout's columns in order (NULL for the columns an
    // older file lacks), in key order.
    Result<SqliteStatement> scan();
    void close();

    struct Changes {
        bool wholeFile = false;         // `written` is the whole table: write a new file
        std::vector<qint64> written;    // keys to insert or replace, ascending
        std::vector<qint64> deleted;    // keys to remove with their blobs
        std::vector<StagedBlob> blobs;
        qint64 highWater = 0;
        // Binds the row of `key` to parameters 2, 3, ... of the insert statement.
        std::function<void(qint64 key, SqliteStatement& statement)> bindRow;
    };
    // All or nothing: on failure the file holds what it held before.
    Result<SaveStats> save(const Changes& changes);
    // True when a save must write a whole file: none was read, or it has gone since.
    bool needsWholeFile() const;

    Result<QByteArray> blob(qint64 key, int column);

    struct JointSave {
        TableFile* file = nullptr;
        const Changes* changes = nullptr;
        SaveStats stats;          // filled in by saveTogether
    };
    // Saves the changes of several table files in one transaction: after a failure or a
    // crash at any moment every file holds what it held before, or every file holds its
    // changes. The files must be distinct.
    static Status saveTogether(std::vector<JointSave>& saves);

    void setSaveObserver(std::function<void(SavePoint)> observer) { m_saveObserver = std::move(observer); }

private:
    Status checkIdentity(SqliteDatabase& db, int* fileVersion, const QString& schema = QStringLiteral("main"));
    Result<SqliteDatabase> openForReading(int* fileVersion);
    Status readColumns(SqliteDatabase& db, int fileVersion);
    Status createSchema(SqliteDatabase& db);
    Status upgradeSchema(SqliteDatabase& db, const QString& schema = QStringLiteral("main"));
    Status writeChanges(SqliteDatabase& db, const Changes& changes, SaveStats& stats,
                        const QString& schema = QStringLiteral("main"));
    void notify(SavePoint point) const;
    // After a save: the file has every column of the current layout.
    void fileNowCurrent();
    Result<SaveStats> saveWholeFile(const Changes& changes);
    Result<SaveStats> saveChanges(const Changes& changes);
    Status connectForWriting();
    void undoFailedSave();
    QString describe() const;

    TableSchema m_schema;
    QString m_path;
    SqliteDatabase m_db;
    bool m_fileRead = false;                // m_db is the file open() checked
    std::vector<bool> m_columnInFile;       // per schema column
    std::vector<bool> m_blobTableInFile;    // per blob column
    int m_fileVersion = 0;
    std::vector<SqliteStatement> m_blobReaders; // per blob column, prepared lazily
    std::function<void(SavePoint)> m_saveObserver;
};

// Renames a damaged table file (and any journal beside it) to
// "<name>.damaged-YYYYMMDD-HHMMSS" in the same folder, so that a fresh table can take its
// place while nothing is lost. Returns the new path.
Result<QString> moveDamagedFileAside(const QString& path, const QDateTime& when = QDateTime::currentDateTime());

// Double-quotes an SQL identifier.
QString quotedIdentifier(const QString& name);

} // namespace telvaris
