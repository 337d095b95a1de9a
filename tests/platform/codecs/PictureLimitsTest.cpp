// Declared sizes beyond the limits are refused from the header, before any pixel is allocated.

#include "codecs/JpegEncoder.h"
#include "codecs/PictureDecoder.h"

#include "CodecsTestSupport.h"
#include "CostlyJpeg.h"

#include <gtest/gtest.h>

using namespace telvaris;
using telvaris::codectest::append16;
using telvaris::codectest::append32;

namespace {

// Bitwise CRC-32 in reflected form, worked one bit at a time. 0 - (crc & 1) is all ones when the
// low bit is set, so the constant is XORed in without a branch. The register starts at all ones
// and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Writes the value most significant byte first, as the PNG header needs.
QByteArray bigEndian32(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A signature and a lone IHDR chunk: length 13 (width 4, height 4, five more bytes), then type and
// data, then a CRC over the type and data but not the length. Nothing follows, so only the header
// can be judged.
QByteArray pngHeader(quint32 width, quint32 height)
{
    const QByteArray ihdr = "IHDR" + bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + ihdr + bigEndian32(crc32(ihdr));
}

// A 128-byte header followed by a body. The end coordinates are stored as size minus one, low byte
// first, so 60000 goes in as 59999 and still fits 16 bits.
QByteArray pcxHeader(int width, int height)
{
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = char((width - 1) & 0xff);
    pcx[9] = char((width - 1) >> 8);
    pcx[10] = char((height - 1) & 0xff);
    pcx[11] = char((height - 1) >> 8);
    pcx[65] = 3;
    pcx[66] = char(width & 0xff);
    pcx[67] = char(width >> 8);
    return pcx + QByteArray(4096, char(0xC1));
}

// The 14-byte file header and 40-byte info header put the pixels at 54. The file size field counts
// those 54 plus 48 pixel bytes. A negative height goes in as its two's complement, the top-down
// form.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bmp("BM");
    append32(bmp, 54 + 3 * 16);
    append32(bmp, 0);
    append32(bmp, 54);
    for (quint32 value : {40u, quint32(width), quint32(height)})
        append32(bmp, value);
    append16(bmp, 1);
    append16(bmp, 24);
    for (int i = 0; i < 6; ++i)
        append32(bmp, 0);
    return bmp + QByteArray(48, '\x7f');
}

// The logical screen and the single image descriptor, placed at 0,0, both declare the size asked.
// A short fixed image body and the trailer follow.
QByteArray gifHeader(int width, int height)
{
    QByteArray gif("GIF89a");
    append16(gif, width);
    append16(gif, height);
    gif.append(QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9));
    gif.append(',');
    for (int value : {0, 0, width, height})
        append16(gif, value);
    gif.append(QByteArray("\x00\x02\x02\x44\x01\x00;", 7));
    return gif;
}

// Rewrites the size in the first baseline frame header. After the marker come a two-byte length
// and a precision byte, so height sits at offsets 5-6 and width at 7-8, big-endian. An empty
// result means no such header was found.
QByteArray jpegWithSize(const QByteArray& jpeg, int width, int height)
{
    QByteArray patched = jpeg;
    const qsizetype sof = patched.indexOf("\xFF\xC0");
    if (sof < 0)
        return {};
    patched[sof + 5] = char(height >> 8);
    patched[sof + 6] = char(height & 0xff);
    patched[sof + 7] = char(width >> 8);
    patched[sof + 8] = char(width & 0xff);
    return patched;
}

TEST(PictureLimits, HugeDeclaredSizesRefused)
{
    codectest::ToolFolder folder;
    ASSERT_TRUE(folder.run(QStringLiteral("convert -size 16x16 xc:red small.jpg")));
    const QByteArray jpeg = folder.read(QStringLiteral("small.jpg"));
    QByteArray hugeWmf = codectest::makeWmf(100);
    hugeWmf[14] = 1; // one unit per inch: the 1500-unit box becomes 144000 pixels wide
    hugeWmf[15] = 0;

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* extension;
    } cases[] = {
        {"PNG 100000 x 100000", pngHeader(100000, 100000), ".PNG"},
        {"PNG 20000 x 10000, 200 megapixels", pngHeader(20000, 10000), ".PNG"},
        {"PCX 60000 x 60000", pcxHeader(60000, 60000), ".PCX"},
        {"PCX 29000 x 29000", pcxHeader(29000, 29000), ".PCX"},
        {"BMP 100000 x 100000", bmpHeader(100000, 100000), ".BMP"},
        {"BMP 40000 x -2, top-down", bmpHeader(40000, -2), ".BMP"},
        {"JPEG 60000 x 60000", jpegWithSize(jpeg, 60000, 60000), ".JPG"},
        {"JPEG 20000 x 20000", jpegWithSize(jpeg, 20000, 20000), ".JPG"},
        {"GIF 65535 x 65535", gifHeader(65535, 65535), ".GIF"},
        {"PPM 100000 x 100000", QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, 'x'), ".PPM"},
        {"WMF 144000 x 144000", hugeWmf, ".WMF"},
        {"EPS 100000 x 100000", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100000 100000\nshowpage\n", ".EPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const DecodedPicture picture = decodePicture({c.bytes, c.extension, {}});
        EXPECT_TRUE(picture.image.isNull());
        // The refusal has to name the size, so a failure for some other reason cannot pass as one.
        EXPECT_TRUE(picture.error.contains(QLatin1String("size"))) << picture.error.toStdString();
    }
    // Just inside the limits a declared size is taken at its word.
    const DecodedPicture wide = decodePicture({gifHeader(30000, 1), ".GIF", {}});
    EXPECT_EQ(wide.image.size(), QSize(30000, 1)) << wide.error.toStdString();
}

TEST(PictureLimits, JpegsRefusedByWhatTheirDecodingWouldHold)
{
    using testsupport::Chroma;
    using testsupport::progressiveJpegDeclaring;
    QImage camera(4000, 3000, QImage::Format_RGB32);
    camera.fill(Qt::darkGreen);
    const QByteArray baseline = encodeBaselineJpeg(camera, 90);
    // Bound for a reduced copy. An empty QSize in a case asks for the full size.
    const QSize reduced(640, 640);
    // The MiB figures match two bytes per coefficient: 12000 × 12000 × 1.5 samples in 4:2:0 × 2 =
    // 432,000,000 bytes, which is 412 MiB, and twice that in 4:4:4. 8660 × 5773 comes to 143 MiB
    // and passes.
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize bound;
        bool decodes;
    } cases[] = {
        // A progressive JPEG holds every coefficient of the whole picture whatever the scale.
        {"progressive 12000 x 12000 in 4:2:0, 412 MiB, reduced", progressiveJpegDeclaring({12000, 12000}), reduced, false},
        {"progressive 12000 x 12000 in 4:4:4, 824 MiB, reduced",
         progressiveJpegDeclaring({12000, 12000}, Chroma::Full), reduced, false},
        {"progressive 12000 x 12000 in 4:2:0, full size", progressiveJpegDeclaring({12000, 12000}), {}, false},
        // Real photos pass: a 50-megapixel progressive one, a 12-megapixel baseline one.
        {"progressive 8660 x 5773 in 4:2:0, 143 MiB, reduced", progressiveJpegDeclaring({8660, 5773}), reduced, true},
        {"baseline 4000 x 3000, full size", baseline, {}, true},
        {"baseline 4000 x 3000, reduced", baseline, reduced, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const DecodedPicture picture = decodePicture({c.bytes, ".JPG", c.bound});
        EXPECT_EQ(!picture.image.isNull(), c.decodes) << picture.error.toStdString();
        if (!c.decodes)
            EXPECT_TRUE(picture.error.contains(QLatin1String("would hold"))) << picture.error.toStdString();
    }
}

} // namespace
