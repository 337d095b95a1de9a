/*
 * Checks the thumbnail and JPEG encoder output both byte by byte and by decoding it again.
 * makeThumbnailBmp must write a 50 x 50, 16-bit BMP with 5-6-5 bit-field masks, with the picture
 * centred at its own shape on white, and nothing for a null picture. scaledPicture must return
 * exactly the size asked. encodeBaselineJpeg must write baseline frames only, with one component
 * for grey, and its output must grow with quality. Read-backs go through decodePicture or
 * QImage::fromData, so both readers must agree with the written layout.
 */
#include "codecs/JpegEncoder.h"
#include "codecs/PictureDecoder.h"
#include "codecs/Thumbnail.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

TEST(Thumbnail, SixteenBitBmpWithThePictureFittedOnWhite)
{
    struct Case {
        QImage picture;
        QSize source;  // the size the picture was reduced from, when it was
        QRect inside;  // where the picture lands in the 50 x 50 frame
    } cases[] = {
        {filled(200, 100, Qt::red), {}, {0, 12, 50, 25}},    // wide: 25 rows from row 12
        {filled(100, 200, Qt::red), {}, {12, 0, 25, 50}},    // tall
        {filled(640, 480, Qt::red), {}, {0, 6, 50, 38}},     // 37.5 rows: halves to even
        {filled(7, 7, Qt::red), {}, {0, 0, 50, 50}},         // small pictures grow to the frame
        {filled(30000, 2, Qt::red), {}, {0, 25, 50, 0}},     // too thin to show: all white
        // 1000 x 110 reduces to 640 x 70, whose own 5.47 rows would round to 5: the source's 5.5 give 6.
        {filled(640, 70, Qt::red), {1000, 110}, {0, 22, 50, 6}},
        {filled(70, 640, Qt::red), {110, 1000}, {22, 0, 6, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        const QByteArray bmp = makeThumbnailBmp(c.picture, c.source);
        // 14-byte file header, 40-byte info header, 12 bytes of masks, then 50 × 50 pixels at two
        // bytes each: 5066 bytes. Each 100-byte row is already a multiple of four, so no padding
        // is needed.
        ASSERT_EQ(bmp.size(), 14 + 40 + 12 + 50 * 50 * 2);
        EXPECT_TRUE(bmp.startsWith("BM"));
        // Offsets 2, 18, 22 and 28 hold the file size, width, height and bits per pixel.
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 2), quint32(bmp.size()));
        EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 18), 50);
        EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 22), 50);
        EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 16);
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 10), 66u); // the pixels follow the masks
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 30), 3u);  // bit fields
        // Red takes the top five bits, green the next six, blue the low five.
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 54), 0xF800u);
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 58), 0x07E0u);
        EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 62), 0x001Fu);
        // Read back through the BMP decoder: 16 bits, 5-6-5.
        const DecodedPicture back = decodePicture({bmp, ".BMP", {}});
        ASSERT_EQ(back.image.size(), QSize(50, 50));
        EXPECT_EQ(back.colorDepth, 16);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 50; ++x) {
                const QRgb expected = c.inside.contains(x, y) ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
                // Only the top five bits of each channel are compared, the most every 5-6-5
                // channel keeps, so how the decoder widens them back does not matter.
                ASSERT_EQ(back.image.pixel(x, y) & 0xF8F8F8, expected & 0xF8F8F8) << x << "," << y;
            }
        }
    }
    // A null picture gives no bytes at all.
    EXPECT_TRUE(makeThumbnailBmp({}).isEmpty());
}

TEST(Thumbnail, GreenKeepsItsSixBits)
{
    // Green levels 4 apart differ in a 5-6-5 pixel and would merge in a 5-5-5 one.
    const QImage back = QImage::fromData(makeThumbnailBmp(filled(50, 50, QColor(0, 132, 0))), "BMP");
    const QImage darker = QImage::fromData(makeThumbnailBmp(filled(50, 50, QColor(0, 128, 0))), "BMP");
    ASSERT_FALSE(back.isNull());
    // With six green bits the step is 4: 132 >> 2 = 33 and 128 >> 2 = 32 differ, while five bits
    // give 16 for both.
    EXPECT_NE(qGreen(back.pixel(25, 25)), qGreen(darker.pixel(25, 25)));
    EXPECT_NEAR(qGreen(back.pixel(25, 25)), 132, 4);
    EXPECT_EQ(qRed(back.pixel(25, 25)), 0);
}

TEST(Thumbnail, TransparentPartsShowWhite)
{
    const QByteArray bmp = makeThumbnailBmp(filled(50, 50, Qt::transparent, QImage::Format_ARGB32));
    const QImage back = QImage::fromData(bmp, "BMP");
    // Fully transparent pixels come out white, not as the black of their colour bits.
    EXPECT_EQ(back.pixel(25, 25) & 0xF8F8F8, 0xF8F8F8u);
}

TEST(Thumbnail, ScaledPictureHasTheAskedSize)
{
    QImage halves = filled(1000, 750, Qt::red);
    for (int y = 0; y < 750; ++y)
        for (int x = 500; x < 1000; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    // 1000 x 750 and 640 x 480 share a 4:3 shape. The sampled points sit well away from the seam
    // in the middle, so each keeps a pure colour.
    const QImage small = scaledPicture(halves, {640, 480});
    ASSERT_EQ(small.size(), QSize(640, 480));
    EXPECT_EQ(small.pixel(100, 240), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(600, 240), qRgb(0, 0, 255));
    // Asking for the picture's own size returns an equal image.
    EXPECT_EQ(scaledPicture(halves, halves.size()), halves);
}

TEST(JpegEncoder, BaselineJpegThatDecodesToThePicture)
{
    struct Case {
        QImage picture;
        int components;
    } cases[] = {
        {filled(640, 480, QColor(200, 40, 40)), 3},
        {filled(31, 17, QColor(20, 200, 40)), 3},
        {filled(64, 48, QColor(120, 120, 120), QImage::Format_Grayscale8), 1},
        {filled(64, 48, QColor(0, 0, 255, 0), QImage::Format_ARGB32), 3},
        {filled(64, 48, QColor(0, 0, 255)).convertToFormat(QImage::Format_Indexed8), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.format());
        const QByteArray jpeg = encodeBaselineJpeg(c.picture);
        ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
        // Baseline frame header, never a progressive one; its component count after the size.
        const qsizetype sof = jpeg.indexOf("\xFF\xC0");
        ASSERT_GE(sof, 0);
        EXPECT_EQ(jpeg.indexOf("\xFF\xC2"), -1);
        // The component count is the ninth byte after the marker: two bytes of length, one of
        // precision, then four of height and width.
        EXPECT_EQ(int(jpeg.at(sof + 9)), c.components);
        const DecodedPicture back = decodePicture({jpeg, ".JPG", {}});
        ASSERT_EQ(back.image.size(), c.picture.size());
        // Pictures with alpha are expected back as white, as in the thumbnail. Others must keep
        // their colour within a summed difference of 24 over the three channels.
        const QRgb expected = c.picture.hasAlphaChannel() ? qRgb(255, 255, 255) : c.picture.pixel(5, 5);
        const QRgb actual = back.image.pixel(5, 5);
        EXPECT_LE(std::abs(qRed(actual) - qRed(expected)) + std::abs(qGreen(actual) - qGreen(expected))
                      + std::abs(qBlue(actual) - qBlue(expected)),
                  24);
    }
    EXPECT_TRUE(encodeBaselineJpeg({}).isEmpty());
    // Quality changes the size the way it should.
    QImage noise(200, 200, QImage::Format_RGB32);
    // The pattern changes from pixel to pixel, so the quantisation that quality sets shows in the
    // size.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    EXPECT_LT(encodeBaselineJpeg(noise, 30).size(), encodeBaselineJpeg(noise, 70).size());
    EXPECT_LT(encodeBaselineJpeg(noise, 70).size(), encodeBaselineJpeg(noise, 95).size());
}

} // namespace
