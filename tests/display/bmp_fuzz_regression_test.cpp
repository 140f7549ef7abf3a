// Inputs the picture loader's fuzzer found, kept as they were found.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_chunk.h"
#include "image.h"
#include "kelm_exception.h"

using kelmidsp::Image24;
using kelmidsp::Point;

namespace {

std::string Refusal(const std::vector<std::uint8_t>& bytes, Image24& image) {
    try {
        image.LoadBmp(kelmtest::ByteChunk(bytes));
    } catch (const kelm_exception& e) {
        return e.message();
    }
    return "(loaded)";
}

}  // namespace

// 54 bytes claiming a picture of no columns and 603,979,781 rows: nothing to
// read, but a row table of gigabytes to build.
TEST(LoadBmpFuzzRegression, NoColumnsAndMoreRowsThanTheFileHasBytesIsRefused) {
    const std::vector<std::uint8_t> found = {
        0x42, 0x4d, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x24, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Image24 image;
    image.Resize(Point(2, 1));
    image.pixels[0] = 42;
    EXPECT_EQ(Refusal(found, image), "不正なBMPファイルです: 画像が大きすぎます");
    EXPECT_EQ(image.GetSize(), Point(2, 1));
    EXPECT_EQ(image.pixels[0], 42);

    // As many rows as the file has bytes still load, top-down too.
    for (std::int32_t rows : {54, -54}) {
        std::vector<std::uint8_t> fits = found;
        for (int i = 0; i < 4; ++i) fits[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(rows) >> (8 * i));
        Image24 loaded;
        EXPECT_EQ(Refusal(fits, loaded), "(loaded)") << rows;
        EXPECT_EQ(loaded.GetSize(), Point(0, 54)) << rows;
    }
}
