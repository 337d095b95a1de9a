/*
 * Decodes a PCX picture, or the first page of a DCX, into a QImage without any Qt image plugin.
 * decodePcx checks the 128-byte header, chooses an indexed or 32-bit image for the declared bits
 * and planes, and builds the palette. It then expands the pixel data one line at a time into a
 * scratch buffer holding every plane. Each complete line is converted into a scan line of the
 * image. decodeDcx only finds where the first page lies and passes those bytes to decodePcx.
 */
#include "PcxDecoder.h"

#include "ByteReader.h"
#include "PictureLimits.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace telvaris {

namespace {

constexpr int kHeaderSize = 128;
constexpr uint32_t kDcxMagic = 0x3ADE68B1;

PcxPicture failure(const char* why)
{
    PcxPicture picture;
    picture.error = QString::fromLatin1(why);
    return picture;
}

// Reads `colours` RGB triples from the header palette, which starts at byte 16. The caller passes
// at most 16, so every read stays inside the 128-byte header.
QList<QRgb> headerPalette(ByteReader& header, int colours)
{
    QList<QRgb> palette;
    for (int c = 0; c < colours; ++c)
        palette.append(qRgb(header.u8(16 + 3 * c), header.u8(17 + 3 * c), header.u8(18 + 3 * c)));
    return palette;
}

} // namespace

PcxPicture decodePcx(const QByteArray& bytes)
{
    ByteReader header(bytes);
    // Checking the size first also makes every fixed header offset below readable.
    if (bytes.size() < kHeaderSize || header.u8(0) != 0x0A)
        return failure("Not a PCX picture");
    const int encoding = header.u8(2);
    const int bits = header.u8(3);
    const int planes = header.u8(65);
    // The window is inclusive at both ends, so xmin 0 and xmax 639 give 640 columns.
    const qint64 width = qint64(header.u16(8)) - header.u16(4) + 1;
    const qint64 height = qint64(header.u16(10)) - header.u16(6) + 1;
    const qint64 bytesPerLine = header.u16(66);
    // Encoding 0 is raw bytes and 1 is run-length; anything higher is refused.
    if (encoding > 1)
        return failure("Unknown PCX encoding");
    const bool supported = (bits == 1 && planes >= 1 && planes <= 4) || (bits == 2 && planes == 1)
        || (bits == 4 && planes == 1) || (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!supported)
        return failure("Unsupported PCX pixel layout");
    if (!pictureSizeAllowed(width, height))
        return failure("PCX size out of range");
    // Each plane line must hold width times bits bits. For example, a 1-bit picture 640 wide needs
    // at least 80 bytes per plane line.
    if (bytesPerLine * 8 < width * bits)
        return failure("PCX line too short for its width");

    // One decoded line holds the planes one after another, each bytesPerLine long.
    const qint64 lineBytes = bytesPerLine * planes;

    // The 256-colour palette sits in the last 769 bytes; it is not picture data.
    qint64 dataEnd = bytes.size();
    QList<QRgb> palette;
    if (bits == 8 && planes == 1) {
        // The trailing palette is a marker byte followed by 768 bytes of RGB. Without the marker,
        // indices are read as a grey ramp.
        if (bytes.size() >= kHeaderSize + 769 && header.u8(bytes.size() - 769) == 0x0C) {
            dataEnd = bytes.size() - 769;
            for (int c = 0; c < 256; ++c) {
                const qint64 at = bytes.size() - 768 + 3 * c;
                palette.append(qRgb(header.u8(at), header.u8(at + 1), header.u8(at + 2)));
            }
        } else {
            for (int c = 0; c < 256; ++c)
                palette.append(qRgb(c, c, c));
        }
    }

    const int depth = bits * planes;
    QImage image;
    // Three 8-bit planes give RGB and four give RGB plus alpha; every other layout has at most 8
    // bits per pixel and is stored as palette indices.
    if (depth == 24)
        image = QImage(int(width), int(height), QImage::Format_RGB32);
    else if (depth == 32)
        image = QImage(int(width), int(height), QImage::Format_ARGB32);
    else
        image = QImage(int(width), int(height), QImage::Format_Indexed8);
    if (image.isNull())
        return failure("Out of memory for the PCX picture");

    // Pictures of 1 to 4 bits take their colours from the header palette instead of the trailing
    // one.
    if (depth < 8) {
        const int colours = 1 << depth;
        palette = headerPalette(header, std::min(colours, 16));
        // Monochrome pictures often leave the header palette empty: then black and white.
        if (depth == 1 && palette.at(0) == palette.at(1))
            palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        while (palette.size() < colours)
            palette.append(qRgb(0, 0, 0));
    }
    if (image.format() == QImage::Format_Indexed8)
        image.setColorTable(palette);

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const bool compressed = encoding == 1;
    // Scratch buffer for one line of all planes, reused for every row.
    QByteArray lineBuffer(lineBytes, '\0');
    auto* line = reinterpret_cast<uint8_t*>(lineBuffer.data());
    qint64 in = kHeaderSize;
    qint64 rows = 0;
    for (; rows < height; ++rows) {
        // Runs may cross line ends in some writers, so the stream is expanded line by line
        // from where the previous line stopped, and a run's tail carries into the next line.
        qint64 produced = 0;
        while (produced < lineBytes && in < dataEnd) {
            uint8_t byte = data[in++];
            qint64 run = 1;
            // In run-length data, a byte whose top two bits are set holds a count in its low six
            // bits, and the next byte is repeated that many times. For example, 0xC5 0x20 gives
            // five bytes of 0x20.
            if (compressed && (byte & 0xC0) == 0xC0) {
                run = byte & 0x3F;
                if (in >= dataEnd)
                    break;
                byte = data[in++];
            }
            // The run is clamped so it never writes past the end of lineBuffer.
            run = std::min(run, lineBytes - produced);
            std::memset(line + produced, byte, size_t(run));
            produced += run;
        }
        // A line cut short by the end of the data stops decoding, so `rows` counts only complete
        // lines.
        if (produced < lineBytes)
            break;

        uchar* out = image.scanLine(int(rows));
        if (depth == 24 || depth == 32) {
            auto* pixels = reinterpret_cast<QRgb*>(out);
            for (qint64 x = 0; x < width; ++x) {
                // The planes are red, green, blue and then alpha, and pixel x is byte x of each
                // plane.
                const int alpha = depth == 32 ? line[3 * bytesPerLine + x] : 255;
                pixels[x] = qRgba(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x], alpha);
            }
        } else if (bits == 8) {
            std::memcpy(out, line, size_t(width));
        } else if (planes == 1) {
            // Pixels are packed with the most significant bits first. For example, with 2 bits and
            // x = 5, bit 10 is in byte 1, shifted right by 4 and masked with 3.
            const int mask = (1 << bits) - 1;
            for (qint64 x = 0; x < width; ++x) {
                const qint64 bit = x * bits;
                out[x] = uchar((line[bit / 8] >> (8 - bits - bit % 8)) & mask);
            }
        } else {
            // Bit p of a palette index comes from plane p. For example, x = 10 reads bit 5 of byte
            // 1 in each plane.
            for (qint64 x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                out[x] = uchar(index);
            }
        }
    }
    // A file with no complete line is refused rather than returned as an empty picture.
    if (rows == 0)
        return failure("PCX picture data missing");
    // Rows the file did not hold take the first palette colour, or black.
    for (qint64 y = rows; y < height; ++y) {
        if (image.format() == QImage::Format_Indexed8) {
            std::memset(image.scanLine(int(y)), 0, size_t(image.bytesPerLine()));
        } else {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            std::fill(pixels, pixels + width, qRgb(0, 0, 0));
        }
    }

    PcxPicture picture;
    picture.image = std::move(image);
    picture.bitsPerPixel = depth;
    return picture;
}

PcxPicture decodeDcx(const QByteArray& bytes)
{
    ByteReader reader(bytes);
    if (reader.u32(0) != kDcxMagic)
        return failure("Not a DCX page list");
    // The first page offset follows the magic number; 0 means the list has no pages.
    const qint64 first = reader.u32(4);
    if (first == 0)
        return failure("DCX without pages");
    // The page ends where the next one starts, or at the end of the file.
    qint64 end = bytes.size();
    // The second offset ends the first page only when it lies after the first page and inside the
    // file; otherwise the page runs to the end of the file.
    const qint64 second = reader.u32(8);
    if (!reader.failed() && second > first && second < end)
        end = second;
    // The first offset must lie in [8, size). A page shorter than a PCX header is then refused by
    // decodePcx.
    if (first < 8 || first >= bytes.size())
        return failure("DCX page offset out of range");
    return decodePcx(bytes.mid(first, end - first));
}

} // namespace telvaris
