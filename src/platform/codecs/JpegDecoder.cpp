#include "JpegDecoder.h"

#include "ExifOrientation.h"
#include "LargePicture.h"
#include "PictureGeometry.h"
#include "PictureLimits.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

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

struct JpegFrame {
    struct Component {
        int horizontal = 1;
        int vertical = 1;
    };
    int width = 0;
    int height = 0;
    bool allCoefficientsHeld = false;
    std::vector<Component> components;
};

bool isFrameMarker(uchar marker)
{
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame header and whether the first scan holds every component, walking the markers as
// libjpeg does: bytes before a marker are passed over, fill bytes skipped.
std::optional<JpegFrame> readJpegFrame(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegFrame> frame;
    qsizetype at = 2;
    while (at < size) {
        while (at < size && data[at] != 0xFF)
            ++at;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at + 2 >= size)
            return std::nullopt;
        const uchar marker = data[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9)
            return std::nullopt;
        const int length = data[at] << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            return std::nullopt;
        const uchar* segment = data + at + 2;
        const int segmentSize = length - 2;
        if (isFrameMarker(marker)) {
            if (frame || segmentSize < 6)
                return std::nullopt;
            JpegFrame read;
            read.height = segment[1] << 8 | segment[2];
            read.width = segment[3] << 8 | segment[4];
            const int count = segment[5];
            if (count == 0 || segmentSize < 6 + 3 * count)
                return std::nullopt;
            for (int i = 0; i < count; ++i) {
                const uchar factors = segment[6 + 3 * i + 1];
                read.components.push_back({std::clamp(factors >> 4, 1, 4), std::clamp(factors & 15, 1, 4)});
            }
            // Only baseline and extended sequential frames (C0, C1, C9) decode scan by scan;
            // progressive ones keep everything, and the others are counted as if they did.
            read.allCoefficientsHeld = marker != 0xC0 && marker != 0xC1 && marker != 0xC9;
            frame = read;
        } else if (marker == 0xDA) {
            if (!frame || segmentSize < 1)
                return std::nullopt;
            // A scan of fewer components than the frame means more scans follow.
            if (segment[0] < frame->components.size())
                frame->allCoefficientsHeld = true;
            return frame;
        }
        at += length;
    }
    return std::nullopt;
}

qint64 coefficientBytes(const JpegFrame& frame)
{
    int horizontalMost = 1;
    int verticalMost = 1;
    for (const JpegFrame::Component& component : frame.components) {
        horizontalMost = std::max(horizontalMost, component.horizontal);
        verticalMost = std::max(verticalMost, component.vertical);
    }
    const auto roundUp = [](qint64 value, qint64 step) { return (value + step - 1) / step * step; };
    const auto divideUp = [](qint64 value, qint64 by) { return (value + by - 1) / by; };
    constexpr qint64 kBlockBytes = 64 * 2;
    qint64 bytes = 0;
    for (const JpegFrame::Component& component : frame.components) {
        // As libjpeg sizes each component's coefficient array: whole blocks, whole MCUs.
        const qint64 across = roundUp(divideUp(qint64(frame.width) * component.horizontal, horizontalMost * 8),
                                      component.horizontal);
        const qint64 down = roundUp(divideUp(qint64(frame.height) * component.vertical, verticalMost * 8),
                                    component.vertical);
        bytes += across * down * kBlockBytes;
    }
    return bytes;
}

} // namespace

std::optional<JpegDecodeCost> jpegDecodeCost(const QByteArray& bytes, QSize reducedBound)
{
    const std::optional<JpegFrame> frame = readJpegFrame(bytes);
    if (!frame)
        return std::nullopt;
    const int orientation = jpegExifOrientation(bytes);
    const int denominator = jpegScaleDenominator(QSize(frame->width, frame->height), orientedSize(reducedBound, orientation));
    JpegDecodeCost cost;
    if (frame->allCoefficientsHeld)
        cost.coefficientBytes = coefficientBytes(*frame);
    const qint64 pixelBytes = frame->components.size() == 1 ? 1 : 4;
    cost.pictureBytes = qint64(scaled(frame->width, denominator)) * scaled(frame->height, denominator) * pixelBytes
                        * (orientation > 1 ? 2 : 1);
    return cost;
}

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
    // The coefficients are held whatever the scale, so this also stands for Qt's reader, which
    // decodes what libturbojpeg declines with the same libjpeg.
    const std::optional<JpegDecodeCost> cost = jpegDecodeCost(bytes, reducedBound);
    if (cost && cost->coefficientBytes > kMaxJpegCoefficientBytes) {
        picture.error = QStringLiteral("JPEG decoding would hold %1 MB").arg(cost->total() >> 20);
        return picture;
    }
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
    if (!cost) {
        picture.error = QStringLiteral("JPEG frame header not found");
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
