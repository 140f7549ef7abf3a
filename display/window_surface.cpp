// The window surface: every call draws into the main window's client area
// through the GDI at once.
#include "kelmwdsp.h"

#include <algorithm>
#include <memory>

namespace kelmwdsp {
namespace {

using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::PaletteEntry;
using kelmidsp::Rect;

// A bitmap header with room for the 256 colours of an indexed image.
struct BitmapHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};
static_assert(sizeof(BitmapHeader) == 1064, "a header and 256 colour entries");
static_assert(sizeof(PaletteEntry) == sizeof(RGBQUAD), "a palette entry is a colour-table entry");

std::unique_ptr<BitmapHeader> TopDownHeader(int imageWidth, int imageHeight, WORD bitsPerPixel) {
    auto info = std::make_unique<BitmapHeader>();
    info->header.biSize = sizeof(BITMAPINFOHEADER);
    info->header.biWidth = imageWidth;
    info->header.biHeight = -imageHeight;
    info->header.biPlanes = 1;
    info->header.biBitCount = bitsPerPixel;
    info->header.biCompression = BI_RGB;
    return info;
}

// The window's device context for one call. An owner that is not a display
// manager gets a null context, on which every drawing call fails harmlessly.
class WindowContext {
public:
    explicit WindowContext(kelmiapp::IManager* owner) : manager_(dynamic_cast<WindowsDisplayManager*>(owner)) {
        if (!manager_) return;
        window_ = manager_->GetWindowHandle();
        dc_ = GetDC(window_);
    }
    ~WindowContext() {
        if (manager_) ReleaseDC(window_, dc_);
    }
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    HDC dc() const { return dc_; }

private:
    WindowsDisplayManager* manager_;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

kelmidsp::IPalette* PaletteOf(kelmiapp::IManager* owner) {
    auto* display = dynamic_cast<kelmidsp::IDisplayManager*>(owner);
    return display ? display->palette : nullptr;
}

}  // namespace

void WindowsWindowSurface::Initialize() {
    auto* manager = dynamic_cast<WindowsDisplayManager*>(owner);
    if (!manager) return;
    RECT client{};
    GetClientRect(manager->GetWindowHandle(), &client);
    SetSize(kelmidsp::Point(client.right, client.bottom));
}

void WindowsWindowSurface::FillAllBuffers(const PaletteEntry& colour, const Rect& rect) { Fill(colour, rect); }

void WindowsWindowSurface::FillIndexAllBuffers(int index, const Rect& rect) { FillIndex(index, rect); }

void WindowsWindowSurface::Fill(const PaletteEntry& colour, const Rect& rect) {
    WindowContext context(owner);
    HBRUSH brush = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(context.dc(), &area, brush);
    DeleteObject(brush);
}

void WindowsWindowSurface::FillIndex(int index, const Rect& rect) {
    kelmidsp::IPalette* palette = PaletteOf(owner);
    if (!palette || index < 0 || index >= static_cast<int>(palette->entries.size())) return;
    PaletteEntry colour;
    palette->CopyEntries(index, index + 1, &colour);
    Fill(colour, rect);
}

void WindowsWindowSurface::DrawImage(const Rect& dst, const Image24& image, const Rect& src) {
    std::unique_ptr<BitmapHeader> info = TopDownHeader(image.width, image.height, 24);
    WindowContext context(owner);
    StretchDIBits(context.dc(), dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, src.top,
                  std::min(image.width, src.right - src.left), std::min(image.height, src.bottom - src.top),
                  image.pixels.data(), reinterpret_cast<const BITMAPINFO*>(info.get()), DIB_RGB_COLORS, SRCCOPY);
}

void WindowsWindowSurface::DrawIndexedImage(const Rect& dst, const Image8& image, const Rect& src) {
    std::unique_ptr<BitmapHeader> info = TopDownHeader(image.width, image.height, 8);
    // Without a palette the colours are those a new palette starts with.
    if (kelmidsp::IPalette* palette = PaletteOf(owner)) {
        const int count = std::min(static_cast<int>(palette->entries.size()), 256);
        palette->CopyEntries(0, count, reinterpret_cast<PaletteEntry*>(info->colours));
    } else {
        const std::vector<PaletteEntry> colours = kelmidsp::DefaultPaletteColours();
        std::copy(colours.begin(), colours.end(), reinterpret_cast<PaletteEntry*>(info->colours));
    }
    WindowContext context(owner);
    StretchDIBits(context.dc(), dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, src.top,
                  src.right - src.left, src.bottom - src.top, image.pixels.data(),
                  reinterpret_cast<const BITMAPINFO*>(info.get()), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace kelmwdsp
