/*
 * Builds the stored thumbnail in two steps. First the picture is scaled into a centred rectangle
 * on a white 50 x 50 canvas. Then the canvas is written by hand as a BMP file with a 40-byte info
 * header and 5-6-5 bit-field masks. The little-endian writers advance a shared output pointer, so
 * the fields must be written in exactly their file order. scaledPicture is also the plain resize
 * used for reduced copies.
 */
#include "Thumbnail.h"

#include "PictureGeometry.h"

#include <QPainter>

namespace telvaris {

namespace {

void putU16(uchar*& out, quint16 value)
{
    *out++ = uchar(value & 0xff);
    *out++ = uchar(value >> 8);
}

void putU32(uchar*& out, quint32 value)
{
    // Low half first, as every BMP field is little-endian.
    putU16(out, quint16(value & 0xffff));
    putU16(out, quint16(value >> 16));
}

} // namespace

QImage scaledPicture(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    if (picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray makeThumbnailBmp(const QImage& picture, QSize sourceSize)
{
    if (picture.isNull())
        return {};
    const QSize laidOut = sourceSize.isEmpty() ? picture.size() : sourceSize;
    QImage canvas(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // Example: a 200 x 100 source gives height nearest(100 * 50 / 200) = 25 and top nearest(12.5)
    // = 12, so the rectangle is 0,12,50,37.
    const EdgeRect fitted = FitRectToPicture({0, 0, kThumbnailSide, kThumbnailSide}, laidOut.height(), laidOut.width());
    if (fitted.width() > 0 && fitted.height() > 0) {
        // Scaling first keeps area averaging for large pictures; the painter would only sample.
        const QImage small = scaledPicture(picture, QSize(fitted.width(), fitted.height()));
        QPainter painter(&canvas);
        painter.drawImage(fitted.left, fitted.top, small);
    }

    constexpr int kRowBytes = kThumbnailSide * 2; // already a multiple of 4
    constexpr int kHeaders = 14 + 40 + 3 * 4;      // the info header, then the red, green and blue masks
    // 14 + 40 + 12 = 66 header bytes, plus 100 x 50 = 5000 pixel bytes: 5066 bytes in all.
    constexpr int kFileSize = kHeaders + kRowBytes * kThumbnailSide;
    QByteArray bmp(kFileSize, '\0');
    auto* out = reinterpret_cast<uchar*>(bmp.data());
    *out++ = 'B';
    *out++ = 'M';
    putU32(out, kFileSize);
    putU32(out, 0);
    putU32(out, kHeaders);
    putU32(out, 40);
    putU32(out, kThumbnailSide);
    putU32(out, kThumbnailSide); // positive: rows bottom-up
    putU16(out, 1);
    putU16(out, 16);
    putU32(out, 3); // bit fields
    putU32(out, kRowBytes * kThumbnailSide);
    putU32(out, 3780); // 96 dots per inch
    putU32(out, 3780);
    // No palette colours are used, and all colours count as important.
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0xF800);
    putU32(out, 0x07E0);
    putU32(out, 0x001F);
    // Rows go from last to first, matching the bottom-up height written above.
    for (int y = kThumbnailSide - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < kThumbnailSide; ++x) {
            const QRgb pixel = row[x];
            // Keeps the top bits of each channel. Example: white 255,255,255 gives 31 << 11 | 63
            // << 5 | 31 = 0xFFFF.
            putU16(out, quint16((qRed(pixel) >> 3) << 11 | (qGreen(pixel) >> 2) << 5 | qBlue(pixel) >> 3));
        }
    }
    return bmp;
}

} // namespace telvaris
