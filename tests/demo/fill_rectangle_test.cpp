// FillRectangle and the field it paints.
#include <gtest/gtest.h>

#include "game_main.h"

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

// The rectangle of pixels holding the colour (1, 2, 3), or an empty one.
Rect Filled(const Image24& image) {
    Rect found(0, 0, 0, 0);
    bool any = false;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.PixelAt(Point(x, y));
            if (p[0] != 1 || p[1] != 2 || p[2] != 3) continue;
            if (!any) found = Rect(x, y, x + 1, y + 1);
            any = true;
            found.left = std::min(found.left, x);
            found.top = std::min(found.top, y);
            found.right = std::max(found.right, x + 1);
            found.bottom = std::max(found.bottom, y + 1);
        }
    return found;
}

int CountFilled(const Image24& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.PixelAt(Point(x, y))[0] == 1;
    return n;
}

}  // namespace

TEST(FillRectangle, FillsTheNormalisedRectangleClippedToTheImage) {
    const struct {
        Rect rect;
        Rect filled;
    } cases[] = {
        {{2, 3, 7, 5}, {2, 3, 7, 5}},
        {{7, 5, 2, 3}, {2, 3, 7, 5}},      // given corner-swapped
        {{-4, -2, 3, 2}, {0, 0, 3, 2}},    // reaching past the top-left
        {{8, 6, 40, 40}, {8, 6, 10, 8}},   // reaching past the bottom-right
        {{-5, -5, 50, 50}, {0, 0, 10, 8}}, // all of it
        {{10, 0, 12, 8}, {0, 0, 0, 0}},    // wholly right of the image
        {{0, -3, 10, 0}, {0, 0, 0, 0}},    // wholly above
        {{4, 4, 4, 6}, {0, 0, 0, 0}},      // no width
        {{4, 4, 6, 4}, {0, 0, 0, 0}},      // no height
    };
    for (const auto& c : cases) {
        // A width of 10 leaves two filler bytes per row, which must stay 0.
        Image24 image;
        image.Resize(Point(10, 8));
        FillRectangle(image, c.rect, Colour24{1, 2, 3});
        EXPECT_EQ(Filled(image), c.filled) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                           << c.rect.bottom;
        const Point size = c.filled.GetSize();
        EXPECT_EQ(CountFilled(image), size.x * size.y);
        for (int y = 0; y < image.height; ++y) EXPECT_EQ(image.rows[y][30] | image.rows[y][31], 0);
    }
}

TEST(FillRectangle, FieldViewPaintsTheWholeFrameBlack) {
    Image24 frame;
    frame.Resize(Point(640, 480));
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0x5A);
    FieldView(nullptr, nullptr).Paint(frame);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 1920; ++x) ASSERT_EQ(frame.rows[y][x], 0) << x << "," << y;
}
