// The pixel conversion blits of the full-screen surface: a rectangle of an
// Image8 or Image24 copied into a locked DirectDraw buffer, converted to the
// screen's pixel format on the way, one to one or scaled by nearest neighbour
// (a rectangle given right-to-left or bottom-to-top mirrors the picture).
//
// One design, PixelBlit<source pixel, screen pixel, converter>, instantiated
// for the seven supported pairs (the aliases at the end). Every clip against
// the buffer and the image is worked out before the pixel loops, which test
// nothing per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <ddraw.h>

#include "geometry.h"
#include "image.h"

namespace kelmwdsp {

// The back buffer as Lock left it. The blits read lpSurface, lPitch (which
// may exceed the row), dwWidth and dwHeight from the description.
struct SurfaceLock {
    IDirectDrawSurface* surface = nullptr;
    DDSURFACEDESC desc{};
};

// Where the channels go in a screen pixel: for blue, green and red, the
// lowest set bit of the mask (32 for an empty mask) and the mask's width in
// bits. A channel keeps its top (width) bits; a mask wider than 8 bits gets
// the channel in its top 8 bits and zeros below.
struct MaskShifts {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t blueBits = 0;
    std::uint8_t greenBits = 0;
    std::uint8_t redBits = 0;
};

MaskShifts MakeMaskShifts(const DDPIXELFORMAT& format);

// The palette's colours for an indexed image on a screen without a palette.
// An index beyond the end of the entries is drawn black.
struct ColourTable {
    std::vector<kelmidsp::PaletteEntry> entries;
    MaskShifts shifts;
};

// The members that copy their pixels unchanged.
struct NoConversion {};

// Source pixels, as laid out in an image row.
struct IndexPixel {
    using Image = kelmidsp::Image8;
    std::uint8_t index;
};
struct BgrPixel {
    using Image = kelmidsp::Image24;
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
};

// A screen pixel of Bytes bytes, little-endian.
template <int Bytes>
struct ScreenPixel {
    std::uint8_t bytes[Bytes];
};

template <class SourcePixel, class DestPixel, class Converter>
class PixelBlit {
public:
    using Image = typename SourcePixel::Image;

    // Copies when the two rectangles have the same (signed) size, else scales.
    static void BlitImage(const SurfaceLock& lock, const kelmidsp::Rect& dst, const Image& source,
                          const kelmidsp::Rect& src, Converter converter = Converter());
    static void CopyBlit(const SurfaceLock& lock, kelmidsp::Point at, const Image& source,
                         kelmidsp::Rect src, Converter converter = Converter());
    static void ScaleBlit(const SurfaceLock& lock, kelmidsp::Rect dst, const Image& source,
                          kelmidsp::Rect src, Converter converter = Converter());
};

using Blit8To8 = PixelBlit<IndexPixel, ScreenPixel<1>, NoConversion>;
using Blit8To16 = PixelBlit<IndexPixel, ScreenPixel<2>, ColourTable>;
using Blit8To24 = PixelBlit<IndexPixel, ScreenPixel<3>, ColourTable>;
using Blit8To32 = PixelBlit<IndexPixel, ScreenPixel<4>, ColourTable>;
using Blit24To16 = PixelBlit<BgrPixel, ScreenPixel<2>, MaskShifts>;
using Blit24To24 = PixelBlit<BgrPixel, ScreenPixel<3>, NoConversion>;
using Blit24To32 = PixelBlit<BgrPixel, ScreenPixel<4>, NoConversion>;

extern template class PixelBlit<IndexPixel, ScreenPixel<1>, NoConversion>;
extern template class PixelBlit<IndexPixel, ScreenPixel<2>, ColourTable>;
extern template class PixelBlit<IndexPixel, ScreenPixel<3>, ColourTable>;
extern template class PixelBlit<IndexPixel, ScreenPixel<4>, ColourTable>;
extern template class PixelBlit<BgrPixel, ScreenPixel<2>, MaskShifts>;
extern template class PixelBlit<BgrPixel, ScreenPixel<3>, NoConversion>;
extern template class PixelBlit<BgrPixel, ScreenPixel<4>, NoConversion>;

}  // namespace kelmwdsp
