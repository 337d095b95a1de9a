#pragma once
// Memory for camera-sized pictures. On a virtual machine the first write to each 4 KB page of
// a new 48 MB picture costs more than decoding a JPEG into it; memory advised for huge pages
// is mapped 2 MB at a time. Pure function; any thread.

#include <QImage>
#include <QSize>

namespace telvaris {

// An uninitialised picture of `size` and `format`, like QImage(size, format), whose pixels
// live in memory of their own when they are large. Null when the memory cannot be had.
QImage newLargePicture(QSize size, QImage::Format format);

} // namespace telvaris
