#pragma once
// The reduced copy's downscale and the 50 x 50 thumbnail kept in the photos row as a 16-bit BMP
// file image. Pure functions; any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace telvaris {

inline constexpr int kThumbnailSide = 50;

// `picture` scaled to exactly `size` with area averaging; the picture itself when the size is the same.
QImage scaledPicture(const QImage& picture, QSize size);

// A complete BMP file: 50 x 50, 16 bits per pixel (5-6-5 with its bit masks), white background,
// the picture fitted with its aspect ratio kept and centred. The place is worked out from
// `sourceSize` when given: `picture` may be a reduced copy whose rounded sides would shift a thin
// picture by a pixel. Empty for a null picture.
QByteArray makeThumbnailBmp(const QImage& picture, QSize sourceSize = {});

} // namespace telvaris
