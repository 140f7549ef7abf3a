// The frame shown scaled on a screen of another size: where it lands, the bars
// beside it, and the nearest-pixel copy from the frame buffer to the screen.
#include "scaled_present.h"

#include <algorithm>
#include <cstring>

namespace kelmwdsp {
namespace {

using kelmidsp::Rect;

// One row of `shown`, its pixels taken from the frame row through the column
// table (byte offsets into the row).
template <int Bytes>
void ScaleRow(const std::uint8_t* from, std::uint8_t* to, const std::vector<std::size_t>& columns) {
    for (std::size_t offset : columns) {
        std::memcpy(to, from + offset, Bytes);
        to += Bytes;
    }
}

}  // namespace

Rect FitFrame(int frameWidth, int frameHeight, int screenWidth, int screenHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return Rect();
    // Compared as cross products: the screen is wider than the frame's aspect
    // when the height decides the scale, and the bars go left and right.
    const std::int64_t byHeight = std::int64_t{screenWidth} * frameHeight,
                       byWidth = std::int64_t{screenHeight} * frameWidth;
    int width = screenWidth, height = screenHeight;
    if (byHeight > byWidth)
        width = static_cast<int>(std::int64_t{frameWidth} * screenHeight / frameHeight);
    else if (byHeight < byWidth)
        height = static_cast<int>(std::int64_t{frameHeight} * screenWidth / frameWidth);
    const int left = (screenWidth - width) / 2, top = (screenHeight - height) / 2;
    return Rect(left, top, left + width, top + height);
}

std::vector<Rect> BarsAround(const Rect& shown, int screenWidth, int screenHeight) {
    std::vector<Rect> bars;
    const auto add = [&](const Rect& bar) {
        if (bar.right > bar.left && bar.bottom > bar.top) bars.push_back(bar);
    };
    add(Rect(0, 0, screenWidth, shown.top));
    add(Rect(0, shown.bottom, screenWidth, screenHeight));
    add(Rect(0, shown.top, shown.left, shown.bottom));
    add(Rect(shown.right, shown.top, screenWidth, shown.bottom));
    return bars;
}

void FrameBuffer::Resize(int width, int height, int bytesPerPixel) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    bytes_ = bytesPerPixel;
    // Rows pitched to four bytes and one spare pixel, as a screen's may be:
    // the blits must go by the pitch, never by the width.
    pitch_ = (static_cast<std::size_t>(width_ + 1) * bytes_ + 3) & ~std::size_t{3};
    pixels_.assign(pitch_ * height_, 0);
}

SurfaceLock FrameBuffer::Lock() {
    SurfaceLock lock;
    lock.desc.dwSize = sizeof(DDSURFACEDESC);
    lock.desc.dwWidth = static_cast<DWORD>(width_);
    lock.desc.dwHeight = static_cast<DWORD>(height_);
    lock.desc.lPitch = static_cast<LONG>(pitch_);
    lock.desc.lpSurface = pixels_.data();
    return lock;
}

void FrameBuffer::Fill(const Rect& rect, std::uint32_t pixel) {
    Rect inside;
    if (!inside.Intersect(Rect(0, 0, width_, height_), rect)) return;
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(pixel >> (8 * i));
    for (int y = inside.top; y < inside.bottom; ++y) {
        std::uint8_t* p = pixels_.data() + static_cast<std::size_t>(y) * pitch_ + std::size_t(inside.left) * bytes_;
        for (int x = inside.left; x < inside.right; ++x, p += bytes_) std::memcpy(p, bytes, bytes_);
    }
}

void PresentScaled(const FrameBuffer& frame, const SurfaceLock& screen, const Rect& shown) {
    const int shownWidth = shown.right - shown.left, shownHeight = shown.bottom - shown.top;
    if (frame.width() <= 0 || frame.height() <= 0 || shownWidth <= 0 || shownHeight <= 0) return;
    Rect inside;
    const int screenWidth = static_cast<int>(screen.desc.dwWidth), screenHeight = static_cast<int>(screen.desc.dwHeight);
    if (!inside.Intersect(Rect(0, 0, screenWidth, screenHeight), shown)) return;
    const int bytes = frame.bytesPerPixel();

    // Every row samples the same frame columns.
    std::vector<std::size_t> columns;
    columns.reserve(static_cast<std::size_t>(inside.right - inside.left));
    for (int x = inside.left; x < inside.right; ++x)
        columns.push_back(static_cast<std::size_t>(std::int64_t{x - shown.left} * frame.width() / shownWidth) *
                          bytes);

    auto* base = static_cast<std::uint8_t*>(screen.desc.lpSurface);
    const std::size_t rowBytes = columns.size() * bytes;
    int lastSource = -1;
    const std::uint8_t* lastRow = nullptr;
    for (int y = inside.top; y < inside.bottom; ++y) {
        std::uint8_t* to = base + static_cast<std::ptrdiff_t>(y) * screen.desc.lPitch + std::ptrdiff_t(inside.left) * bytes;
        const int source = static_cast<int>(std::int64_t{y - shown.top} * frame.height() / shownHeight);
        // An enlarged frame repeats rows: the one just scaled is copied.
        if (source == lastSource) {
            std::memcpy(to, lastRow, rowBytes);
            continue;
        }
        const std::uint8_t* from = frame.Row(source);
        switch (bytes) {
            case 1: ScaleRow<1>(from, to, columns); break;
            case 2: ScaleRow<2>(from, to, columns); break;
            case 3: ScaleRow<3>(from, to, columns); break;
            default: ScaleRow<4>(from, to, columns); break;
        }
        lastSource = source;
        lastRow = to;
    }
}

}  // namespace kelmwdsp
