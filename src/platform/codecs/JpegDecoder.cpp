#include "JpegDecoder.h"

#include "ExifOrientation.h"
#include "LargePicture.h"
#include "PictureGeometry.h"
#include "PictureLimits.h"

#include <turbojpeg.h>

#include <memory>

namespace telvaris {

namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

tjhandle decompressor()
{
    thread_local std::unique_ptr<void, HandleDeleter> handle(tjInitDecompress());
    return handle.get();
}

int scaled(int side, int denominator) { return (side + denominator - 1) / denominator; }

} // namespace

int jpegScaleDenominator(QSize size, QSize reducedBound)
{
    if (reducedBound.isEmpty())
        return 1;
    const QSize wanted = ReducedSize(size, reducedBound);
    for (int denominator : {8, 4, 2}) {
        if (scaled(size.width(), denominator) >= wanted.width() && scaled(size.height(), denominator) >= wanted.height())
            return denominator;
    }
    return 1;
}

JpegPicture decodeJpeg(const QByteArray& bytes, QSize reducedBound)
{
    JpegPicture picture;
    tjhandle handle = decompressor();
    if (!handle) {
        picture.error = QStringLiteral("JPEG decoder unavailable");
        picture.outcome = JpegPicture::Outcome::NotSupported;
        return picture;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
        // Not a header libturbojpeg understands; another reader may still know the file.
        picture.error = QString::fromUtf8(tjGetErrorStr2(handle));
        picture.outcome = JpegPicture::Outcome::NotSupported;
        return picture;
    }
    if (!pictureSizeAllowed(width, height)) {
        picture.error = QStringLiteral("JPEG size %1 x %2 out of range").arg(width).arg(height);
        return picture;
    }
    const int orientation = jpegExifOrientation(bytes);
    picture.sourceSize = orientedSize(QSize(width, height), orientation);
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        picture.error = QStringLiteral("CMYK JPEG");
        picture.outcome = JpegPicture::Outcome::NotSupported;
        return picture;
    }

    // The scale is chosen on the picture as stored; it is turned after decoding, when it is small.
    const int denominator = jpegScaleDenominator(QSize(width, height), orientedSize(reducedBound, orientation));
    const bool grey = colorspace == TJCS_GRAY;
    QImage image = newLargePicture(QSize(scaled(width, denominator), scaled(height, denominator)),
                                   grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        picture.error = QStringLiteral("Out of memory for the JPEG picture");
        return picture;
    }
    // Qt's RGB32 is 0xffRRGGBB in native order, which is BGRX bytes on little-endian machines;
    // libturbojpeg sets the X byte to 0xff.
    const int pixelFormat = grey ? TJPF_GRAY : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB);
    // A progressive file with thousands of scans is a known way to make decoding take minutes.
    const int flags = TJFLAG_LIMITSCANS | (denominator > 1 ? TJFLAG_FASTUPSAMPLE : 0);
    if (tjDecompress2(handle, data, size, image.bits(), image.width(), int(image.bytesPerLine()), image.height(),
                      pixelFormat, flags)
        != 0) {
        // A warning (for instance data cut short) still leaves a usable picture.
        if (tjGetErrorCode(handle) != TJERR_WARNING) {
            picture.error = QString::fromUtf8(tjGetErrorStr2(handle));
            // Too many scans must not get a second chance with a reader that has no such limit.
            picture.outcome = picture.error.contains(QLatin1String("scans")) ? JpegPicture::Outcome::Refused
                                                                             : JpegPicture::Outcome::NotSupported;
            return picture;
        }
    }
    picture.outcome = JpegPicture::Outcome::Decoded;
    picture.image = orientedPicture(image, orientation);
    picture.colorDepth = grey ? 0 : 24;
    return picture;
}

} // namespace telvaris
