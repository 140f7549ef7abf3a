// The full-screen surface: a DirectDraw flip chain of three buffers, drawn
// into through a lock of the back buffer and the pixel conversion blits. On a
// display that kept a mode of its own size the frame is drawn into a buffer of
// its own and shown scaled to fit at each Present.
#include "kelmwdsp.h"

#include "scaled_present.h"

namespace kelmwdsp {
namespace {

using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::PaletteEntry;
using kelmidsp::Rect;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DDSURFACEDESC) == 108 && sizeof(DDPIXELFORMAT) == 32 && sizeof(DDBLTFX) == 100,
              "the DirectDraw structures of the 32-bit program");
#endif

WindowsDisplayManager* Manager(kelmiapp::IManager* owner) { return dynamic_cast<WindowsDisplayManager*>(owner); }

// The chain's buffers: the primary and its back buffers.
constexpr int kBackBuffers = 2;
constexpr int kBuffers = kBackBuffers + 1;

// A palette entry's four bytes as one little-endian value: blue lowest.
DWORD RawColour(const PaletteEntry& colour) {
    return DWORD(colour.blue) | DWORD(colour.green) << 8 | DWORD(colour.red) << 16 | DWORD(colour.reserved) << 24;
}

// Unlocks the back buffer however the blit leaves.
struct BackLock {
    SurfaceLock lock;
    ~BackLock() {
        if (lock.surface) lock.surface->Unlock(nullptr);
    }
};

}  // namespace

WindowsScreenSurface::~WindowsScreenSurface() { Terminate(); }

void WindowsScreenSurface::Initialize() {
    auto* display = dynamic_cast<kelmidsp::IDisplayManager*>(owner);
    WindowsDisplayManager* manager = Manager(owner);
    if (!display || !manager || !manager->directDraw2) throw kelm_exception("ディスプレイマネージャが異常です");

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(DDSURFACEDESC);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // Mode X is a mode of the display: a frame shown scaled on the display's
    // own mode does not ask for it.
    const int screenWidth = manager->screenWidth > 0 ? manager->screenWidth : display->GetWidth();
    if (screenWidth == 320) desc.ddsCaps.dwCaps |= DDSCAPS_MODEX;
    desc.dwBackBufferCount = kBackBuffers;
    HRESULT result = manager->directDraw2->CreateSurface(&desc, &front, nullptr);
    if (FAILED(result)) {
        front = nullptr;
        throw directdraw_error("表バッファの作成に失敗しました", result);
    }
    SetSize(kelmidsp::Point(display->GetWidth(), display->GetHeight()));
    // The game draws in the mode's coordinates; a screen of another size
    // shows them scaled.
    scaled = manager->screenWidth > 0 && manager->screenHeight > 0 &&
             (manager->screenWidth != width || manager->screenHeight != height);
    if (scaled) {
        frame.Resize(width, height, (display->bits + 7) / 8);
        shown = FitFrame(width, height, manager->screenWidth, manager->screenHeight);
        bars = BarsAround(shown, manager->screenWidth, manager->screenHeight);
        barsLeft = kBuffers;
    }

    DDSCAPS caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    result = front->GetAttachedSurface(&caps, &back);
    if (FAILED(result)) {
        back = nullptr;
        throw directdraw_error("裏バッファの取得に失敗しました", result);
    }

    // Locks without the system lock where the driver allows them.
    DDSURFACEDESC probe{};
    probe.dwSize = sizeof(DDSURFACEDESC);
    noSysLock = SUCCEEDED(back->Lock(nullptr, &probe, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr));
    if (noSysLock) back->Unlock(nullptr);
}

void WindowsScreenSurface::Terminate() {
    // The primary takes its back buffers with it.
    if (front) front->Release();
    front = nullptr;
    back = nullptr;
    scaled = false;
}

void WindowsScreenSurface::FillAllBuffers(const PaletteEntry& colour, const Rect& rect) {
    Fill(colour, rect);
    Present();
    Fill(colour, rect);
    Present();
    Fill(colour, rect);
}

void WindowsScreenSurface::FillIndexAllBuffers(int index, const Rect& rect) {
    FillIndex(index, rect);
    Present();
    FillIndex(index, rect);
    Present();
    FillIndex(index, rect);
}

void WindowsScreenSurface::Fill(const PaletteEntry& colour, const Rect& rect) { FillRaw(RawColour(colour), rect); }

void WindowsScreenSurface::FillIndex(int index, const Rect& rect) { FillRaw(static_cast<DWORD>(index), rect); }

void WindowsScreenSurface::FillRaw(DWORD pixel, const Rect& rect) {
    if (scaled) {
        frame.Fill(rect, pixel);
        return;
    }
    Rect overlap;
    if (!back || !overlap.Intersect(Rect(0, 0, width, height), rect)) return;
    RECT area{overlap.left, overlap.top, overlap.right, overlap.bottom};
    DDBLTFX fx{};
    fx.dwSize = sizeof(DDBLTFX);
    fx.dwFillColor = pixel;
    // Not waited for: a fill refused while the blitter is busy is lost.
    back->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

template <class Draw>
void WindowsScreenSurface::WithBackLocked(Draw draw) {
    BackLock held;
    held.lock.desc.dwSize = sizeof(DDSURFACEDESC);
    HRESULT result =
        back->Lock(nullptr, &held.lock.desc, noSysLock ? DDLOCK_WAIT | DDLOCK_NOSYSLOCK : DDLOCK_WAIT, nullptr);
    if (FAILED(result)) throw directdraw_error("サーフェイスをロックできません", result);
    held.lock.surface = back;
    draw(held.lock);
}

template <class Draw>
void WindowsScreenSurface::WithFrameLocked(Draw draw) {
    if (scaled)
        draw(frame.Lock());
    else
        WithBackLocked(draw);
}

void WindowsScreenSurface::DrawImage(const Rect& dst, const Image24& image, const Rect& src) {
    auto* display = dynamic_cast<kelmidsp::IDisplayManager*>(owner);
    if (!display || !front) return;
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    front->GetPixelFormat(&format);
    switch (display->bits) {
        case 32:
            WithFrameLocked([&](const SurfaceLock& lock) { Blit24To32::BlitImage(lock, dst, image, src); });
            break;
        case 24:
            WithFrameLocked([&](const SurfaceLock& lock) { Blit24To24::BlitImage(lock, dst, image, src); });
            break;
        case 16: {
            const MaskShifts shifts = MakeMaskShifts(format);
            WithFrameLocked([&](const SurfaceLock& lock) { Blit24To16::BlitImage(lock, dst, image, src, shifts); });
            break;
        }
        default:
            break;
    }
}

void WindowsScreenSurface::DrawIndexedImage(const Rect& dst, const Image8& image, const Rect& src) {
    auto* display = dynamic_cast<kelmidsp::IDisplayManager*>(owner);
    if (!display || !front) return;
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    front->GetPixelFormat(&format);
    const int bits = display->bits;
    if (bits == 8) {
        WithFrameLocked([&](const SurfaceLock& lock) { Blit8To8::BlitImage(lock, dst, image, src); });
        return;
    }
    if (bits != 16 && bits != 24 && bits != 32) return;
    // These modes have no palette: the colours are those a new palette starts with.
    ColourTable table;
    if (display->palette) {
        table.entries.resize(display->palette->entries.size());
        display->palette->CopyEntries(0, static_cast<int>(table.entries.size()), table.entries.data());
    } else {
        table.entries = kelmidsp::DefaultPaletteColours();
    }
    table.shifts = MakeMaskShifts(format);
    WithFrameLocked([&](const SurfaceLock& lock) {
        if (bits == 16) Blit8To16::BlitImage(lock, dst, image, src, table);
        if (bits == 24) Blit8To24::BlitImage(lock, dst, image, src, table);
        if (bits == 32) Blit8To32::BlitImage(lock, dst, image, src, table);
    });
}

void WindowsScreenSurface::WaitForDrawing() {
    if (!back) return;
    for (;;) {
        HRESULT result = back->GetBltStatus(DDGBS_ISBLTDONE);
        if (SUCCEEDED(result)) return;
        if (result != DDERR_WASSTILLDRAWING) throw kelm_exception("描画を完了できません");
    }
}

void WindowsScreenSurface::Present() {
    if (!front) return;
    if (scaled) {
        // Nothing draws into the bars, so each buffer needs them only once.
        if (barsLeft > 0) {
            for (const Rect& bar : bars) {
                RECT area{bar.left, bar.top, bar.right, bar.bottom};
                DDBLTFX fx{};
                fx.dwSize = sizeof(DDBLTFX);
                back->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
            }
            --barsLeft;
        }
        WithBackLocked([&](const SurfaceLock& lock) { PresentScaled(frame, lock, shown); });
    }
    front->Flip(nullptr, DDFLIP_WAIT);
}

}  // namespace kelmwdsp
