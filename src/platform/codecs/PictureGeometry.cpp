/*
 * Works out where a picture sits inside a frame and how large its reduced copy is. Both functions
 * round through one half-to-even helper, so their results do not depend on the floating-point
 * rounding mode. FitRectToPicture trims only the frame's side that is too long for the picture and
 * centres what is left. ReducedSize leaves a fitting picture as it is and otherwise scales both
 * sides by one factor.
 */
#include "PictureGeometry.h"

#include <algorithm>
#include <cmath>

namespace telvaris {

namespace {

// Round half to even, whatever the floating-point environment says.
int nearest(double value)
{
    // Splitting the value into floor and fraction avoids std::round, which rounds halves away from
    // zero. Example: 2.5 has floor 2, which is even, so 2; 3.5 gives 4; -0.5 has floor -1, which
    // is odd, so 0.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        return int(floor + 1);
    return int(floor);
}

} // namespace

EdgeRect FitRectToPicture(EdgeRect frame, double pictureHeight, double pictureWidth)
{
    if (frame.right < frame.left || frame.bottom < frame.top || pictureHeight == 0 || pictureWidth == 0
        || frame.width() == 0 || frame.height() == 0)
        return frame;
    const double frameRatio = double(frame.width()) / frame.height();
    const double pictureRatio = pictureWidth / pictureHeight;
    // A frame wider than the picture keeps its height and loses width. Example: frame 0,0,100,50
    // and a square picture give width 50 and left (100 - 50) / 2 = 25, so 25..75. Equal ratios
    // change nothing.
    if (frameRatio > pictureRatio) {
        const int width = nearest(pictureWidth * frame.height() / pictureHeight);
        frame.left = nearest((frame.width() - width) / 2.0 + frame.left);
        frame.right = frame.left + width;
    } else if (frameRatio < pictureRatio) {
        const int height = nearest(pictureHeight * frame.width() / pictureWidth);
        frame.top = nearest((frame.height() - height) / 2.0 + frame.top);
        frame.bottom = frame.top + height;
    }
    return frame;
}

QSize ReducedSize(QSize picture, QSize bound)
{
    if (picture.width() <= bound.width() && picture.height() <= bound.height())
        return picture;
    // The smaller ratio decides, so both sides fit. Example: 4000 x 3000 in 640 x 640 scales by
    // 0.16 to 640 x 480. A 10000 x 1 strip in 100 x 100 gives 100 x 0.01, which max lifts to 100 x
    // 1.
    const double scale = std::min(double(bound.width()) / picture.width(), double(bound.height()) / picture.height());
    return {std::max(1, nearest(picture.width() * scale)), std::max(1, nearest(picture.height() * scale))};
}

} // namespace telvaris
