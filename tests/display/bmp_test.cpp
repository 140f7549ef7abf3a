// Image24::LoadBmp: 24-bit BMP files into images, and every file it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_chunk.h"
#include "image.h"
#include "kelm_exception.h"

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmtest::ByteChunk;
using Bytes = std::vector<std::uint8_t>;

namespace {

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP with a 54-byte header; row r (in storage order) has pixel bytes
// r*16 + column*3 + channel, and its padding bytes are 0xEE.
Bytes MakeBmp(std::int32_t width, std::int32_t height, std::uint16_t bits = 24) {
    const std::uint32_t columns = width < 0 ? 0u - std::uint32_t(width) : std::uint32_t(width);
    const std::uint32_t rowsStored = height < 0 ? 0u - std::uint32_t(height) : std::uint32_t(height);
    const std::uint32_t stride = (columns * 24 + 31) / 32 * 4;
    Bytes b(54 + stride * rowsStored, 0xEE);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    b[29] = static_cast<std::uint8_t>(bits >> 8);
    for (std::uint32_t r = 0; r < rowsStored; ++r)
        for (std::uint32_t x = 0; x < columns * 3; ++x) b[54 + r * stride + x] = static_cast<std::uint8_t>(r * 16 + x);
    return b;
}

std::string Refusal(const Bytes& bytes, Image24& image) {
    try {
        image.LoadBmp(ByteChunk(bytes));
    } catch (const kelm_exception& e) {
        return e.message();
    }
    return "(loaded)";
}

}  // namespace

TEST(LoadBmp, BottomUpRowsLandLastRowFirstWithTheirPadding) {
    Image24 image;
    image.LoadBmp(ByteChunk(MakeBmp(3, 2)));
    ASSERT_EQ(image.GetSize(), Point(3, 2));
    ASSERT_EQ(image.stride, 12);
    // Stored row 0 is the bottom row; padding bytes are copied with the row.
    EXPECT_EQ(image.rows[1][0], 0);
    EXPECT_EQ(image.rows[1][8], 8);
    EXPECT_EQ(image.rows[1][9], 0xEE);
    EXPECT_EQ(image.rows[0][0], 16);
    EXPECT_EQ(image.PixelAt(Point(2, 0))[2], 16 + 8);
}

TEST(LoadBmp, NegativeHeightStoresTheTopRowFirst) {
    Image24 image;
    image.LoadBmp(ByteChunk(MakeBmp(5, -3)));
    ASSERT_EQ(image.GetSize(), Point(5, 3));
    EXPECT_EQ(image.stride, 16);
    EXPECT_EQ(image.rows[0][0], 0);
    EXPECT_EQ(image.rows[2][14], 32 + 14);
    EXPECT_EQ(image.rows[2][15], 0xEE);
}

TEST(LoadBmp, RefusesOtherDepthsAndBrokenFilesLeavingTheImageAsItWas) {
    Bytes shortRows = MakeBmp(4, 4);
    shortRows.pop_back();
    Bytes offsetPastEnd = MakeBmp(4, 0);
    Put32(offsetPastEnd, 10, 55);
    Bytes wide = MakeBmp(1, 1);
    Put32(wide, 18, 0x7FFFFFFF);
    Bytes tall = MakeBmp(1, 1);
    Put32(tall, 22, 0x80000000u);
    Bytes headerCut = MakeBmp(2, 2);
    headerCut.resize(29);
    Bytes manyRows = MakeBmp(4000, 1);
    Put32(manyRows, 22, 100000);

    const struct {
        const char* name;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {"8 bits", MakeBmp(2, 2, 8), "データのピクセルのビット幅が異なります"},
        {"32 bits", MakeBmp(2, 2, 32), "データのピクセルのビット幅が異なります"},
        {"header cut short", headerCut,
         "不正なBMPファイルです: ヘッダーが途中で切れています"},
        {"empty", Bytes(), "不正なBMPファイルです: ヘッダーが途中で切れています"},
        {"rows cut short", shortRows, "不正なBMPファイルです: ピクセルデータが途中で切れています"},
        {"pixel offset past the end", offsetPastEnd, "不正なBMPファイルです: ピクセルデータが途中で切れています"},
        {"row wider than an int counts", wide, "不正なBMPファイルです: 画像が大きすぎます"},
        {"height of -2^31", tall, "不正なBMPファイルです: 画像が大きすぎます"},
        {"more rows than the file holds", manyRows, "不正なBMPファイルです: ピクセルデータが途中で切れています"},
    };
    for (const auto& c : cases) {
        Image24 image;
        image.Resize(Point(2, 1));
        image.pixels[0] = 42;
        EXPECT_EQ(Refusal(c.bytes, image), c.text) << c.name;
        EXPECT_EQ(image.GetSize(), Point(2, 1)) << c.name;
        EXPECT_EQ(image.pixels[0], 42) << c.name;
    }
}

TEST(LoadBmp, ZeroSizedPictureLoadsEmpty) {
    Image24 image;
    image.LoadBmp(ByteChunk(MakeBmp(0, 7)));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 7);
    EXPECT_TRUE(image.pixels.empty());
}
