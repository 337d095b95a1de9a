/*
 * Checks that JPEGs tagged with each of the eight EXIF orientation values are read back with that
 * value by jpegExifOrientation and come out of decodePicture upright. ImageMagick stores the
 * upright picture turned as a camera would, and one exiftool run tags all eight files. Hand-built
 * APP1 segments wrapping a small little-endian TIFF block then probe the reader with malformed,
 * truncated or misleading data, all expected to read as 1. A final test checks that such a block
 * never stops the picture itself from decoding.
 */
#include "codecs/ExifOrientation.h"
#include "codecs/PictureDecoder.h"

#include "CodecsTestSupport.h"

#include <gtest/gtest.h>

using namespace telvaris;
using telvaris::codectest::ToolFolder;

namespace {

// Near a colour, allowing for lossy compression.
bool near(QRgb actual, QRgb expected)
{
    // Each colour channel must differ by less than 40 either way; alpha is not compared.
    return std::abs(qRed(actual) - qRed(expected)) < 40 && std::abs(qGreen(actual) - qGreen(expected)) < 40
        && std::abs(qBlue(actual) - qBlue(expected)) < 40;
}

// Four quadrants as the picture is meant to be seen: red, lime / blue, yellow.
void expectUpright(const QImage& image)
{
    // Samples the centre of each quadrant, at a quarter and three quarters of each side, away from
    // the borders between colours.
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(near(image.pixel(w / 4, h / 4), qRgb(255, 0, 0))) << std::hex << image.pixel(w / 4, h / 4);
    EXPECT_TRUE(near(image.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0))) << std::hex << image.pixel(3 * w / 4, h / 4);
    EXPECT_TRUE(near(image.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255))) << std::hex << image.pixel(w / 4, 3 * h / 4);
    EXPECT_TRUE(near(image.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 0)))
        << std::hex << image.pixel(3 * w / 4, 3 * h / 4);
}

TEST(ExifOrientation, EveryOrientationComesOutUpright)
{
    // How a camera would have stored the upright picture for each tag value: the tag says how
    // to undo it.
    const char* const stored[] = {"", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 270", "-transverse", "-rotate 90"};
    // For every orientation, sourceSize is expected to be width x height, the upright size. This
    // holds even though the files for orientations 5 to 8 are stored with their sides swapped.
    struct Size {
        int width, height;
        QSize bound;
        QSize decoded; // as seen
        const char* colourspace;
    } sizes[] = {
        {60, 40, {}, {60, 40}, "sRGB"},
        {400, 300, {100, 100}, {100, 75}, "sRGB"}, // decoded at a quarter scale, then turned
        {64, 40, {100, 100}, {64, 40}, "CMYK"},    // the other reader
    };
    for (const Size& size : sizes) {
        // A fresh folder for each size keeps one size's files from being read for the next.
        ToolFolder folder;
        const QString upright = QStringLiteral("convert -size %1x%2 \\( xc:red xc:lime +append \\) "
                                               "\\( xc:blue xc:yellow +append \\) -append -colorspace %3 upright.tif")
                                    .arg(size.width / 2).arg(size.height / 2).arg(QLatin1String(size.colourspace));
        // One exiftool run sets the tag of all eight files.
        QString command = upright;
        // Within one exiftool call, -execute separates the eight commands, and -common_args
        // appends "-q -overwrite_original -n" to each. With -n, Orientation takes the number
        // itself. The result reads "exiftool -Orientation=1 o1.jpg -execute -Orientation=2 o2.jpg
        // ...".
        QString tagging = QStringLiteral(" && exiftool");
        for (int orientation = 1; orientation <= 8; ++orientation) {
            command += QStringLiteral(" && convert upright.tif %1 -quality 95 o%2.jpg")
                           .arg(QLatin1String(stored[orientation - 1])).arg(orientation);
            tagging += QStringLiteral("%1 -Orientation=%2 o%2.jpg").arg(orientation > 1 ? " -execute" : "").arg(orientation);
        }
        // If ImageMagick or exiftool is missing or fails, this size is skipped rather than failed.
        if (!folder.run(command + tagging + QStringLiteral(" -common_args -q -overwrite_original -n")))
            continue;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << size.colourspace
                                            << ", orientation " << orientation);
            const QByteArray bytes = folder.read(QStringLiteral("o%1.jpg").arg(orientation));
            // The tag is checked on its own before decoding, so a wrong read and a wrong turn show
            // up as separate failures.
            EXPECT_EQ(jpegExifOrientation(bytes), orientation);
            const DecodedPicture picture = decodePicture({bytes, ".JPG", size.bound});
            ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
            EXPECT_EQ(picture.sourceSize, QSize(size.width, size.height));
            EXPECT_EQ(picture.image.size(), size.decoded);
            expectUpright(picture.image);
        }
    }
}

// A JPEG start with one APP1 segment holding `tiff` after the EXIF name, then a frame header.
QByteArray jpegWithExif(const QByteArray& tiff, int declaredLength = -1)
{
    // The declared length counts its own two bytes. A 26-byte TIFF block gives a 32-byte body and
    // length 34, written big-endian as 0x00 0x22. The trailing FF C0 00 02 gives the reader a
    // frame header to stop at.
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = declaredLength >= 0 ? declaredLength : int(body.size() + 2);
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    jpeg.append(char(length >> 8)).append(char(length & 0xff));
    return jpeg + body + QByteArray("\xFF\xC0\x00\x02", 4);
}

// TIFF data in little-endian order whose first directory has one entry.
QByteArray tiffWithEntry(quint16 tag, quint16 type, quint32 count, quint16 value, quint32 directory = 8,
                         quint16 entries = 1)
{
    using codectest::append16;
    using codectest::append32;
    // Layout: "II", 42, the offset of the first directory, then the entry count. A 12-byte entry
    // follows: tag, type, count, then the 16-bit value padded to the 4-byte value field. A zero
    // next-directory offset closes it, 26 bytes in all with the defaults. The directory and
    // entries arguments can be set to values the data does not back.
    QByteArray tiff("II", 2);
    append16(tiff, 42);
    append32(tiff, directory);
    append16(tiff, entries);
    append16(tiff, tag);
    append16(tiff, type);
    append32(tiff, count);
    append16(tiff, value);
    append16(tiff, 0);
    append32(tiff, 0);
    return tiff;
}

TEST(ExifOrientation, BrokenOrLyingBlocksReadAsUpright)
{
    // Tag 0x0112 is EXIF Orientation. Type 3 is SHORT, with one value, 6.
    const QByteArray good = tiffWithEntry(0x0112, 3, 1, 6);
    QByteArray bigEndian("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x08\x00\x00\x00\x00\x00\x00", 26);
    // A start-of-scan segment comes before the APP1, and the reader is expected to stop there.
    QByteArray afterScan = QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6) + jpegWithExif(good).mid(2);
    // An APP0 of length 4 holding "ab" comes first, so the reader must skip a segment by its
    // length to reach the APP1.
    QByteArray otherSegmentFirst = QByteArray("\xFF\xD8\xFF\xE0\x00\x04" "ab", 8) + jpegWithExif(good).mid(2);
    struct Case {
        const char* what;
        QByteArray bytes;
        int orientation;
    } cases[] = {
        {"well formed", jpegWithExif(good), 6},
        {"big-endian", jpegWithExif(bigEndian), 8},
        {"after another segment", otherSegmentFirst, 6},
        {"only after the scan", afterScan, 1},
        {"value 0", jpegWithExif(tiffWithEntry(0x0112, 3, 1, 0)), 1},
        {"value 9", jpegWithExif(tiffWithEntry(0x0112, 3, 1, 9)), 1},
        {"value 65535", jpegWithExif(tiffWithEntry(0x0112, 3, 1, 0xFFFF)), 1},
        {"type LONG", jpegWithExif(tiffWithEntry(0x0112, 4, 1, 6)), 1},
        {"count 0", jpegWithExif(tiffWithEntry(0x0112, 3, 0, 6)), 1},
        {"another tag", jpegWithExif(tiffWithEntry(0x0110, 3, 1, 6)), 1},
        {"directory past the end", jpegWithExif(tiffWithEntry(0x0112, 3, 1, 6, 0xFFFFFFF0)), 1},
        {"more entries than bytes", jpegWithExif(tiffWithEntry(0x0110, 3, 1, 6, 8, 0xFFFF)), 1},
        {"segment longer than the file", jpegWithExif(good, 0xFFFF), 1},
        {"segment length 1", jpegWithExif(good, 1), 1},
        {"block cut inside the entry", jpegWithExif(good.left(14)), 1},
        {"not TIFF", jpegWithExif(QByteArray("XX\x2A\x00\x08\x00\x00\x00", 8)), 1},
        {"no EXIF name", QByteArray("\xFF\xD8\xFF\xE1\x00\x08" "Exix\0\0", 12) + good, 1},
        {"not a JPEG", good, 1},
        {"empty", {}, 1},
        {"markers only", QByteArray("\xFF\xD8\xFF\xFF\xFF", 5), 1},
    };
    // Every malformed case must read as 1, the upright value, rather than fail or read past the
    // data.
    for (const Case& c : cases)
        EXPECT_EQ(jpegExifOrientation(c.bytes), c.orientation) << c.what;
}

TEST(ExifOrientation, ALyingTagNeverCostsThePicture)
{
    ToolFolder folder;
    // Without ImageMagick the test ends silently.
    if (!folder.run(QStringLiteral("convert -size 60x40 xc:red a.jpg")))
        return;
    const QByteArray plain = folder.read(QStringLiteral("a.jpg"));
    // The real JPEG after an APP1 whose orientation is out of range or whose directory is broken.
    for (const QByteArray& tiff : {tiffWithEntry(0x0112, 3, 1, 200), tiffWithEntry(0x0112, 3, 1, 6, 0x7FFFFFFF)}) {
        // chopped(4) drops the fake frame header, and mid(2) drops the real file's start marker.
        // The result is one start marker, the lying APP1, then the real JPEG's segments.
        const QByteArray lying = jpegWithExif(tiff).chopped(4) + plain.mid(2);
        const DecodedPicture picture = decodePicture({lying, ".JPG", {}});
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        // The source size stays 60 x 40: neither the out-of-range value 200 nor the broken
        // directory turns the picture.
        EXPECT_EQ(picture.sourceSize, QSize(60, 40));
    }
}

} // namespace
