/*
 * Reads compound files (a container of storages and streams laid out in fixed-size sectors) from a
 * file on disk or from bytes in memory, without ever writing. CompoundFile parses the header, the
 * FAT (from the header's own list and the DIFAT chain) and the directory. TRootStorage::open and
 * openBytes check the signature and build one shared CompoundFile, TStorage lists and opens the
 * streams among a storage's children, and TStorageStream keeps a position and reads through the
 * sector list fixed when it was opened. Storages and streams share the parsed file through
 * shared_ptr, so it stays open while any of them lives. Failures reach callers as CompoundResult
 * values that pair a CompoundFailure with a Status.
 */
#include "CompoundStorage.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <vector>

namespace telvaris {

namespace {

// The signature that the first bytes are compared against; nothing else is read from it.
const QByteArray kSignature = QByteArray::fromHex("d0cf11e0a1b11ae1");
// Only the first 512 bytes are parsed as the header; with 4096-byte sectors the header still takes
// a whole sector slot, since sector n starts at (n + 1) sector sizes.
constexpr qint64 kHeaderBytes = 512;
// The header itself lists up to 109 FAT sector numbers; any more come from the DIFAT chain.
constexpr int kHeaderFatEntries = 109;
// Entry id maps to byte id * 128 of the concatenated directory sectors.
constexpr qint64 kDirectoryEntryBytes = 128;
// Mini sectors are 1 << 6 = 64 bytes, and streams shorter than 4096 bytes live in the mini stream;
// parseHeader refuses files that declare anything else.
constexpr int kMiniSectorShift = 6;
constexpr quint32 kMiniStreamCutoff = 4096;

// The highest number that can name a real sector; it also caps m_sectorCount.
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
// Ends a chain; chain() rejects it, like any number at or above its limit, wherever a real sector
// is still needed.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Marks an absent left, right or child link in a directory entry.
constexpr quint32 kNoStream = 0xFFFFFFFF;

// The type byte of a directory entry; only these four values are told apart.
enum EntryType : quint8 { Unallocated = 0, StorageEntry = 1, StreamEntry = 2, RootEntry = 5 };

// Gives the prefix that compoundErrorStatus puts in front of a cause's message; the empty result
// is reached only for a value outside the enum.
QString failureText(CompoundFailure failure)
{
    switch (failure) {
    case CompoundFailure::FailedEnumeration: return QStringLiteral("failed enumeration");
    case CompoundFailure::NoStorageName: return QStringLiteral("no storage name given");
    case CompoundFailure::NotAStorageFile: return QStringLiteral("not a storage file");
    case CompoundFailure::RootStorageOpenFailed: return QStringLiteral("root storage open failed");
    case CompoundFailure::RootStorageCreateFailed: return QStringLiteral("root storage create failed");
    case CompoundFailure::NoStreamName: return QStringLiteral("no stream name given");
    case CompoundFailure::StreamOpenFailed: return QStringLiteral("stream open failed");
    case CompoundFailure::StreamCreateFailed: return QStringLiteral("stream create failed");
    case CompoundFailure::StreamReadFailed: return QStringLiteral("stream read failed");
    }
    return {};
}

// Every structural problem becomes Status::Code::Corrupt, with the given Latin-1 text as its
// message.
Status damaged(const char* cause)
{
    return Status::error(Status::Code::Corrupt, QString::fromLatin1(cause));
}

template <class T>
CompoundResult<T> fail(CompoundFailure failure, const Status& cause)
{
    return CompoundResult<T>::failed(failure, cause);
}

// Reads little-endian whatever the host's byte order; callers keep offset + 2 inside the buffer
// (the 512-byte header or a 128-byte entry).
quint16 u16At(const char* bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes + offset);
}

quint32 u32At(const char* bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes + offset);
}

// The defaults describe an entry with no links and an empty chain; entry() fills every field from
// the file.
struct DirectoryEntry {
    QString name;
    quint8 type = Unallocated;
    quint32 left = kNoStream;
    quint32 right = kNoStream;
    quint32 child = kNoStream;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

} // namespace

// Keeps the cause's code and puts the failure's text in front, giving for example "stream open
// failed: no such stream".
Status compoundErrorStatus(CompoundFailure failure, const Status& cause)
{
    return Status::error(cause.code(), failureText(failure) + QStringLiteral(": ") + cause.message());
}

// Enumeration failures map to ECompDocError and storage-level failures to ECDStorageError; the
// stream failures, and any value outside the enum, fall through to ECDStreamError.
CompoundErrorKind compoundErrorKindOf(CompoundFailure failure)
{
    switch (failure) {
    case CompoundFailure::FailedEnumeration:
        return CompoundErrorKind::ECompDocError;
    case CompoundFailure::NoStorageName:
    case CompoundFailure::NotAStorageFile:
    case CompoundFailure::RootStorageOpenFailed:
    case CompoundFailure::RootStorageCreateFailed:
        return CompoundErrorKind::ECDStorageError;
    case CompoundFailure::NoStreamName:
    case CompoundFailure::StreamOpenFailed:
    case CompoundFailure::StreamCreateFailed:
    case CompoundFailure::StreamReadFailed:
        break;
    }
    return CompoundErrorKind::ECDStreamError;
}

// A prefix check only: an array shorter than the signature never matches.
bool isCompoundFile(const QByteArray& firstBytes)
{
    return firstBytes.startsWith(kSignature);
}

// False when the file cannot be opened or holds fewer bytes than the signature.
bool isCompoundFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isCompoundFile(file.read(kSignature.size()));
}

// The parsed tables of one compound file and the bytes behind them (a file kept open, or
// memory). Every sector number taken from the file is checked before it is used.
class CompoundFile {
public:
    // Exactly one source is used: when `file` is not null it serves every read and `bytes` is
    // ignored; a header that fails to parse yields the Status and no object.
    static Result<std::shared_ptr<const CompoundFile>> open(std::unique_ptr<QFile> file, QByteArray bytes);

    Result<DirectoryEntry> entry(quint32 id) const;
    // The entries directly inside a storage, in the order of its sibling tree.
    Result<QList<quint32>> children(quint32 storage) const;
    // The sectors holding a stream's `size` bytes: regular sectors, or mini sectors with
    // the regular sectors of the mini stream in `miniStreamSectors`.
    Status streamSectors(const DirectoryEntry& stream, QList<quint32>& sectors,
                         QList<quint32>& miniStreamSectors, bool& inMiniStream) const;
    // `length` bytes from offset `from` of the data kept in `sectors`.
    Result<QByteArray> readSectors(const QList<quint32>& sectors, qint64 from, qint64 length) const;
    Result<QByteArray> readMiniSectors(const QList<quint32>& miniSectors,
                                       const QList<quint32>& miniStreamSectors, qint64 from,
                                       qint64 length) const;

private:
    Result<QByteArray> readAt(qint64 offset, qint64 length) const;
    Result<QByteArray> readWholeSector(quint32 sector) const;
    // Follows a chain through `table` for `count` links, or up to its end when count < 0.
    Status chain(const QList<quint32>& table, quint32 limit, quint32 start, qint64 count,
                 QList<quint32>& out) const;
    Status parseHeader();

    std::unique_ptr<QFile> m_file; // read only through readAt()
    QByteArray m_bytes;            // used when there is no file
    qint64 m_fileSize = 0;
    // 512-byte sectors until parseHeader reads the real shift.
    int m_sectorShift = 9;
    qint64 m_sectorSize = 512;
    quint32 m_sectorCount = 0; // sectors that start inside the file
    bool m_wideSizes = false;  // version 4 keeps 64-bit stream sizes
    // Start of the mini FAT chain, taken from the header; streamSectors follows it for every small
    // stream it opens.
    quint32 m_firstMiniFatSector = kEndOfChain;
    // Every FAT entry, indexed by sector number: m_fat[n] is the sector that follows n in its
    // chain.
    QList<quint32> m_fat;
    // The directory's sectors joined in chain order; entry() slices entries out of it.
    QByteArray m_directory;
};

// The object is built as non-const for parsing, then handed out only as const, so every later read
// goes through const members.
Result<std::shared_ptr<const CompoundFile>> CompoundFile::open(std::unique_ptr<QFile> file, QByteArray bytes)
{
    auto compound = std::make_shared<CompoundFile>();
    compound->m_file = std::move(file);
    compound->m_bytes = std::move(bytes);
    compound->m_fileSize = compound->m_file ? compound->m_file->size() : compound->m_bytes.size();
    if (Status status = compound->parseHeader(); !status)
        return status;
    return std::shared_ptr<const CompoundFile>(std::move(compound));
}

// The bounds test compares length with m_fileSize - offset so that a large offset + length cannot
// overflow. A short read with no device error means the file ends early (Corrupt); any other short
// read is an IoError.
Result<QByteArray> CompoundFile::readAt(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || offset > m_fileSize || length > m_fileSize - offset)
        return damaged("the file ends inside the data it points to");
    if (!m_file)
        return m_bytes.mid(offset, length);
    QByteArray data;
    if (m_file->seek(offset))
        data = m_file->read(length);
    if (data.size() != length)
        return m_file->error() == QFileDevice::NoError ? damaged("the file ends inside the data it points to")
                                                       : Status::error(Status::Code::IoError, m_file->errorString());
    return data;
}

// Sector n starts at (n + 1) << shift because the header fills the first slot: with 512-byte
// sectors, sector 3 starts at byte 2048.
Result<QByteArray> CompoundFile::readWholeSector(quint32 sector) const
{
    if (sector >= m_sectorCount)
        return damaged("a table points to a sector outside the file");
    return readAt((qint64(sector) + 1) << m_sectorShift, m_sectorSize);
}

// A visited flag per sector number below `limit` catches loops. With count < 0 the walk stops at
// kEndOfChain; otherwise it takes exactly `count` links and ignores what the last one points to,
// so a chain marked as ending before then fails as ending early.
Status CompoundFile::chain(const QList<quint32>& table, quint32 limit, quint32 start, qint64 count,
                           QList<quint32>& out) const
{
    out.clear();
    std::vector<bool> visited(limit, false);
    quint32 sector = start;
    while (count < 0 ? sector != kEndOfChain : out.size() < count) {
        // The table may hold fewer entries than `limit` when the FAT covers fewer sectors, so both
        // bounds are needed.
        if (sector >= limit || sector >= quint32(table.size()))
            return damaged(sector == kEndOfChain ? "a sector chain ends early" : "a sector chain leaves the file");
        if (visited[sector])
            return damaged("a sector chain loops");
        visited[sector] = true;
        out.append(sector);
        sector = table[sector];
    }
    return Status::ok();
}

Status CompoundFile::parseHeader()
{
    // Fails as Corrupt when the file is shorter than 512 bytes.
    Result<QByteArray> header = readAt(0, kHeaderBytes);
    if (!header)
        return damaged("the file is shorter than a compound file header");
    const char* h = header->constData();
    if (u16At(h, 28) != 0xFFFE)
        return damaged("unsupported byte order");
    const quint16 major = u16At(h, 26);
    if (major != 3 && major != 4)
        return damaged("unsupported format version");
    m_wideSizes = major == 4;
    m_sectorShift = u16At(h, 30);
    if (m_sectorShift != 9 && m_sectorShift != 12)
        return damaged("unsupported sector size");
    if (u16At(h, 32) != kMiniSectorShift || u32At(h, 56) != kMiniStreamCutoff)
        return damaged("unsupported mini stream layout");
    m_sectorSize = qint64(1) << m_sectorShift;
    // Counts whole sector slots after the header: with 512-byte sectors a 2048-byte file gives
    // 2047 >> 9 = 3 sectors, numbered 0 to 2; an empty file gives 0.
    m_sectorCount = quint32(std::min<qint64>(std::max<qint64>(m_fileSize - 1, 0) >> m_sectorShift,
                                             qint64(kMaxRegularSector) + 1));
    m_firstMiniFatSector = u32At(h, 60);

    // FAT entries past the end of the file could only name sectors that do not exist, so
    // only the FAT sectors that cover the file are read, whatever the header claims.
    const qint64 entriesPerSector = m_sectorSize / 4;
    // With 512-byte sectors each FAT sector holds 128 entries, so 300 sectors need (300 + 127) /
    // 128 = 3 FAT sectors.
    const qint64 fatSectorsNeeded = (qint64(m_sectorCount) + entriesPerSector - 1) / entriesPerSector;
    const qint64 fatSectorCount = std::min<qint64>(u32At(h, 44), fatSectorsNeeded);

    QList<quint32> fatSectors;
    for (int i = 0; i < kHeaderFatEntries && fatSectors.size() < fatSectorCount; ++i)
        fatSectors.append(u32At(h, 76 + 4 * i));
    // The last 4 bytes of each DIFAT sector link to the next; the other entriesPerSector - 1
    // entries are FAT sector numbers, and a flag per sector catches a looping chain.
    std::vector<bool> visitedDifat(m_sectorCount, false);
    quint32 difatSector = u32At(h, 68);
    while (fatSectors.size() < fatSectorCount) {
        if (difatSector >= m_sectorCount || visitedDifat[difatSector])
            return damaged("the list of FAT sectors is broken");
        visitedDifat[difatSector] = true;
        Result<QByteArray> difat = readWholeSector(difatSector);
        if (!difat)
            return difat.status();
        for (qint64 i = 0; i < entriesPerSector - 1 && fatSectors.size() < fatSectorCount; ++i)
            fatSectors.append(u32At(difat->constData(), 4 * i));
        difatSector = u32At(difat->constData(), m_sectorSize - 4);
    }

    // FAT sectors are read in the order listed, so entry n of the joined list is the link of
    // sector n; readWholeSector refuses any FAT sector number outside the file.
    m_fat.reserve(fatSectors.size() * entriesPerSector);
    for (quint32 sector : std::as_const(fatSectors)) {
        Result<QByteArray> fat = readWholeSector(sector);
        if (!fat)
            return fat.status();
        for (qint64 i = 0; i < entriesPerSector; ++i)
            m_fat.append(u32At(fat->constData(), 4 * i));
    }

    QList<quint32> directorySectors;
    // The directory chain is followed to its end, so its length decides how many entries exist.
    if (Status status = chain(m_fat, m_sectorCount, u32At(h, 48), -1, directorySectors); !status)
        return status;
    for (quint32 sector : std::as_const(directorySectors)) {
        Result<QByteArray> part = readWholeSector(sector);
        if (!part)
            return part.status();
        m_directory += *part;
    }
    Result<DirectoryEntry> root = entry(0);
    // Entry 0 must be the root entry, since streamSectors reads the mini stream from it and
    // TRootStorage opens at entry 0.
    if (!root || root->type != RootEntry)
        return damaged("the directory has no root entry");
    return Status::ok();
}

Result<DirectoryEntry> CompoundFile::entry(quint32 id) const
{
    // Any id past the last whole entry is refused, including kNoStream.
    if (id >= m_directory.size() / kDirectoryEntryBytes)
        return damaged("a directory entry lies outside the directory");
    const char* e = m_directory.constData() + id * kDirectoryEntryBytes;
    DirectoryEntry entry;
    entry.type = quint8(e[66]);
    if (entry.type == Unallocated)
        return damaged("the directory tree reaches an unused entry");
    const quint16 nameBytes = u16At(e, 64);
    // The length counts UTF-16 bytes including the terminator, so at most 31 characters fit; the
    // loop drops the final two bytes: a length of 10 gives 4 characters.
    if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
        return damaged("a directory entry has a damaged name");
    for (int i = 0; i + 2 < nameBytes; i += 2)
        entry.name.append(QChar(u16At(e, i)));
    entry.left = u32At(e, 68);
    entry.right = u32At(e, 72);
    entry.child = u32At(e, 76);
    entry.start = u32At(e, 116);
    // Version 3 files store 32-bit sizes, so only the low 4 bytes are read there.
    entry.size = m_wideSizes ? qFromLittleEndian<quint64>(e + 120) : u32At(e, 120);
    return entry;
}

// The in-order walk keeps its own stack in `pending` rather than recursing, so a deep tree cannot
// exhaust the call stack; a visited flag per entry rejects cycles, and the root appearing as a
// child is rejected as well.
Result<QList<quint32>> CompoundFile::children(quint32 storage) const
{
    Result<DirectoryEntry> parent = entry(storage);
    if (!parent)
        return parent.status();
    if (parent->type != StorageEntry && parent->type != RootEntry)
        return damaged("the entry is not a storage");
    // In-order walk of the sibling tree; a hostile file may make it cyclic or deep.
    const quint32 entryCount = quint32(m_directory.size() / kDirectoryEntryBytes);
    std::vector<bool> visited(entryCount, false);
    QList<quint32> found;
    QList<quint32> pending;
    quint32 next = parent->child;
    while (next != kNoStream || !pending.isEmpty()) {
        while (next != kNoStream) {
            if (next >= entryCount || visited[next])
                return damaged("the directory tree is broken");
            visited[next] = true;
            Result<DirectoryEntry> node = entry(next);
            if (!node)
                return node.status();
            if (node->type == RootEntry)
                return damaged("the directory tree is broken");
            pending.append(next);
            next = node->left;
        }
        const quint32 id = pending.takeLast();
        found.append(id);
        // This id was read successfully when it was pushed, so reading it again succeeds.
        next = entry(id)->right;
    }
    return found;
}

Status CompoundFile::streamSectors(const DirectoryEntry& stream, QList<quint32>& sectors,
                                   QList<quint32>& miniStreamSectors, bool& inMiniStream) const
{
    sectors.clear();
    miniStreamSectors.clear();
    // Streams under 4096 bytes are read from mini sectors; the size is checked against the file
    // before any sector count is derived from it.
    inMiniStream = stream.size < kMiniStreamCutoff;
    // Every stream byte lies in a sector of the file, so a larger size is a lie.
    if (stream.size > quint64(m_fileSize))
        return damaged("the stream is larger than the file");
    if (!inMiniStream) {
        // A 10000-byte stream with 512-byte sectors needs (10000 + 511) >> 9 = 20 sectors.
        const qint64 count = (qint64(stream.size) + m_sectorSize - 1) >> m_sectorShift;
        return chain(m_fat, m_sectorCount, stream.start, count, sectors);
    }
    // An empty stream has no sectors and needs no mini stream; reads from it return no bytes.
    if (stream.size == 0)
        return Status::ok();

    // The mini stream is the root entry's own stream, held in regular sectors reached through the
    // FAT.
    Result<DirectoryEntry> root = entry(0);
    if (!root)
        return root.status();
    if (root->size > quint64(m_fileSize))
        return damaged("the mini stream is larger than the file");
    const qint64 miniStreamBytes = qint64(root->size);
    if (Status status = chain(m_fat, m_sectorCount, root->start,
                              (miniStreamBytes + m_sectorSize - 1) >> m_sectorShift, miniStreamSectors);
        !status)
        return status;

    QList<quint32> miniFatSectors;
    // The mini FAT chain is followed to its end and read in full each time a small stream is
    // opened.
    if (Status status = chain(m_fat, m_sectorCount, m_firstMiniFatSector, -1, miniFatSectors); !status)
        return status;
    QList<quint32> miniFat;
    for (quint32 sector : std::as_const(miniFatSectors)) {
        Result<QByteArray> part = readWholeSector(sector);
        if (!part)
            return part.status();
        for (qint64 i = 0; i < m_sectorSize / 4; ++i)
            miniFat.append(u32At(part->constData(), 4 * i));
    }
    // Mini sector numbers must lie inside the mini stream: a 1000-byte mini stream gives (1000 +
    // 63) >> 6 = 16 mini sectors.
    const quint32 miniSectorCount = quint32((miniStreamBytes + (1 << kMiniSectorShift) - 1) >> kMiniSectorShift);
    // A 100-byte stream needs (100 + 63) >> 6 = 2 mini sectors.
    const qint64 count = (qint64(stream.size) + (1 << kMiniSectorShift) - 1) >> kMiniSectorShift;
    return chain(miniFat, miniSectorCount, stream.start, count, sectors);
}

Result<QByteArray> CompoundFile::readSectors(const QList<quint32>& sectors, qint64 from, qint64 length) const
{
    QByteArray data;
    data.reserve(length);
    while (length > 0) {
        // `from` is an offset into the data the sectors hold, split into a sector index and an
        // offset inside that sector.
        qsizetype index = qsizetype(from >> m_sectorShift);
        const qint64 within = from & (m_sectorSize - 1);
        if (index >= sectors.size())
            return damaged("the stream is longer than its sectors");
        // Consecutive sectors are read in one go.
        const quint32 first = sectors[index];
        qint64 run = m_sectorSize - within;
        // Example with 512-byte sectors {5, 6, 9}, from 100, length 1000: the first run covers
        // sectors 5 and 6, 924 bytes from byte 3172; the next covers the last 76 bytes from sector
        // 9 at byte 5120.
        while (run < length && index + 1 < sectors.size() && sectors[index + 1] == sectors[index] + 1) {
            ++index;
            run += m_sectorSize;
        }
        const qint64 chunk = std::min(run, length);
        Result<QByteArray> part = readAt(((qint64(first) + 1) << m_sectorShift) + within, chunk);
        if (!part)
            return part.status();
        data += *part;
        from += chunk;
        length -= chunk;
    }
    return data;
}

// Mini sector m lies at offset m * 64 of the mini stream, which is read through the mini stream's
// own regular sectors; mini sector 3 with 10 bytes in gives mini stream offset 202. Each turn
// reads at most one mini sector.
Result<QByteArray> CompoundFile::readMiniSectors(const QList<quint32>& miniSectors,
                                                 const QList<quint32>& miniStreamSectors, qint64 from,
                                                 qint64 length) const
{
    constexpr qint64 miniSectorSize = qint64(1) << kMiniSectorShift;
    QByteArray data;
    data.reserve(length);
    while (length > 0) {
        const qsizetype index = qsizetype(from >> kMiniSectorShift);
        const qint64 within = from & (miniSectorSize - 1);
        if (index >= miniSectors.size())
            return damaged("the stream is longer than its sectors");
        const qint64 chunk = std::min(miniSectorSize - within, length);
        Result<QByteArray> part =
            readSectors(miniStreamSectors, qint64(miniSectors[index]) * miniSectorSize + within, chunk);
        if (!part)
            return part.status();
        data += *part;
        from += chunk;
        length -= chunk;
    }
    return data;
}

// A storage is a directory entry of a shared parsed file; the root storage uses entry 0.
TStorage::TStorage(QString fileName, std::shared_ptr<const CompoundFile> file, quint32 entry)
    : m_fileName(std::move(fileName)), m_file(std::move(file)), m_entry(entry)
{
}

// Only stream children are listed, in sibling-tree order; child storages are skipped. Each id was
// already read by children(), so the dereference below succeeds.
CompoundResult<QStringList> TStorage::streamNames() const
{
    Result<QList<quint32>> children = m_file->children(m_entry);
    if (!children)
        return fail<QStringList>(CompoundFailure::FailedEnumeration, children.status());
    QStringList names;
    for (quint32 id : std::as_const(*children)) {
        const DirectoryEntry entry = *m_file->entry(id);
        if (entry.type == StreamEntry)
            names.append(entry.name);
    }
    return names;
}

// Names match without regard to case and the first match wins; the stream keeps the name as
// stored. Its sector lists are worked out here once, so later reads never walk the FAT again.
CompoundResult<TStorageStream> TStorage::openStream(const QString& name) const
{
    if (name.isEmpty())
        return fail<TStorageStream>(CompoundFailure::NoStreamName,
                                    Status::error(Status::Code::Failed, QStringLiteral("the name is empty")));
    Result<QList<quint32>> children = m_file->children(m_entry);
    if (!children)
        return fail<TStorageStream>(CompoundFailure::StreamOpenFailed, children.status());
    for (quint32 id : std::as_const(*children)) {
        const DirectoryEntry entry = *m_file->entry(id);
        if (entry.type != StreamEntry || entry.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QList<quint32> sectors;
        QList<quint32> miniStreamSectors;
        bool inMiniStream = false;
        if (Status status = m_file->streamSectors(entry, sectors, miniStreamSectors, inMiniStream); !status)
            return fail<TStorageStream>(CompoundFailure::StreamOpenFailed, status);
        return TStorageStream(entry.name, m_file, qint64(entry.size), std::move(sectors),
                              std::move(miniStreamSectors), inMiniStream);
    }
    // No stream by that name is reported as StreamOpenFailed with Code::NotFound.
    return fail<TStorageStream>(CompoundFailure::StreamOpenFailed,
                                Status::error(Status::Code::NotFound, QStringLiteral("no such stream")));
}

CompoundResult<TRootStorage> TRootStorage::open(const QString& path)
{
    if (path.isEmpty())
        return fail<TRootStorage>(CompoundFailure::NoStorageName,
                                  Status::error(Status::Code::Failed, QStringLiteral("the path is empty")));
    // A file that cannot be opened is NotFound when it does not exist and IoError otherwise.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return fail<TRootStorage>(CompoundFailure::RootStorageOpenFailed,
                                  Status::error(file->exists() ? Status::Code::IoError : Status::Code::NotFound,
                                                file->errorString()));
    // peek() leaves the read position at 0, and the signature is checked before parsing, so a file
    // of another kind reports NotAStorageFile rather than a parse failure.
    if (!isCompoundFile(file->peek(kSignature.size())))
        return fail<TRootStorage>(CompoundFailure::NotAStorageFile,
                                  damaged("the file does not start with the compound file signature"));
    Result<std::shared_ptr<const CompoundFile>> compound = CompoundFile::open(std::move(file), {});
    if (!compound)
        return fail<TRootStorage>(CompoundFailure::RootStorageOpenFailed, compound.status());
    return TRootStorage(path, std::move(*compound), 0);
}

// The parsed file keeps `bytes` as its only source; `name` only labels the storage.
CompoundResult<TRootStorage> TRootStorage::openBytes(const QByteArray& bytes, const QString& name)
{
    if (!isCompoundFile(bytes))
        return fail<TRootStorage>(CompoundFailure::NotAStorageFile,
                                  damaged("the data does not start with the compound file signature"));
    Result<std::shared_ptr<const CompoundFile>> compound = CompoundFile::open(nullptr, bytes);
    if (!compound)
        return fail<TRootStorage>(CompoundFailure::RootStorageOpenFailed, compound.status());
    return TRootStorage(name, std::move(*compound), 0);
}

TStorageStream::TStorageStream(QString name, std::shared_ptr<const CompoundFile> file, qint64 size,
                               QList<quint32> sectors, QList<quint32> miniStreamSectors, bool inMiniStream)
    : m_name(std::move(name)),
      m_file(std::move(file)),
      m_size(size),
      m_sectors(std::move(sectors)),
      m_miniStreamSectors(std::move(miniStreamSectors)),
      m_inMiniStream(inMiniStream)
{
}

// The base is 0, the current position or the size; results below 0 or beyond the qint64 range are
// refused and leave the position unchanged. A position past the end is allowed: with size 100,
// seek(-10, End) gives 90, and seek(50, End) gives 150, where reads return nothing.
CompoundResult<qint64> TStorageStream::seek(qint64 offset, SeekOrigin origin)
{
    const qint64 base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::Current ? m_position : m_size;
    if ((offset < 0 && base < -offset) || (offset > 0 && offset > std::numeric_limits<qint64>::max() - base))
        return fail<qint64>(CompoundFailure::StreamReadFailed,
                            Status::error(Status::Code::Failed, QStringLiteral("the position lies outside the stream")));
    m_position = base + offset;
    return m_position;
}

CompoundResult<QByteArray> TStorageStream::read(qint64 maxBytes)
{
    // Reads what remains, capped at maxBytes: with size 100, position 90 and maxBytes 50 it reads
    // 10 bytes; a negative maxBytes or a position past the end reads 0. The position moves only
    // when the read succeeds.
    const qint64 length = std::clamp<qint64>(m_size - m_position, 0, std::max<qint64>(maxBytes, 0));
    Result<QByteArray> data = m_inMiniStream
                                  ? m_file->readMiniSectors(m_sectors, m_miniStreamSectors, m_position, length)
                                  : m_file->readSectors(m_sectors, m_position, length);
    if (!data)
        return fail<QByteArray>(CompoundFailure::StreamReadFailed, data.status());
    m_position += length;
    return std::move(*data);
}

} // namespace telvaris
