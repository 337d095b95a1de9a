/*
 * Checks the compound storage reader against files made by buildCompoundFile, both intact and
 * damaged at chosen offsets. One test lists and reads streams through the mini stream and regular
 * sectors, including seeks across sector boundaries. Another expects damage to the header or the
 * FAT to make opening the root fail with a storage error. A third expects damage to the directory
 * tree or to a sector chain to let the root open and fail only when the listing or that stream's
 * open runs. Each case rebuilds the sample file, so damage never carries from one case to the
 * next.
 */
#include "CompoundFileBuilder.h"
#include "CompoundStorage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace telvaris;
using namespace telvaris::test;

namespace {

// Since 251 is prime and 7 is not a multiple of it, no byte value repeats within 251 bytes. A read
// from a wrong offset therefore cannot match by chance.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// 200 bytes fill four 64-byte mini sectors, 256 bytes in all.
const QByteArray kSmall = pattern(200, 1); // mini stream, four mini sectors
// 5000 bytes need ten 512-byte sectors.
const QByteArray kLarge = pattern(5000, 2); // regular sectors, ten of them

// Sub is a storage, not a stream; Large is the only stream in regular sectors.
BuiltCompoundFile sampleFile()
{
    return buildCompoundFile({
        {QStringLiteral("Small"), kSmall},
        {QStringLiteral("Sub"), {}, 1},
        {QStringLiteral("Large"), kLarge},
        {QStringLiteral("Empty"), {}},
    });
}

// Entry ids of sampleFile(): 1 Small, 2 Sub, 3 Large, 4 Empty.
constexpr quint32 kSmallEntry = 1;
constexpr quint32 kLargeEntry = 3;

QString messageOf(const Status& status)
{
    return status.message();
}

TEST(CompoundStorage, ListsStreamsAndReadsThemFromRegularAndMiniSectors)
{
    const BuiltCompoundFile file = sampleFile();
    CompoundResult<TRootStorage> root = TRootStorage::openBytes(file.bytes);
    ASSERT_TRUE(root) << messageOf(root.status()).toStdString();

    const CompoundResult<QStringList> names = root->streamNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{"Small", "Large", "Empty"})); // the storage is not a stream

    struct Case {
        const char* askedName;
        const char* name;
        QByteArray data;
    } cases[] = {{"LARGE", "Large", kLarge}, {"small", "Small", kSmall}, {"Empty", "Empty", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.askedName);
        CompoundResult<TStorageStream> stream = root->openStream(QString::fromLatin1(c.askedName));
        ASSERT_TRUE(stream) << messageOf(stream.status()).toStdString();
        EXPECT_EQ(stream->name(), QString::fromLatin1(c.name));
        EXPECT_EQ(stream->size(), c.data.size());
        EXPECT_EQ(*stream->read(1 << 20), c.data);
        EXPECT_EQ(stream->read(10)->size(), 0); // at the end

        if (c.data.size() < 100)
            continue;
        // Reads that start inside one sector and end in the next.
        ASSERT_TRUE(stream->seek(60, TStorageStream::SeekOrigin::Start));
        EXPECT_EQ(*stream->read(10), c.data.mid(60, 10));
        // Only 30 bytes remain after this seek, so a read of 100 returns those 30.
        ASSERT_TRUE(stream->seek(-30, TStorageStream::SeekOrigin::End));
        EXPECT_EQ(*stream->read(100), c.data.right(30));
        // After the previous read the position is at the end, so -40 from Current gives size - 40.
        ASSERT_TRUE(stream->seek(-40, TStorageStream::SeekOrigin::Current));
        EXPECT_EQ(stream->position(), c.data.size() - 40);
        // A position before the start is refused with a read failure, not clamped.
        const CompoundResult<qint64> before = stream->seek(-1, TStorageStream::SeekOrigin::Start);
        EXPECT_EQ(before.failure(), CompoundFailure::StreamReadFailed);
    }

    // Sub exists but is a storage, so it fails as an open failure rather than a missing name.
    const CompoundResult<TStorageStream> storage = root->openStream(QStringLiteral("Sub"));
    EXPECT_EQ(storage.failure(), CompoundFailure::StreamOpenFailed);
    const CompoundResult<TStorageStream> missing = root->openStream(QStringLiteral("Pictures"));
    EXPECT_EQ(missing.errorKind(), CompoundErrorKind::ECDStreamError);
    EXPECT_EQ(messageOf(missing.status()), QStringLiteral("stream open failed: no such stream"));
    const CompoundResult<TStorageStream> unnamed = root->openStream(QString());
    EXPECT_EQ(unnamed.failure(), CompoundFailure::NoStreamName);
    EXPECT_TRUE(messageOf(unnamed.status()).startsWith(QStringLiteral("no stream name given: ")));
}

TEST(CompoundStorage, RefusesWhatIsNotAnIntactCompoundFile)
{
    const BuiltCompoundFile good = sampleFile();
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        CompoundFailure failure;
    } cases[] = {
        {"plain text", [] { return QByteArray("This is not a presentation.\n"); }, CompoundFailure::NotAStorageFile},
        {"empty", [] { return QByteArray(); }, CompoundFailure::NotAStorageFile},
        {"signature only", [&] { return good.bytes.left(8); }, CompoundFailure::RootStorageOpenFailed},
        {"cut before its FAT", [&] { return good.bytes.left(sectorOffset(good.fatSector) + 100); },
         CompoundFailure::RootStorageOpenFailed},
        {"unknown sector size",
         [&] {
             QByteArray b = good.bytes;
             putU16(b, 30, 10);
             return b;
         },
         CompoundFailure::RootStorageOpenFailed},
        {"directory chain loops",
         [&] {
             QByteArray b = good.bytes;
             // The FAT entry of the directory's first sector points back to itself, so the
             // directory chain never ends.
             putU32(b, sectorOffset(good.fatSector) + 4 * good.directorySector, good.directorySector);
             return b;
         },
         CompoundFailure::RootStorageOpenFailed},
        {"FAT sector outside the file",
         [&] {
             QByteArray b = good.bytes;
             // The header's first FAT slot names sector 5000, far past the sample's 16 sectors.
             putU32(b, 76, 5000);
             return b;
         },
         CompoundFailure::RootStorageOpenFailed},
        {"no root entry",
         [&] {
             QByteArray b = good.bytes;
             // Entry 0 typed as a plain stream leaves the file without a root entry.
             b[entryOffset(good, 0) + 66] = 2;
             return b;
         },
         CompoundFailure::RootStorageOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompoundResult<TRootStorage> root = TRootStorage::openBytes(c.bytes());
        EXPECT_FALSE(root);
        EXPECT_EQ(root.failure(), c.failure) << messageOf(root.status()).toStdString();
        EXPECT_EQ(root.errorKind(), CompoundErrorKind::ECDStorageError);
    }

    const CompoundResult<TRootStorage> unnamed = TRootStorage::open(QString());
    EXPECT_EQ(unnamed.failure(), CompoundFailure::NoStorageName);
    QTemporaryDir folder;
    const CompoundResult<TRootStorage> missing = TRootStorage::open(folder.filePath(QStringLiteral("gone.ppt")));
    EXPECT_EQ(missing.failure(), CompoundFailure::RootStorageOpenFailed);
    EXPECT_TRUE(messageOf(missing.status()).startsWith(QStringLiteral("root storage open failed: ")))
        << messageOf(missing.status()).toStdString();
}

TEST(CompoundStorage, DamagedTreesAndChainsFailWhereTheyAreUsed)
{
    enum class FailsAt { Listing, OpeningLarge, OpeningSmall, Nowhere };
    struct Case {
        const char* what;
        std::function<void(BuiltCompoundFile&)> damage;
        FailsAt failsAt;
    } cases[] = {
        {"sibling cycle", [](BuiltCompoundFile& f) { putU32(f.bytes, entryOffset(f, 2) + 72, 1); }, FailsAt::Listing},
        {"sibling outside the directory",
         [](BuiltCompoundFile& f) { putU32(f.bytes, entryOffset(f, 2) + 72, 999); }, FailsAt::Listing},
        {"damaged name length", [](BuiltCompoundFile& f) { putU16(f.bytes, entryOffset(f, 4) + 64, 65); },
         FailsAt::Listing},
        {"stream longer than its chain",
         [](BuiltCompoundFile& f) { putU32(f.bytes, entryOffset(f, kLargeEntry) + 120, 9000); },
         FailsAt::OpeningLarge},
        {"stream larger than the file",
         [](BuiltCompoundFile& f) { putU32(f.bytes, entryOffset(f, kLargeEntry) + 120, 0xFFFFFFF0); },
         FailsAt::OpeningLarge},
        {"regular chain loops",
         [](BuiltCompoundFile& f) {
             // Large's fourth sector (start + 3) is pointed back at its second.
             const quint32 start = f.streamStart[2];
             putU32(f.bytes, sectorOffset(f.fatSector) + 4 * (start + 3), start + 1);
         },
         FailsAt::OpeningLarge},
        {"mini chain loops",
         [](BuiltCompoundFile& f) {
             // Small's third mini sector is pointed back at its first.
             const quint32 start = f.streamStart[0];
             putU32(f.bytes, sectorOffset(f.miniFatSector) + 4 * (start + 2), start);
         },
         FailsAt::OpeningSmall},
        {"mini stream shorter than the stream",
         [](BuiltCompoundFile& f) { putU32(f.bytes, entryOffset(f, 0) + 120, 64); }, FailsAt::OpeningSmall},
        {"header claims four billion FAT sectors",
         [](BuiltCompoundFile& f) { putU32(f.bytes, 44, 0xFFFFFFFF); }, FailsAt::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltCompoundFile file = sampleFile();
        c.damage(file);
        const CompoundResult<TRootStorage> root = TRootStorage::openBytes(file.bytes);
        ASSERT_TRUE(root) << messageOf(root.status()).toStdString();

        const CompoundResult<QStringList> names = root->streamNames();
        if (c.failsAt == FailsAt::Listing) {
            EXPECT_EQ(names.errorKind(), CompoundErrorKind::ECompDocError);
            EXPECT_TRUE(messageOf(names.status()).startsWith(QStringLiteral("failed enumeration: ")));
            // A damaged tree also blocks opening a stream that was not itself damaged.
            EXPECT_EQ(root->openStream(QStringLiteral("Large")).failure(), CompoundFailure::StreamOpenFailed);
            continue;
        }
        ASSERT_TRUE(names) << messageOf(names.status()).toStdString();

        CompoundResult<TStorageStream> large = root->openStream(QStringLiteral("Large"));
        CompoundResult<TStorageStream> small = root->openStream(QStringLiteral("Small"));
        // Only the stream the case damaged may fail; the other must open and read back whole.
        EXPECT_EQ(large.failure(), c.failsAt == FailsAt::OpeningLarge ? std::optional(CompoundFailure::StreamOpenFailed)
                                                                      : std::nullopt)
            << messageOf(large.status()).toStdString();
        EXPECT_EQ(small.failure(), c.failsAt == FailsAt::OpeningSmall ? std::optional(CompoundFailure::StreamOpenFailed)
                                                                      : std::nullopt)
            << messageOf(small.status()).toStdString();
        if (large) {
            EXPECT_EQ(*large->read(large->size()), kLarge);
        }
        if (small) {
            EXPECT_EQ(*small->read(small->size()), kSmall);
        }
    }
}

TEST(CompoundStorage, SignatureTest)
{
    EXPECT_TRUE(isCompoundFile(sampleFile().bytes));
    // Seven bytes are one short of the eight-byte signature.
    EXPECT_FALSE(isCompoundFile(sampleFile().bytes.left(7)));
    // A zip-based file is refused by its first bytes.
    EXPECT_FALSE(isCompoundFile(QByteArray("PK\x03\x04 an OOXML file")));
}

} // namespace
