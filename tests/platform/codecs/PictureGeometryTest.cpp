/*
 * Table tests for the two geometry helpers: ReducedSize fits a picture inside a 640 x 640 bound
 * while keeping its shape, and FitRectToPicture centres a picture's shape inside an edge
 * rectangle, handing empty, inside-out or shapeless cases back unchanged.
 */
#include "codecs/PictureGeometry.h"

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

TEST(PictureGeometry, ReducedCopySizes)
{
    struct Case {
        QSize picture, reduced;
    } cases[] = {
        {{1600, 1200}, {640, 480}}, {{300, 200}, {300, 200}}, {{700, 100}, {640, 91}},
        {{640, 640}, {640, 640}},   {{100, 5000}, {13, 640}}, {{100000, 1}, {640, 1}},
    };
    // 700 x 100 gives 100 × 640 / 700 = 91.4 rows, kept as 91, and 100 x 5000 gives 12.8 columns,
    // kept as 13. 300 x 200 already fits, so it is not enlarged.
    for (const Case& c : cases)
        EXPECT_EQ(ReducedSize(c.picture, {640, 640}), c.reduced) << c.picture.width() << "x" << c.picture.height();
}

TEST(PictureGeometry, FitRectToPictureCentresAndRoundsHalvesToEven)
{
    struct Case {
        EdgeRect frame;
        double height, width;
        EdgeRect fitted;
    } cases[] = {
        {{0, 0, 50, 50}, 30, 40, {0, 6, 50, 44}},       // wide: 37.5 -> 38 high, top 6
        {{0, 0, 50, 50}, 40, 30, {6, 0, 44, 50}},       // tall
        {{0, 0, 50, 50}, 10, 10, {0, 0, 50, 50}},       // same ratio
        {{0, 0, 50, 50}, 0, 10, {0, 0, 50, 50}},        // no height
        {{10, 10, 10, 60}, 1, 1, {10, 10, 10, 60}},     // no width
        {{20, 0, 10, 50}, 1, 1, {20, 0, 10, 50}},       // turned inside out
        {{0, 0, 5, 2}, 1, 1, {2, 0, 4, 2}},             // 1.5 -> 2: half to even
        {{0, 0, 7, 2}, 1, 1, {2, 0, 4, 2}},             // 2.5 -> 2: half to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitRectToPicture(c.frame, c.height, c.width), c.fitted)
            << c.frame.left << "," << c.frame.top << "," << c.frame.right << "," << c.frame.bottom;
}

} // namespace
