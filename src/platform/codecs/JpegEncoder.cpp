/*
 * Writes a QImage as a baseline JPEG through a libturbojpeg compressor held per thread. Grey8
 * pictures go in as one channel. Any other picture is first made opaque RGB32, with transparent
 * parts painted over white, and its 32-bit pixels are passed as BGRX or XRGB by byte order. Output
 * goes into a worst-case buffer that is then trimmed.
 */
#include "JpegEncoder.h"

#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace telvaris {

namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

tjhandle compressor()
{
    // Created on a thread's first call and destroyed when that thread ends, so no two threads
    // share a handle.
    thread_local std::unique_ptr<void, HandleDeleter> handle(tjInitCompress());
    return handle.get();
}

QImage opaqueRgb32(const QImage& picture)
{
    if (picture.format() == QImage::Format_RGB32)
        return picture;
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    // Painting onto white blends transparent pixels into white instead of keeping whatever colour
    // lay under them.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    return flat;
}

} // namespace

QByteArray encodeBaselineJpeg(const QImage& picture, int quality)
{
    tjhandle handle = compressor();
    if (picture.isNull() || !handle)
        return {};
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage source = grey ? picture : opaqueRgb32(picture);
    if (source.isNull())
        return {};
    const int subsampling = grey ? TJSAMP_GRAY : TJSAMP_420;
    const int pixelFormat = grey ? TJPF_GRAY : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB);

    // Compress straight into a buffer of the worst-case size, then trim it.
    QByteArray jpeg(qsizetype(tjBufSize(source.width(), source.height(), subsampling)), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(jpeg.data());
    unsigned long length = static_cast<unsigned long>(jpeg.size());
    // TJFLAG_NOREALLOC keeps libturbojpeg writing into jpeg's own storage, and length comes back
    // as the bytes used. Quality is clamped, so 0 becomes 1 and 150 becomes 100.
    if (tjCompress2(handle, source.constBits(), source.width(), int(source.bytesPerLine()), source.height(), pixelFormat,
                    &out, &length, subsampling, std::clamp(quality, 1, 100), TJFLAG_NOREALLOC)
        != 0)
        return {};
    jpeg.truncate(qsizetype(length));
    return jpeg;
}

} // namespace telvaris
