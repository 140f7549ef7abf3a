#include "image.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace kelmidsp {

template <int BytesPerPixel>
Image<BytesPerPixel>::Image(const Image& other)
    : pixels(other.pixels), width(other.width), height(other.height), stride(other.stride) {
    rows.resize(static_cast<std::size_t>(height));
    RebuildRows();
}

template <int BytesPerPixel>
Image<BytesPerPixel>& Image<BytesPerPixel>::operator=(const Image& other) {
    if (this != &other) {
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <int BytesPerPixel>
void Image<BytesPerPixel>::Resize(const Point& size) {
    if (size.x == width && size.y == height) return;

    // Worked in 64 bits: |INT_MIN| and the stride of a very wide row do not
    // fit an int, and such a size is as impossible to hold as an exhausted heap.
    const std::int64_t newWidth = std::llabs(std::int64_t{size.x});
    const std::int64_t newHeight = std::llabs(std::int64_t{size.y});
    const std::int64_t newStride = (newWidth * BytesPerPixel * 8 + 31) / 32 * 4;
    const std::int64_t bytes = newStride * newHeight;
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    if (newWidth > intMax || newHeight > intMax || newStride > intMax || bytes > intMax) {
        throw std::bad_alloc();
    }

    // Reserving the row table first leaves only the pixel resize able to
    // throw, and that one leaves the pixels as they were.
    rows.reserve(static_cast<std::size_t>(newHeight));
    pixels.resize(static_cast<std::size_t>(bytes));
    rows.resize(static_cast<std::size_t>(newHeight));
    width = static_cast<int>(newWidth);
    height = static_cast<int>(newHeight);
    stride = static_cast<int>(newStride);
    RebuildRows();
}

template <int BytesPerPixel>
void Image<BytesPerPixel>::RebuildRows() {
    for (int i = 0; i < height; ++i) {
        rows[static_cast<std::size_t>(i)] = pixels.data() + static_cast<std::size_t>(i) * stride;
    }
}

template class Image<1>;
template class Image<3>;

}  // namespace kelmidsp
