/*
 * Finds a JPEG's EXIF orientation and applies it to sizes and decoded pictures.
 * jpegExifOrientation walks the segments after the start-of-image bytes until it finds an APP1
 * segment named "Exif". It hands that segment's body to orientationInTiff, which reads the first
 * directory only through TiffReader's reads, checked with has first. Every cut-short, malformed or
 * missing case gives orientation 1. orientedSize and orientedPicture then use the value to trade
 * sides or turn pixels.
 */
#include "ExifOrientation.h"

#include <QTransform>

#include <algorithm>

namespace telvaris {

namespace {

// The value returned whenever the tag cannot be read.
constexpr int kAsStored = 1;

// Reads inside one TIFF block of either byte order; out-of-range reads fail.
class TiffReader {
public:
    TiffReader(const uchar* data, qsizetype size, bool bigEndian) : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

    // Written as count <= size - offset rather than offset + count <= size, so a huge offset
    // cannot overflow; with size 20, offset 18 and count 4, the check fails because 4 > 2.
    bool has(quint64 offset, quint64 count) const { return offset <= quint64(m_size) && count <= quint64(m_size) - offset; }
    quint16 u16(quint64 offset) const
    {
        // No range check of its own: callers first use has, or the size < 8 test in
        // orientationInTiff.
        const uchar* p = m_data + offset;
        return m_bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    quint32 u32(quint64 offset) const
    {
        const uchar* p = m_data + offset;
        return m_bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                           : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }

private:
    const uchar* m_data;
    qsizetype m_size;
    bool m_bigEndian;
};

// The orientation in the first directory of an EXIF block's TIFF data.
int orientationInTiff(const uchar* data, qsizetype size)
{
    if (size < 8)
        return kAsStored;
    bool bigEndian = false;
    if (data[0] == 'M' && data[1] == 'M')
        bigEndian = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return kAsStored;
    const TiffReader tiff(data, size, bigEndian);
    if (tiff.u16(2) != 42)
        return kAsStored;
    // Counted from the start of the TIFF data and may point anywhere, so has checks it before the
    // entry count is read.
    const quint64 directory = tiff.u32(4);
    if (!tiff.has(directory, 2))
        return kAsStored;
    const quint64 entries = tiff.u16(directory);
    constexpr quint16 kOrientationTag = 0x0112;
    constexpr quint16 kShort = 3;
    for (quint64 i = 0; i < entries; ++i) {
        // Entries are 12 bytes each, after the 2-byte count: tag, type, count, then the value;
        // with the directory at 8, entry 1 starts at 22.
        const quint64 entry = directory + 2 + 12 * i;
        if (!tiff.has(entry, 12))
            return kAsStored;
        if (tiff.u16(entry) != kOrientationTag)
            continue;
        // The tag must be a SHORT with at least one value; that first value lies inline at entry +
        // 8.
        if (tiff.u16(entry + 2) != kShort || tiff.u32(entry + 4) < 1)
            return kAsStored;
        const int value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : kAsStored;
    }
    return kAsStored;
}

} // namespace

int jpegExifOrientation(const QByteArray& jpeg)
{
    const auto* data = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return kAsStored;
    qsizetype at = 2;
    for (int segment = 0; segment < 64; ++segment) {
        // Fill bytes may stand before a marker.
        while (at < size && data[at] == 0xFF && at + 1 < size && data[at + 1] == 0xFF)
            ++at;
        // At least a marker and its length must remain.
        if (at + 4 > size || data[at] != 0xFF)
            return kAsStored;
        const uchar marker = data[at + 1];
        // The frame header or the scan: the EXIF block would have come before.
        if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA
            || marker == 0xD9)
            return kAsStored;
        // A big-endian length that counts its own two bytes but not the marker, so the next
        // segment starts 2 + length further on.
        const qsizetype length = data[at + 2] << 8 | data[at + 3];
        // With the marker at 2 and size 100, length may be at most 96.
        if (length < 2 || length > size - at - 2)
            return kAsStored;
        const uchar* body = data + at + 4;
        const qsizetype bodySize = length - 2;
        constexpr uchar kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
        // E1 is APP1; its TIFF data follows the 6-byte name.
        if (marker == 0xE1 && bodySize >= 6 && std::equal(kExifName, kExifName + 6, body))
            return orientationInTiff(body + 6, bodySize - 6);
        at += 2 + length;
    }
    return kAsStored;
}

bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

QSize orientedSize(QSize stored, int orientation)
{
    return orientationSwapsSides(orientation) ? stored.transposed() : stored;
}

QImage orientedPicture(const QImage& stored, int orientation)
{
    if (stored.isNull())
        return stored;
    // A quarter turn clockwise (rows become columns from the right), then any mirroring.
    const auto turned = [&stored](qreal degrees) { return stored.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return turned(90).mirrored(true, false);
    case 6: return turned(90);
    case 7: return turned(90).mirrored(false, true);
    case 8: return turned(270);
    default: return stored;
    }
}

} // namespace telvaris
