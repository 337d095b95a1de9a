// Pictures made in memory of their own behave as Qt's own pictures of the same size and format.

#include "codecs/LargePicture.h"

#include <gtest/gtest.h>

using namespace telvaris;

// Each picture must match a QImage of the same size and format in size, format and bytes per line.
// A fill must reach the last pixel, and a shared copy must detach on write.
TEST(LargePicture, BehavesAsQtsPictureOfTheSameSizeAndFormat)
{
    struct Case {
        QSize size;
        QImage::Format format;
    };
    // A 4001-pixel Grayscale8 line needs 4001 bytes, which Qt pads to 4004, a whole number of
    // 32-bit words; matching bytesPerLine checks that padding.
    const Case cases[] = {
        {{40, 30}, QImage::Format_RGB32},           // small: Qt's own memory
        {{4000, 3000}, QImage::Format_RGB32},       // a 12-megapixel photo
        {{4001, 4999}, QImage::Format_Grayscale8},  // lines padded to whole words
        {{3000, 4000}, QImage::Format_ARGB32},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.size.width() << " x " << test.size.height());
        QImage picture = newLargePicture(test.size, test.format);
        const QImage qts(test.size, test.format);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), test.size);
        EXPECT_EQ(picture.format(), test.format);
        EXPECT_EQ(picture.bytesPerLine(), qts.bytesPerLine());
        picture.fill(Qt::red);
        const QPoint last(test.size.width() - 1, test.size.height() - 1);
        EXPECT_EQ(picture.pixelColor(last), picture.pixelColor(0, 0));
        // Assigning shares the pixels, so the write below must detach the copy and leave the
        // original red.
        QImage copy = picture;
        copy.setPixelColor(last, Qt::blue);
        EXPECT_NE(copy.pixelColor(last), picture.pixelColor(last));
    }
}

// A zero or negative side, an invalid format, or a byte count too large to represent must each
// give a null picture.
TEST(LargePicture, ImpossibleSizesGiveNoPicture)
{
    EXPECT_TRUE(newLargePicture(QSize(0, 100), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(newLargePicture(QSize(100, -1), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(newLargePicture(QSize(100, 100), QImage::Format_Invalid).isNull());
    // 2e9 x 2e9 pixels at 4 bytes each far exceeds any addressable size, so the request must fail
    // rather than wrap to a small allocation.
    EXPECT_TRUE(newLargePicture(QSize(2'000'000'000, 2'000'000'000), QImage::Format_RGB32).isNull());
}
