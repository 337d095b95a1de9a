#pragma once
// Hard limits every decoder checks against a picture's declared size before it allocates,
// so that a small file cannot ask for gigabytes. Constants and pure checks; any thread.

#include <QSize>
#include <QtGlobal>

namespace telvaris {

inline constexpr qint64 kMaxPictureSide = 30000;
inline constexpr qint64 kMaxPicturePixels = 150'000'000;

inline bool pictureSizeAllowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide
        && width * height <= kMaxPicturePixels;
}

inline bool pictureSizeAllowed(QSize size) { return pictureSizeAllowed(size.width(), size.height()); }

// A progressive (or multi-scan) JPEG holds every coefficient of the whole picture until its
// last scan, two bytes a sample at whatever scale it is decoded: 12000 x 12000 in 4:2:0 would
// hold 412 MiB for a file of about a megabyte. A 50-megapixel photo holds at most 286 MiB.
inline constexpr qint64 kMaxJpegCoefficientBytes = 320LL * 1024 * 1024;

} // namespace telvaris
