// StretchDIBits: a device-independent bitmap scaled into a client framebuffer.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/calls_internal.h"
#include "gdi/gdi_internal.h"

namespace kelm::platform {
namespace {

// 128 bits, because offsets and extents of up to 2^32 multiply.
using Wide = __int128;

std::int64_t FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return static_cast<std::int64_t>((a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q);
}

// Which source step (0 .. |source| - 1, signed like source) a destination
// pixel's centre falls on, for destination offset `d` within a span of `dest`.
std::int64_t SourceStep(std::int64_t d, std::int64_t dest, std::int64_t source) {
  return FloorDiv((2 * Wide(d) + 1) * source, 2 * Wide(dest));
}

}  // namespace
}  // namespace kelm::platform

using namespace kelm::platform;

namespace {

// The unscaled 24-bit row, the one every window frame takes: one loop the
// compiler turns into byte shuffles where the processor has them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && __has_attribute(target_clones)
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
void ConvertRow24(const BYTE* p, std::uint32_t* out, int count) {
  for (int i = 0; i < count; ++i, p += 3) out[i] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

extern "C" int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                    int srcWidth, int srcHeight, const VOID* bits, const BITMAPINFO* info,
                                    UINT usage, DWORD rop) {
  if (auto fault = EnterCall("StretchDIBits", {hdc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                               srcHeight, bits, info, usage, rop}))
    return Injected<int>(*fault);
  auto dc = FindGdiObject(hdc, GdiKind::DeviceContext);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!bits || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int depth = h.biBitCount;
  bool supported = h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 && h.biPlanes == 1 &&
                   (depth == 8 || depth == 24 || depth == 32) && h.biCompression == BI_RGB &&
                   usage == DIB_RGB_COLORS && rop == SRCCOPY;
  if (!supported) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;

  const std::int64_t width = h.biWidth;
  const std::int64_t height = std::llabs(h.biHeight);
  const bool topDown = h.biHeight < 0;
  const std::size_t stride = static_cast<std::size_t>((width * depth + 31) / 32 * 4);
  // The colour table follows the header; only the entries it declares are read.
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
  const std::uint32_t tableSize = depth == 8 ? (h.biClrUsed && h.biClrUsed < 256 ? h.biClrUsed : 256) : 0;
  std::uint32_t palette[256] = {};  // indexes beyond the table paint black
  for (std::uint32_t i = 0; i < tableSize; ++i)
    palette[i] = DisplayColour(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
  const bool fiveSixFive = TheDesktop().mode.bitsPerPixel == 16;
  const int bytesPerPixel = depth / 8;

  ClientFramebuffer* fb = DrawTarget(*dc);
  int copied = srcHeight == INT_MIN ? INT_MAX : std::abs(srcHeight);
  if (!fb) return copied;

  // The destination span, either way round, clipped to the client area.
  auto span = [](std::int64_t origin, std::int64_t extent, int limit, int& first, int& last) {
    std::int64_t from = extent > 0 ? origin : origin + extent;
    std::int64_t to = extent > 0 ? origin + extent : origin;
    first = static_cast<int>(std::clamp<std::int64_t>(from, 0, limit));
    last = static_cast<int>(std::clamp<std::int64_t>(to, 0, limit));
  };
  int x0, x1, y0, y1;
  span(xDest, destWidth, fb->width, x0, x1);
  span(yDest, destHeight, fb->height, y0, y1);
  if (x0 >= x1 || y0 >= y1) return copied;

  // Byte offset in a source row per destination column; -1 where it falls outside the bitmap.
  std::vector<std::int64_t> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    std::int64_t c = xSrc + SourceStep(std::int64_t(x) - xDest, destWidth, srcWidth);
    columns[x - x0] = (c >= 0 && c < width) ? c * bytesPerPixel : -1;
  }
  // Columns inside the bitmap form one run, since the mapping is monotonic;
  // when the run steps one source pixel per column (no scaling, not
  // mirrored), rows are converted with a walking pointer instead.
  int xa = x0, xb = x1;
  while (xa < xb && columns[xa - x0] < 0) ++xa;
  while (xb > xa && columns[xb - 1 - x0] < 0) --xb;
  bool consecutive = true;
  for (int x = xa + 1; x < xb && consecutive; ++x)
    consecutive = columns[x - x0] - columns[x - 1 - x0] == bytesPerPixel;

  const BYTE* base = static_cast<const BYTE*>(bits);
  for (int y = y0; y < y1; ++y) {
    std::int64_t k = SourceStep(std::int64_t(y) - yDest, destHeight, srcHeight);
    // Bottom-up bitmaps count source rows from the bottom (the lower-left origin).
    std::int64_t row = topDown ? ySrc + k : std::int64_t(ySrc) + srcHeight - 1 - k;
    if (row < 0 || row >= height) continue;
    const BYTE* line = base + static_cast<std::size_t>(row) * stride;
    std::uint32_t* out = fb->Row(y);
    const std::int64_t* column = columns.data() - x0;
    if (depth == 8) {
      for (int x = xa; x < xb; ++x) out[x] = palette[line[column[x]]];
    } else if (fiveSixFive) {
      for (int x = xa; x < xb; ++x) {
        const BYTE* p = line + column[x];
        out[x] = DisplayColour(p[2], p[1], p[0]);
      }
    } else if (consecutive) {
      const BYTE* p = line + (xa < xb ? column[xa] : 0);
      if (bytesPerPixel == 3) {
        ConvertRow24(p, out + xa, xb - xa);
      } else {
        for (int x = xa; x < xb; ++x, p += 4) out[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      }
    } else {
      for (int x = xa; x < xb; ++x) {
        const BYTE* p = line + column[x];
        out[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      }
    }
  }
  return copied;
}
