// The frame image composed in memory: the pixel layout of a top-down DIB,
// rows padded to four bytes, with a table of row starts so that the pixel
// loops address a row with one load instead of a multiplication.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "geometry.h"
#include "kelmutil.h"

namespace kelmidsp {

template <int BytesPerPixel>
class Image;

// Behind Image24::LoadBmp.
void LoadBmpInto(Image<3>& image, const kelmutil::chunk& data);

template <int BytesPerPixel>
class Image {
    static_assert(BytesPerPixel == 1 || BytesPerPixel == 3, "an 8- or 24-bit DIB layout");

public:
    static constexpr int bytesPerPixel = BytesPerPixel;

    // The fields are read directly by the display and the blits and written by
    // the BMP loader; the invariants are pixels.size() == height * stride and
    // rows[i] == pixels.data() + i * stride.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t*> rows;

    Image() = default;
    // A copy gets a row table of its own: the copied one points into the
    // original's pixels.
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;

    Point GetSize() const { return Point(width, height); }
    Rect GetRect() const { return Rect(0, 0, width, height); }

    // Existing bytes keep their offsets, added ones are 0. Resizing to the
    // current size changes nothing. If memory runs out (or the size has more
    // bytes than an int counts) it throws std::bad_alloc and the image is
    // left as it was.
    void Resize(const Point& size);

    // Fills a 24-bit image from the bytes of a 24-bit BMP file, rows stored
    // bottom-up or top-down. Throws kelm_exception for another bit depth and
    // for data too short for its header or its rows; the image is unchanged then.
    template <int B = BytesPerPixel, typename = std::enable_if_t<B == 3>>
    void LoadBmp(const kelmutil::chunk& data) {
        LoadBmpInto(*this, data);
    }

    // Checks nothing: the caller keeps p inside the image.
    std::uint8_t* PixelAt(const Point& p) { return rows[p.y] + BytesPerPixel * p.x; }
    const std::uint8_t* PixelAt(const Point& p) const { return rows[p.y] + BytesPerPixel * p.x; }

private:
    void RebuildRows();
};

using Image24 = Image<3>;
using Image8 = Image<1>;

extern template class Image<1>;
extern template class Image<3>;

}  // namespace kelmidsp
