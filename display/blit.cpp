#include "blit.h"
#include "blit_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelmwdsp {

using kelmidsp::Point;
using kelmidsp::Rect;

static_assert(sizeof(IndexPixel) == 1 && sizeof(BgrPixel) == 3, "source pixels are image bytes");
static_assert(sizeof(ScreenPixel<3>) == 3, "screen pixels are packed");
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "screen pixels are stored little-endian");
#endif

using namespace blit_rows;

namespace {

// Scaling positions are 16.16 fixed point, worked in 64 bits so that
// rectangles far outside the buffer or the image cannot wrap a position back
// inside; the steps themselves are 32-bit, as the rules make them.
constexpr int fractionBits = 16;

std::int64_t CeilDiv(std::int64_t numerator, std::int64_t denominator) {
    return (numerator + denominator - 1) / denominator;
}

// The steps k in [first, last) of [0, count) whose position p + k * step lies
// in [0, size) source pixels. The position is monotonic in k, so they are one
// run, and each end is one division.
struct Run {
    std::int64_t first;
    std::int64_t last;
};

Run SampleRun(std::int64_t p, std::int64_t step, std::int64_t count, std::int64_t size) {
    const std::int64_t limit = size << fractionBits;
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (step > 0) {
        first = p >= 0 ? 0 : CeilDiv(-p, step);
        last = p >= limit ? 0 : CeilDiv(limit - p, step);
    } else if (step < 0) {
        first = p < limit ? 0 : CeilDiv(p - limit + 1, -step);
        last = p < 0 ? 0 : CeilDiv(p + 1, -step);
    } else {
        last = p >= 0 && p < limit ? count : 0;
    }
    return {std::min(first, count), std::min(last, count)};
}

std::uint8_t* DestRow(const SurfaceLock& lock, std::int64_t y) {
    return static_cast<std::uint8_t*>(lock.desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * lock.desc.lPitch;
}

}  // namespace

MaskShifts MakeMaskShifts(const DDPIXELFORMAT& format) {
    auto lowestBit = [](DWORD mask) -> std::uint8_t {
        std::uint8_t bit = 0;
        while (bit < 32 && !(mask >> bit & 1)) ++bit;
        return bit;
    };
    auto width = [](DWORD mask) -> std::uint8_t {
        std::uint8_t bits = 0;
        for (; mask != 0; mask &= mask - 1) ++bits;
        return bits;
    };
    MaskShifts s;
    s.blue = lowestBit(format.dwBBitMask);
    s.green = lowestBit(format.dwGBitMask);
    s.red = lowestBit(format.dwRBitMask);
    s.blueBits = width(format.dwBBitMask);
    s.greenBits = width(format.dwGBitMask);
    s.redBits = width(format.dwRBitMask);
    return s;
}

template <class SourcePixel, class DestPixel, class Converter>
void PixelBlit<SourcePixel, DestPixel, Converter>::BlitImage(const SurfaceLock& lock, const Rect& dst,
                                                             const Image& source, const Rect& src,
                                                             Converter converter) {
    // Compared exactly: rectangles whose spans overflow an int are not alike
    // merely because their wrapped sizes are.
    const auto span = [](int from, int to) { return std::int64_t{to} - from; };
    if (span(dst.left, dst.right) == span(src.left, src.right) &&
        span(dst.top, dst.bottom) == span(src.top, src.bottom)) {
        CopyBlit(lock, Point(dst.left, dst.top), source, src, std::move(converter));
    } else {
        ScaleBlit(lock, dst, source, src, std::move(converter));
    }
}

template <class SourcePixel, class DestPixel, class Converter>
void PixelBlit<SourcePixel, DestPixel, Converter>::CopyBlit(const SurfaceLock& lock, Point at, const Image& source,
                                                            Rect src, Converter converter) {
    // In 64 bits: moving the destination with a clipped source must not
    // overflow, wherever the caller put the rectangles.
    std::int64_t x = at.x, y = at.y;
    std::int64_t l = src.left, t = src.top, r = src.right, b = src.bottom;
    if (l == r || t == b) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);

    if (l < 0) x -= l, l = 0;
    if (t < 0) y -= t, t = 0;
    r = std::min<std::int64_t>(r, source.width);
    b = std::min<std::int64_t>(b, source.height);
    if (x < 0) l -= x, x = 0;
    if (y < 0) t -= y, y = 0;
    if (r <= l || b <= t) return;

    const std::int64_t bufferWidth = lock.desc.dwWidth, bufferHeight = lock.desc.dwHeight;
    if (x + (r - l) > bufferWidth) r = l + bufferWidth - x;
    if (y + (b - t) > bufferHeight) b = t + bufferHeight - y;
    if (r <= l || b <= t) return;

    constexpr int destBytes = sizeof(DestPixel);
    constexpr std::int64_t sourceBytes = sizeof(SourcePixel);
    const auto kernel = Prepare(converter);
    const auto convert = std::get<Rows<SourcePixel, destBytes, std::remove_const_t<decltype(kernel)>>>(ActiveRows()).convert;
    for (std::int64_t j = t; j < b; ++j) {
        const std::uint8_t* from = source.rows[static_cast<std::size_t>(j)] + l * sourceBytes;
        std::uint8_t* to = DestRow(lock, y + (j - t)) + x * destBytes;
        convert(from, to, r - l, kernel);
    }
}

template <class SourcePixel, class DestPixel, class Converter>
void PixelBlit<SourcePixel, DestPixel, Converter>::ScaleBlit(const SurfaceLock& lock, Rect dst, const Image& source,
                                                             Rect src, Converter converter) {
    std::int64_t L = dst.left, T = dst.top, R = dst.right, B = dst.bottom;
    std::int64_t l = src.left, t = src.top, r = src.right, b = src.bottom;
    if (R == L || B == T || r == l || b == t) return;
    // The destination is normalised and the source carried with it, so a
    // source running backwards is the mirror.
    if (R < L) std::swap(L, R), std::swap(l, r);
    if (B < T) std::swap(T, B), std::swap(t, b);

    const std::int64_t bufferWidth = lock.desc.dwWidth, bufferHeight = lock.desc.dwHeight;
    if (L >= bufferWidth || T >= bufferHeight) return;

    // The steps are cut to 32 bits; the trim and the sampling use the same
    // cut steps, so what the trim admits is what is sampled.
    const auto step = [](std::int64_t span, std::int64_t over) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(span * (std::int64_t{1} << fractionBits) / over)));
    };
    const std::int64_t du = step(r - l, R - L);
    const std::int64_t dv = step(b - t, B - T);
    // A mirrored run starts one raw unit short of its far edge: in the last
    // column (row) of the source rectangle.
    std::int64_t uStart = l * (std::int64_t{1} << fractionBits) - (r < l ? 1 : 0);
    std::int64_t vStart = t * (std::int64_t{1} << fractionBits) - (b < t ? 1 : 0);

    if (L < 0) {
        uStart += du * -L, L = 0;
        if (R <= 0) return;
    }
    if (T < 0) {
        vStart += dv * -T, T = 0;
        if (B <= 0) return;
    }
    R = std::min(R, bufferWidth);
    B = std::min(B, bufferHeight);

    const Run columns = SampleRun(uStart, du, R - L, source.width);
    const Run rows = SampleRun(vStart, dv, B - T, source.height);
    if (columns.first >= columns.last || rows.first >= rows.last) return;

    constexpr int destBytes = sizeof(DestPixel);
    const auto kernel = Prepare(converter);
    const auto scale = std::get<Rows<SourcePixel, destBytes, std::remove_const_t<decltype(kernel)>>>(ActiveRows()).scale;
    // Every row samples the same source columns: their byte offsets are
    // worked out once, from positions the trim has kept inside the row.
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(columns.last - columns.first));
    std::int64_t u = uStart + columns.first * du;
    for (std::uint32_t& offset : offsets) {
        offset = static_cast<std::uint32_t>(sizeof(SourcePixel) * (u >> fractionBits));
        u += du;
    }
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(offsets.size());
    const std::uint8_t* previous = nullptr;
    std::int64_t previousRow = -1;
    for (std::int64_t k = rows.first; k < rows.last; ++k) {
        const std::int64_t row = (vStart + k * dv) >> fractionBits;
        std::uint8_t* to = DestRow(lock, T + k) + (L + columns.first) * destBytes;
        // An enlarged picture repeats rows: the one just converted is copied.
        if (row == previousRow) {
            std::memcpy(to, previous, static_cast<std::size_t>(count) * destBytes);
        } else {
            scale(source.rows[static_cast<std::size_t>(row)], to, offsets.data(), count, kernel);
        }
        previous = to;
        previousRow = row;
    }
}

template class PixelBlit<IndexPixel, ScreenPixel<1>, NoConversion>;
template class PixelBlit<IndexPixel, ScreenPixel<2>, ColourTable>;
template class PixelBlit<IndexPixel, ScreenPixel<3>, ColourTable>;
template class PixelBlit<IndexPixel, ScreenPixel<4>, ColourTable>;
template class PixelBlit<BgrPixel, ScreenPixel<2>, MaskShifts>;
template class PixelBlit<BgrPixel, ScreenPixel<3>, NoConversion>;
template class PixelBlit<BgrPixel, ScreenPixel<4>, NoConversion>;

}  // namespace kelmwdsp
