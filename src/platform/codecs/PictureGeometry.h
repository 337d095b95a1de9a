#pragma once
// Sizes and rectangles of stored pictures: the reduced copy's size and a picture fitted into
// a frame. Pure functions; any thread.

#include <QSize>

namespace telvaris {

// A rectangle by its edges; right and bottom lie just outside it (width = right - left).
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const EdgeRect&) const = default;
};

// Shrinks `frame` to the picture's aspect ratio, centred in it; halves round to even. A frame
// without area and a picture without a side leave the frame as it is.
EdgeRect FitRectToPicture(EdgeRect frame, double pictureHeight, double pictureWidth);

// The size of a reduced copy: the picture's own size when it fits within `bound`, else
// scaled down with its aspect ratio kept to fit, never below one pixel. Never enlarged.
QSize ReducedSize(QSize picture, QSize bound);

} // namespace telvaris
