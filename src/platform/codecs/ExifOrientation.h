#pragma once
// The EXIF orientation of a JPEG, read from its APP1 segment, and its application to a decoded
// picture. Cameras store the sensor's rows as they come and record how to turn them for viewing.
// Pure functions; any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace telvaris {

// 1 to 8 as the tag says (1: as stored). Anything missing, cut short, out of range or
// contradictory gives 1: a broken EXIF block never costs the picture itself.
// Only the segments before the first frame header are looked at, and at most 64 of them.
int jpegExifOrientation(const QByteArray& jpeg);

// Orientations 5 to 8 turn the picture a quarter: width and height trade places.
bool orientationSwapsSides(int orientation);
QSize orientedSize(QSize stored, int orientation);

// The picture as it is meant to be seen; the picture itself for 1 or an unknown value.
QImage orientedPicture(const QImage& stored, int orientation);

} // namespace telvaris
