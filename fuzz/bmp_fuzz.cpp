// The picture loader over any bytes: it either fills the image with exactly
// the rows the header promises, read from inside the input, or refuses with a
// message and leaves the image as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_chunk.h"
#include "image.h"
#include "kelm_exception.h"

namespace {

std::int32_t S32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;  // a chunk counts its bytes in 32 bits
    const kelmtest::ByteChunk data(std::vector<std::uint8_t>(bytes, bytes + size));
    // A picture already in the image, as when a second file is read into it.
    kelmidsp::Image24 image;
    image.Resize(kelmidsp::Point(3, 2));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const kelmidsp::Image24 before = image;
    try {
        image.LoadBmp(data);
    } catch (const kelm_exception&) {
        if (image.width != before.width || image.height != before.height || image.pixels != before.pixels) std::abort();
        return 0;
    }
    const std::int64_t width = S32(bytes + 18), height = S32(bytes + 22);
    if (image.width != std::llabs(width) || image.height != std::llabs(height)) std::abort();
    if (image.pixels.size() != static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height))
        std::abort();
    // Row i of the file is image row height-1-i (bottom-up) or i (top-down).
    std::uint32_t offset;
    std::memcpy(&offset, bytes + 10, 4);
    for (int i = 0; i < image.height; ++i) {
        const int target = height >= 0 ? image.height - 1 - i : i;
        const std::uint8_t* row = bytes + offset + static_cast<std::size_t>(i) * image.stride;
        if (std::memcmp(image.rows[target], row, static_cast<std::size_t>(image.stride)) != 0) std::abort();
    }
    return 0;
}
