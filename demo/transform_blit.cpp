#include "transform_blit.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "fixed.h"

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

using Fixed8 = kelmidsp::Fixed<8>;

constexpr std::int64_t kOne = 256;
// 24.8 holds coordinates below 2^23; columns and rows beyond cannot be addressed.
constexpr int kMaxCoordinate = (1 << 23) - 1;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (hi < v ? hi : v); }

void Normalise(Rect& r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

// scale * 256 truncated, or false when that is no 32-bit number (huge or NaN).
bool ToRaw(double scale, std::int32_t& raw) {
    const double scaled = scale * 256.0;
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return false;
    raw = static_cast<std::int32_t>(scaled);
    return true;
}

// The smallest n with n * step >= distance (both positive).
std::int64_t ExactCuts(std::int64_t distance, std::int64_t step) {
    return (distance + step - 1) / step;
}

// distance / step in 24.8 (truncating), rounded up to whole pixels. This is
// the end cut: it may come out one short of the exact count when a step is
// longer than a pixel, which still leaves the last sample inside, so the
// cheaper rounding stays.
std::int64_t FixedCuts(std::int64_t distance, std::int64_t step) {
    return ((distance * kOne) / step + kOne - 1) / kOne;
}

// Narrows [first, last), the pixels of one destination row, to those whose
// source coordinate p0 + step * i lies in [lo, hi); false when none is left.
// The start cut is counted exactly: the 24.8 quotient, truncated, can fall
// short by one when the step exceeds a pixel (a shrunk source), and that one
// sample would lie just outside the rectangle. Everything is worked in 64 bits,
// so a far-off pivot cannot wrap a cut count into one that leaves the row.
bool ClipRow(std::int64_t p0, std::int64_t step, std::int64_t lo, std::int64_t hi,
             std::int64_t& first, std::int64_t& last) {
    const std::int64_t p = p0 + step * first;
    const std::int64_t pEnd = p0 + step * last;
    if (step > 0) {
        if (p >= hi || pEnd <= lo) return false;
        if (p < lo) first += ExactCuts(lo - p, step);
        if (pEnd > hi) last -= FixedCuts(pEnd - hi, step);
    } else if (step < 0) {
        if (p < lo || pEnd > hi) return false;
        if (p >= hi) first += ExactCuts(p - hi + kOne, -step);
        if (pEnd < lo) last -= FixedCuts(lo - pEnd, -step);
    } else if (p < lo || p >= hi) {
        return false;
    }
    return first < last;
}

}  // namespace

void TransformBlit(Image24& destination, const Point& destinationPivot, Rect destinationRect,
                   const Image24& source, const Point& sourcePivot, Rect sourceRect,
                   Colour24 transparent, double angle, double scaleX, double scaleY) {
    Normalise(destinationRect);
    Normalise(sourceRect);
    if (scaleX == 0.0 || scaleY == 0.0) return;
    if (destination.width <= destinationRect.left || destination.height <= destinationRect.top ||
        destinationRect.right <= 0 || destinationRect.bottom <= 0) {
        return;
    }

    std::int32_t sxRaw = 0;
    std::int32_t syRaw = 0;
    if (!ToRaw(scaleX, sxRaw) || !ToRaw(scaleY, syRaw) || !std::isfinite(angle)) return;
    if (sxRaw == 0 || syRaw == 0) return;
    const Fixed8 SX = Fixed8::FromRaw(sxRaw);
    const Fixed8 SY = Fixed8::FromRaw(syRaw);
    const Fixed8 COS = Fixed8::FromRaw(static_cast<std::int32_t>(std::cos(-angle) * 256.0));
    const Fixed8 SIN = Fixed8::FromRaw(static_cast<std::int32_t>(std::sin(-angle) * 256.0));
    const Fixed8 HALF = Fixed8::ONE / 2;

    const Fixed8 DPx(destinationPivot.x);
    const Fixed8 DPy(destinationPivot.y);
    const Fixed8 SPx(sourcePivot.x);
    const Fixed8 SPy(sourcePivot.y);

    const int left = Clamp(destinationRect.left, 0, destination.width);
    const int top = Clamp(destinationRect.top, 0, destination.height);
    const int right = Clamp(destinationRect.right, 0, destination.width);
    const int bottom = Clamp(destinationRect.bottom, 0, destination.height);

    const int sourceWidth = source.width < kMaxCoordinate ? source.width : kMaxCoordinate;
    const int sourceHeight = source.height < kMaxCoordinate ? source.height : kMaxCoordinate;
    const std::int64_t srLeft = Clamp(sourceRect.left, 0, sourceWidth) * kOne;
    const std::int64_t srTop = Clamp(sourceRect.top, 0, sourceHeight) * kOne;
    const std::int64_t srRight = Clamp(sourceRect.right, 0, sourceWidth) * kOne;
    const std::int64_t srBottom = Clamp(sourceRect.bottom, 0, sourceHeight) * kOne;

    // Source steps per destination pixel along a row (A, B) and per row (C, D).
    const Fixed8 A = COS / SX;
    const Fixed8 B = SIN / SY;
    const Fixed8 C = (-SIN) / SX;
    const Fixed8 D = COS / SY;

    // HALF makes the floor in the pixel loop pick the nearest source pixel.
    const Fixed8 dx = Fixed8(left) - DPx;
    const Fixed8 dy = Fixed8(top) - DPy;
    Fixed8 U0 = (COS * dx - SIN * dy) / SX + SPx + HALF;
    Fixed8 V0 = (SIN * dx + COS * dy) / SY + SPy + HALF;

    const std::int64_t width = right - left;
    std::uint8_t* const* const destinationRows = destination.rows.data();
    std::uint8_t* const* const sourceRows = source.rows.data();
    const std::uint8_t tb = transparent.blue;
    const std::uint8_t tg = transparent.green;
    const std::uint8_t tr = transparent.red;

    for (int y = top; y < bottom; ++y, U0 += C, V0 += D) {
        std::int64_t first = 0;
        std::int64_t last = width;
        if (!ClipRow(U0.Raw(), A.Raw(), srLeft, srRight, first, last)) continue;
        if (!ClipRow(V0.Raw(), B.Raw(), srTop, srBottom, first, last)) continue;

        // Every sample from first to last lies inside the source rectangle,
        // so the loop tests nothing but the transparent colour.
        Fixed8 u = Fixed8::FromRaw(static_cast<std::int32_t>(U0.Raw() + A.Raw() * first));
        Fixed8 v = Fixed8::FromRaw(static_cast<std::int32_t>(V0.Raw() + B.Raw() * first));
        std::uint8_t* out = destinationRows[y] + 3 * (left + first);
        std::uint8_t* const end = destinationRows[y] + 3 * (left + last);
        for (; out < end; out += 3, u += A, v += B) {
            const std::uint8_t* in = sourceRows[v.Floor()] + 3 * u.Floor();
            if (in[0] != tb || in[1] != tg || in[2] != tr) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
}
