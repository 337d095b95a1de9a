/*
 * Writes a compound file in memory with the layout fixed in one order: header, directory, mini
 * FAT, mini stream sector, each large stream's sectors and, last, a single FAT sector. Streams of
 * fewer than 4096 bytes are packed into 64-byte mini sectors chained by the mini FAT. Larger
 * streams get contiguous 512-byte sectors chained by the FAT, and empty streams get no sectors.
 * BuiltCompoundFile reports where each part landed, so the tests can overwrite a chosen field
 * through sectorOffset and entryOffset. The small put and get helpers write and read the format's
 * little-endian fields.
 */
#pragma once
// Builds small compound files (version 3, 512-byte sectors) in memory for the reader's
// tests: streams under 4096 bytes go to the mini stream, larger ones to regular sectors.
// The layout is fixed so that tests can damage a chosen table by its offset.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

namespace telvaris::test {

// One stream or storage to place in the root; its data decides whether it goes to mini or regular
// sectors.
struct BuiltStream {
    QString name;
    QByteArray data;
    quint8 type = 2; // 1 would make an (empty) storage
};

// Where the builder put things; sector numbers, file offset = (sector + 1) * 512.
struct BuiltCompoundFile {
    QByteArray bytes;
    quint32 directorySector = 0;
    quint32 miniFatSector = 0;
    quint32 fatSector = 0;
    // Indexed like the input list; empty streams hold kEnd.
    QList<quint32> streamStart; // per stream: its first regular or mini sector
};

// kEnd closes a sector chain and kFree marks an unused FAT slot or directory link.
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;

inline void putU16(QByteArray& bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

inline void putU32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

inline quint32 getU32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

inline qsizetype sectorOffset(quint32 sector)
{
    // The 512-byte header takes the place of a sector, so sector 0 starts at byte 512.
    return (qsizetype(sector) + 1) * 512;
}

// The directory entry of entry `id` (0 is the root, streams follow from 1).
inline qsizetype entryOffset(const BuiltCompoundFile& file, quint32 id)
{
    // Directory entries are 128 bytes, four to a 512-byte sector.
    return sectorOffset(file.directorySector) + qsizetype(id) * 128;
}

inline BuiltCompoundFile buildCompoundFile(const QList<BuiltStream>& streams)
{
    constexpr qsizetype ss = 512;
    auto sectorsFor = [](qsizetype bytes, qsizetype unit) { return (bytes + unit - 1) / unit; };

    // Mini stream: each small stream padded to 64-byte mini sectors.
    QByteArray miniStream;
    QList<quint32> miniFat;
    BuiltCompoundFile built;
    QList<qsizetype> regular;
    for (const BuiltStream& s : streams) {
        // Empty streams land here too, but they get kEnd and no sectors. Large ones get a
        // placeholder 0 until their sectors are allocated below.
        if (s.data.size() >= 4096 || s.data.isEmpty()) {
            built.streamStart.append(s.data.isEmpty() ? kEnd : 0);
            if (!s.data.isEmpty())
                regular.append(built.streamStart.size() - 1);
            continue;
        }
        // A 200-byte stream at the start gets first 0 and count 4: chain 0→1→2→3→kEnd, padded to
        // 256 bytes.
        const quint32 first = quint32(miniStream.size() / 64);
        const qsizetype count = sectorsFor(s.data.size(), 64);
        for (qsizetype i = 0; i < count; ++i)
            miniFat.append(i + 1 < count ? first + quint32(i) + 1 : kEnd);
        miniStream += s.data;
        miniStream.append(count * 64 - s.data.size(), '\0');
        built.streamStart.append(first);
    }

    QList<quint32> fat;
    // Each call takes the next count FAT slots as one contiguous chain; zero sectors yields kEnd.
    auto allocate = [&](qsizetype count) {
        const quint32 first = quint32(fat.size());
        for (qsizetype i = 0; i < count; ++i)
            fat.append(i + 1 < count ? first + quint32(i) + 1 : kEnd);
        return count ? first : kEnd;
    };
    const qsizetype entries = streams.size() + 1;
    // For the test sample: 5 entries need 2 directory sectors (0–1), the mini FAT takes 2, the
    // mini stream 3, Large 4–13, and the FAT lands at 14.
    built.directorySector = allocate(sectorsFor(entries * 128, ss));
    built.miniFatSector = allocate(sectorsFor(miniFat.size() * 4, ss));
    const quint32 miniStreamSector = allocate(sectorsFor(miniStream.size(), ss));
    for (qsizetype index : std::as_const(regular))
        built.streamStart[index] = allocate(sectorsFor(streams[index].data.size(), ss));
    built.fatSector = quint32(fat.size());
    // The well-known marker for a sector that holds the FAT itself.
    fat.append(0xFFFFFFFD);
    // With a single FAT sector, the whole file, FAT included, must fit in 128 sectors.
    if (fat.size() > 128)
        qFatal("buildCompoundFile: one FAT sector holds 128 entries; keep test files smaller");
    while (fat.size() < 128)
        fat.append(kFree);

    QByteArray& out = built.bytes;
    // The FAT is allocated last, so the file ends right after it; for the sample that is 512 × 16
    // = 8192 bytes.
    out = QByteArray(ss * (1 + qsizetype(built.fatSector) + 1), '\0');
    out.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    putU16(out, 24, 0x3E);
    putU16(out, 26, 3);
    putU16(out, 28, 0xFFFE);
    // Offset 30 holds the sector size as a power of two, 9 for 512 bytes; the 6 at offset 32 gives
    // 64-byte mini sectors.
    putU16(out, 30, 9);
    putU16(out, 32, 6);
    putU32(out, 44, 1);
    putU32(out, 48, built.directorySector);
    putU32(out, 56, 4096);
    putU32(out, 60, miniFat.isEmpty() ? kEnd : built.miniFatSector);
    putU32(out, 64, quint32(sectorsFor(miniFat.size() * 4, ss)));
    putU32(out, 68, kEnd);
    // Of the header's 109 FAT slots only the first is used.
    for (int i = 0; i < 109; ++i)
        putU32(out, 76 + 4 * i, i == 0 ? built.fatSector : kFree);
    for (int i = 0; i < 128; ++i)
        putU32(out, sectorOffset(built.fatSector) + 4 * i, fat[i]);

    auto writeEntry = [&](quint32 id, const QString& name, quint8 type, quint32 child, quint32 right,
                          quint32 start, quint32 size) {
        const qsizetype at = entryOffset(built, id);
        for (qsizetype i = 0; i < name.size(); ++i)
            putU16(out, at + 2 * i, name[i].unicode());
        // The length is in bytes and counts the terminating zero character.
        putU16(out, at + 64, quint16((name.size() + 1) * 2));
        out[at + 66] = char(type);
        out[at + 67] = 1; // black
        // Left siblings are never used, so each storage's children hang as a chain of right
        // siblings.
        putU32(out, at + 68, kFree);
        putU32(out, at + 72, right);
        putU32(out, at + 76, child);
        putU32(out, at + 116, start);
        putU32(out, at + 120, size);
    };
    // The children hang as a chain of right siblings: a valid, if unbalanced, tree.
    writeEntry(0, QStringLiteral("Root Entry"), 5, streams.isEmpty() ? kFree : 1, kFree,
               miniStream.isEmpty() ? kEnd : miniStreamSector, quint32(miniStream.size()));
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const quint32 id = quint32(i) + 1;
        writeEntry(id, streams[i].name, streams[i].type, kFree, i + 1 < streams.size() ? id + 1 : kFree,
                   built.streamStart[i], quint32(streams[i].data.size()));
    }
    // Unused entries in the last directory sector get free links, so a reader walking the tree
    // finds no stray pointers.
    for (qsizetype id = entries; id < sectorsFor(entries * 128, ss) * 4; ++id) {
        putU32(out, entryOffset(built, quint32(id)) + 68, kFree);
        putU32(out, entryOffset(built, quint32(id)) + 72, kFree);
        putU32(out, entryOffset(built, quint32(id)) + 76, kFree);
    }
    // The mini FAT's sector is filled to its end with kFree.
    for (qsizetype i = 0; i < sectorsFor(miniFat.size() * 4, ss) * 128; ++i)
        putU32(out, sectorOffset(built.miniFatSector) + 4 * i, i < miniFat.size() ? miniFat[i] : kFree);
    if (!miniStream.isEmpty())
        out.replace(sectorOffset(miniStreamSector), miniStream.size(), miniStream);
    for (qsizetype index : std::as_const(regular))
        out.replace(sectorOffset(built.streamStart[index]), streams[index].data.size(), streams[index].data);
    return built;
}

} // namespace telvaris::test
