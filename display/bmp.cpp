#include <climits>
#include <cstdint>
#include <cstring>

#include "image.h"
#include "kelm_exception.h"

namespace kelmidsp {

namespace {

std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t S32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The fields read: the pixel offset at 10, width at 18, height at 22 and the
// bits per pixel at 28; nothing else of the file is looked at.
constexpr std::uint32_t kHeaderBytes = 30;

}  // namespace

void LoadBmpInto(Image<3>& image, const kelmutil::chunk& data) {
    // Everything is checked before the image changes, and no byte outside
    // the data is read.
    const unsigned char* bytes = data.begin();
    const std::uint32_t size = data.size();
    if (size < kHeaderBytes) throw kelm_exception("不正なBMPファイルです: ヘッダーが途中で切れています");
    if (U16(bytes + 28) != 24) throw kelm_exception("データのピクセルのビット幅が異なります");

    const std::uint32_t offset = U32(bytes + 10);
    const std::int32_t width = S32(bytes + 18);
    const std::int32_t height = S32(bytes + 22);
    const std::int64_t columns = width < 0 ? -std::int64_t{width} : width;
    const std::int64_t rowCount = height < 0 ? -std::int64_t{height} : height;
    const std::int64_t stride = ((columns * 24 + 31) / 32) * 4;
    if (stride > INT_MAX || rowCount > INT_MAX || (rowCount > 0 && stride > INT_MAX / rowCount))
        throw kelm_exception("不正なBMPファイルです: 画像が大きすぎます");
    if (offset > size || std::uint64_t(stride) * std::uint64_t(rowCount) > size - offset)
        throw kelm_exception("不正なBMPファイルです: ピクセルデータが途中で切れています");
    // Rows of no columns store no bytes, so the data bounds nothing: at most
    // one row per byte of the file keeps the row table in proportion to it.
    if (stride == 0 && rowCount > size) throw kelm_exception("不正なBMPファイルです: 画像が大きすぎます");

    image.Resize(Point(width, height));
    if (image.stride == 0) return;  // rows of no bytes
    const unsigned char* row = bytes + offset;
    for (int i = 0; i < image.height; ++i, row += image.stride) {
        // Rows are stored bottom row first unless the height is negative.
        const int target = height >= 0 ? image.height - 1 - i : i;
        std::memcpy(image.rows[target], row, static_cast<std::size_t>(image.stride));
    }
}

}  // namespace kelmidsp
