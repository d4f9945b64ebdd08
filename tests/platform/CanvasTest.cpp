/*
 * Checks the software Bitmap. A pen line stops one pixel short of its end point, and the next line
 * continues from the pen. Drawing beyond the edges is clipped instead of failing. CopyFrom makes
 * two bitmaps compare equal. A fill rectangle that lies outside, or has no width, changes no
 * pixel.
 */
#include <gtest/gtest.h>

#include "platform/Canvas.h"

using namespace platform;

TEST(Bitmap, LineToDrawsUpToButNotIncludingTheEndPoint) {
    Bitmap b(8, 4);
    b.SetPenColor(colors::Red);
    b.MoveTo(0, 0);
    b.LineTo(4, 0);
    EXPECT_EQ(b.Pixel(0, 0), colors::Red);
    EXPECT_EQ(b.Pixel(3, 0), colors::Red);
    EXPECT_EQ(b.Pixel(4, 0), colors::White);
    b.LineTo(4, 3);  // continues from the pen
    // The new segment starts on the pixel the previous segment left out, so (4,0) is red now,
    // while the new end point (4,3) still stays white.
    EXPECT_EQ(b.Pixel(4, 0), colors::Red);
    EXPECT_EQ(b.Pixel(4, 2), colors::Red);
    EXPECT_EQ(b.Pixel(4, 3), colors::White);
}

TEST(Bitmap, DrawingOutsideIsClippedAndCopyKeepsThePicture) {
    Bitmap b(4, 4);
    b.SetPenColor(colors::Navy);
    b.MoveTo(-10, 1);
    b.LineTo(10, 1);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(b.Pixel(x, 1), colors::Navy);
    // It starts black, so equality after CopyFrom shows that every pixel was replaced.
    Bitmap copy(4, 4, colors::Black);
    copy.CopyFrom(b);
    EXPECT_EQ(copy, b);
    b.FillRect({1, 1, 2, 2}, colors::Green);
    EXPECT_EQ(b.Pixel(2, 2), colors::Green);
    EXPECT_EQ(b.Pixel(3, 3), colors::White);
}

TEST(Bitmap, FillRectOutsideOrEmptyLeavesEveryPixelAlone) {
    const Rect areas[] = {
        {300, 0, 10, 4},  // right of the bitmap
        {8, 0, 5, 4},     // starts exactly at the right edge
        {-20, 0, 5, 4},   // left of the bitmap
        {5, 1, -3, 2},    // negative width
        {2, 1, 0, 2},     // no width
        {0, 9, 8, 2},     // below the bitmap
    };
    for (const Rect& area : areas) {
        Bitmap b(8, 4);
        const Bitmap untouched = b;
        b.FillRect(area, colors::Red);
        EXPECT_EQ(b, untouched) << area.Left << "," << area.Top << " " << area.Width;
    }
}
