#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "image.h"

using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

// Checks the two invariants every resize must leave behind.
template <class Image>
void ExpectConsistent(const Image& image) {
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.height) * image.stride);
    ASSERT_EQ(image.rows.size(), static_cast<std::size_t>(image.height));
    for (int i = 0; i < image.height; ++i) {
        EXPECT_EQ(image.rows[i], image.pixels.data() + static_cast<std::size_t>(i) * image.stride) << "row " << i;
    }
}

struct ResizeCase {
    Point size;
    int width, height, stride24, stride8;
};

class ResizeFromEmpty : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeFromEmpty, GivesPaddedZeroedRowsAtStrideOffsets) {
    const ResizeCase& c = GetParam();
    Image24 image24;
    image24.Resize(c.size);
    EXPECT_EQ(image24.GetSize(), Point(c.width, c.height));
    EXPECT_EQ(image24.stride, c.stride24);
    ExpectConsistent(image24);
    EXPECT_TRUE(std::all_of(image24.pixels.begin(), image24.pixels.end(), [](auto b) { return b == 0; }));

    Image8 image8;
    image8.Resize(c.size);
    EXPECT_EQ(image8.GetSize(), Point(c.width, c.height));
    EXPECT_EQ(image8.stride, c.stride8);
    ExpectConsistent(image8);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeFromEmpty,
                         testing::Values(ResizeCase{{640, 480}, 640, 480, 1920, 640},
                                         ResizeCase{{-5, 3}, 5, 3, 16, 8},
                                         ResizeCase{{1, 2}, 1, 2, 4, 4},
                                         ResizeCase{{4, 1}, 4, 1, 12, 4},
                                         ResizeCase{{3, -7}, 3, 7, 12, 4},
                                         ResizeCase{{0, 5}, 0, 5, 0, 0},
                                         ResizeCase{{5, 0}, 5, 0, 16, 8}));

TEST(ImageResize, ToTheCurrentSizeKeepsContentsAndRowPointers) {
    Image24 image;
    image.Resize(Point(7, 3));
    image.PixelAt(Point(6, 2))[2] = 0xAB;
    std::uint8_t* const row2 = image.rows[2];
    image.Resize(Point(7, 3));
    EXPECT_EQ(image.rows[2], row2);
    EXPECT_EQ(image.PixelAt(Point(6, 2))[2], 0xAB);
}

TEST(ImageResize, KeepsBytesAtTheirOffsetsAndRewrapsThemIntoNewRows) {
    Image8 image;
    image.Resize(Point(4, 2));  // stride 4
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i + 1);
    image.Resize(Point(8, 3));  // stride 8: the old 8 bytes now fill row 0
    ExpectConsistent(image);
    EXPECT_EQ(image.PixelAt(Point(5, 0))[0], 6);
    EXPECT_EQ(image.PixelAt(Point(0, 1))[0], 0) << "added bytes are zero";
    image.Resize(Point(2, 1));  // stride 4: the tail is dropped
    ExpectConsistent(image);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(ImageResize, ASizeBeyondAnIntOfBytesFailsAndLeavesTheImageAsItWas) {
    Image24 image;
    image.Resize(Point(2, 2));
    image.pixels[0] = 9;
    EXPECT_THROW(image.Resize(Point(1 << 20, 1 << 20)), std::bad_alloc);
    EXPECT_THROW(image.Resize(Point(-2147483647 - 1, 1)), std::bad_alloc);
    EXPECT_EQ(image.GetSize(), Point(2, 2));
    EXPECT_EQ(image.stride, 8);
    EXPECT_EQ(image.pixels[0], 9);
    ExpectConsistent(image);
}

TEST(Image, CopiesOwnTheirRowTable) {
    Image24 original;
    original.Resize(Point(3, 2));
    original.PixelAt(Point(1, 1))[0] = 5;
    Image24 copy(original);
    ExpectConsistent(copy);
    EXPECT_EQ(copy.PixelAt(Point(1, 1))[0], 5);
    copy.PixelAt(Point(1, 1))[0] = 6;
    EXPECT_EQ(original.PixelAt(Point(1, 1))[0], 5);

    Image24 assigned;
    assigned = original;
    ExpectConsistent(assigned);
    Image24 moved(std::move(copy));
    ExpectConsistent(moved);
    EXPECT_EQ(moved.PixelAt(Point(1, 1))[0], 6);
}

TEST(Image, PixelAtAndGetRectFollowTheLayout) {
    Image24 image;
    image.Resize(Point(5, 3));
    EXPECT_EQ(image.GetRect(), Rect(0, 0, 5, 3));
    EXPECT_EQ(image.PixelAt(Point(2, 1)), image.pixels.data() + 16 + 6);
    Image8 indexed;
    indexed.Resize(Point(5, 3));
    EXPECT_EQ(indexed.PixelAt(Point(2, 1)), indexed.pixels.data() + 8 + 2);
}

}  // namespace
