#pragma once
// Read-only reader of compound files (OLE structured storage), enough to list the streams
// of a document's root storage and read one of them. Objects are not shared between
// threads; any thread may use its own.

#include "table/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace telvaris {

// The three kinds of reader error: listing a storage, storage calls, stream calls.
enum class CompoundErrorKind {
    ECompDocError,
    ECDStorageError,
    ECDStreamError,
};

// What failed; each has a fixed text that starts the error's message.
enum class CompoundFailure {
    FailedEnumeration,       // ECompDocError
    NoStorageName,           // ECDStorageError
    NotAStorageFile,         // ECDStorageError
    RootStorageOpenFailed,   // ECDStorageError
    RootStorageCreateFailed, // ECDStorageError; this reader never creates one
    NoStreamName,            // ECDStreamError
    StreamOpenFailed,        // ECDStreamError
    StreamCreateFailed,      // ECDStreamError; this reader never creates one
    StreamReadFailed,        // ECDStreamError
};

CompoundErrorKind compoundErrorKindOf(CompoundFailure failure);
// The failure's fixed text, ": " and the cause's message, with the cause's code.
Status compoundErrorStatus(CompoundFailure failure, const Status& cause);

// A Result that also tells which kind of reader error stopped it. It converts to a plain
// Result<T> for callers that only need the message.
template <class T>
class CompoundResult : public Result<T> {
public:
    CompoundResult(T value) : Result<T>(std::move(value)) {}
    // An error that is not the reader's own (e.g. a stream the caller needs is missing).
    CompoundResult(Status error) : Result<T>(std::move(error)) {}
    static CompoundResult failed(CompoundFailure failure, const Status& cause)
    {
        return CompoundResult(failure, compoundErrorStatus(failure, cause));
    }

    // Empty when the call succeeded.
    std::optional<CompoundFailure> failure() const { return m_failure; }
    std::optional<CompoundErrorKind> errorKind() const
    {
        return m_failure ? std::optional(compoundErrorKindOf(*m_failure)) : std::nullopt;
    }
    // This result's error carried over to a result of another type.
    template <class U>
    CompoundResult<U> error() const
    {
        return m_failure ? CompoundResult<U>(*m_failure, this->status()) : CompoundResult<U>(this->status());
    }

private:
    template <class>
    friend class CompoundResult;
    CompoundResult(CompoundFailure failure, Status error) : Result<T>(std::move(error)), m_failure(failure) {}

    std::optional<CompoundFailure> m_failure;
};

// The 8-byte signature that every compound file starts with.
bool isCompoundFile(const QByteArray& firstBytes);
bool isCompoundFile(const QString& path);

class CompoundFile;
class TStorageStream;

// An opened storage of a compound file.
class TStorage {
public:
    const QString& fileName() const { return m_fileName; }

    // Names of the streams (not sub-storages) directly inside this storage.
    CompoundResult<QStringList> streamNames() const;
    // Opens a stream of this storage for reading; names compare ignoring letter case, as
    // the format itself compares them.
    CompoundResult<TStorageStream> openStream(const QString& name) const;

protected:
    TStorage(QString fileName, std::shared_ptr<const CompoundFile> file, quint32 entry);

    QString m_fileName;
    std::shared_ptr<const CompoundFile> m_file;
    quint32 m_entry = 0;
};

// The root storage of a compound file, opened for reading.
class TRootStorage : public TStorage {
public:
    static CompoundResult<TRootStorage> open(const QString& path);
    // The same over bytes already in memory; `name` only labels the storage.
    static CompoundResult<TRootStorage> openBytes(const QByteArray& bytes,
                                                  const QString& name = QString());

private:
    using TStorage::TStorage;
};

// A read-only byte stream over one stream of a storage. Keeps its storage's file open.
class TStorageStream {
public:
    enum class SeekOrigin { Start, Current, End };

    const QString& name() const { return m_name; }
    qint64 size() const { return m_size; }
    qint64 position() const { return m_position; }

    // Moves the read position; a position before the start is refused, one past the end
    // is allowed (reads there return nothing).
    CompoundResult<qint64> seek(qint64 offset, SeekOrigin origin);
    // Up to `maxBytes` bytes from the read position (fewer at the end), and moves past them.
    CompoundResult<QByteArray> read(qint64 maxBytes);

private:
    friend class TStorage;
    TStorageStream(QString name, std::shared_ptr<const CompoundFile> file, qint64 size,
                   QList<quint32> sectors, QList<quint32> miniStreamSectors, bool inMiniStream);

    QString m_name;
    std::shared_ptr<const CompoundFile> m_file;
    qint64 m_size = 0;
    qint64 m_position = 0;
    // The stream's sectors in order: regular sectors, or mini sectors of the mini stream
    // whose own regular sectors are m_miniStreamSectors.
    QList<quint32> m_sectors;
    QList<quint32> m_miniStreamSectors;
    bool m_inMiniStream = false;
};

} // namespace telvaris
