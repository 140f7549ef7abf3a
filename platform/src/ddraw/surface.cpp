// The primary surface and its flip chain. Implemented features:
//  [x] a chain of 1 + n buffers in memory, rows `pitch` bytes apart (wider
//      than a row); releasing the primary ends the whole chain
//  [x] Lock (a rectangle or all; DDLOCK_NOSYSLOCK refusable), Unlock, Flip,
//      colour-fill Blt, GetBltStatus (busy answers chosen by tests),
//      GetAttachedSurface, EnumAttachedSurfaces, GetCaps, GetPixelFormat,
//      GetSurfaceDesc, IsLost, Restore, SetPalette, GetPalette
//  [x] the front buffer shown on the screen (through the palette at 8 bits)
//  [ ] blits between surfaces, BltFast, colour keys, clippers, overlays, GetDC
#include <algorithm>
#include <cstring>

#include "ddraw/ddraw_internal.h"
#include "desktop/calls_internal.h"

namespace kelm::platform::ddraw {
namespace {

int BytesPerPixel(int bits) { return (bits + 7) / 8; }

// At least 16 bytes beyond the row, on a 16-byte boundary, as video memory is
// laid out, so that code which takes the row for the pitch draws visibly wrong.
LONG PitchFor(int width, int bits) {
  LONG row = static_cast<LONG>(width) * BytesPerPixel(bits);
  return (row + 16 + 15) & ~LONG(15);
}

std::uint32_t Rgb(const PALETTEENTRY& e) {
  return std::uint32_t(e.peRed) << 16 | std::uint32_t(e.peGreen) << 8 | e.peBlue;
}

// A pixel of the front buffer as the screen shows it, 0x00RRGGBB.
std::uint32_t ShownPixel(const std::uint8_t* p, int bits, const PALETTEENTRY* palette) {
  switch (bits) {
    case 8:
      return palette ? Rgb(palette[*p]) : 0;
    case 16: {
      unsigned v = p[0] | unsigned(p[1]) << 8;
      unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      // Widened as the display does: the top bits repeat into the bottom ones.
      return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    default:
      return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
}

}  // namespace

// ---- The chain -------------------------------------------------------------

SurfaceChain::SurfaceChain(DirectDrawObject* owner, int width, int height, int bitsPerPixel, int backBuffers,
                           DWORD extraCaps)
    : owner_(owner), width_(width), height_(height), bits_(bitsPerPixel), pitch_(PitchFor(width, bitsPerPixel)) {
  DisplayMode mode = CurrentDisplayMode();
  modeWidth_ = mode.width;
  modeHeight_ = mode.height;
  modeBits_ = mode.bitsPerPixel;
  const std::size_t count = 1 + static_cast<std::size_t>(backBuffers);
  const DWORD memory = DDSCAPS_VIDEOMEMORY | extraCaps | (backBuffers ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
  for (std::size_t i = 0; i < count; ++i) {
    buffers_.emplace_back(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_), 0);
    order_.push_back(i);
    DWORD caps = memory;
    if (i == 0) caps |= DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE;
    if (i == 1) caps |= DDSCAPS_BACKBUFFER;
    surfaces_.push_back(std::make_unique<Surface>(this, i, caps));
  }
}

SurfaceChain::~SurfaceChain() {
  Driver& driver = TheDriver();
  if (driver.primary == this) {
    driver.primary = nullptr;
    SetExclusiveScreenSource(nullptr);
  }
  SetPalette(nullptr);
  if (owner_) owner_->Forget(this);
}

bool SurfaceChain::AnyLocked() const {
  return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s->locked(); });
}

void SurfaceChain::Rotate() { std::rotate(order_.begin(), order_.begin() + 1, order_.end()); }

HRESULT SurfaceChain::Restore() {
  if (!owner_) return DDERR_INVALIDOBJECT;
  if (TheDriver().exclusiveOwner != owner_ || !IsApplicationActive()) return DDERR_NOEXCLUSIVEMODE;
  DisplayMode mode = CurrentDisplayMode();
  if (mode.width != modeWidth_ || mode.height != modeHeight_ || mode.bitsPerPixel != modeBits_)
    return DDERR_WRONGMODE;
  lost_ = false;
  return DD_OK;
}

void SurfaceChain::Orphan() {
  Driver& driver = TheDriver();
  if (driver.primary == this) {
    driver.primary = nullptr;
    SetExclusiveScreenSource(nullptr);
  }
  if (owner_) owner_->Forget(this);
  owner_ = nullptr;
}

void SurfaceChain::SetPalette(Palette* palette) {
  if (palette == palette_) return;
  if (palette) palette->AddRef();
  if (palette_) {
    palette_->DetachFrom(this);
    palette_->Release();
  }
  palette_ = palette;
  if (palette_) palette_->AttachTo(this);
  PresentIfPrimary(this);
}

bool ReadPrimary(ClientFramebuffer& out) {
  SurfaceChain* chain = TheDriver().primary;
  if (!chain || !out.Allocate()) return false;
  const PALETTEENTRY* palette = chain->palette() ? chain->palette()->Entries() : nullptr;
  const int width = std::min(out.width, chain->width()), height = std::min(out.height, chain->height());
  const int bytes = BytesPerPixel(chain->bitsPerPixel());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = chain->Memory(0) + static_cast<std::size_t>(y) * chain->pitch();
    for (int x = 0; x < width; ++x) out.Row(y)[x] = ShownPixel(row + x * bytes, chain->bitsPerPixel(), palette);
  }
  return true;
}

void PresentIfPrimary(SurfaceChain* chain) {
  if (!chain || TheDriver().primary != chain) return;
  RGBQUAD colours[256] = {};
  if (const Palette* palette = chain->palette()) {
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = palette->Entries()[i];
      colours[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
  }
  HostFrame frame;
  frame.pixels = chain->Memory(0);
  frame.width = chain->width();
  frame.height = chain->height();
  frame.pitch = chain->pitch();
  frame.bitsPerPixel = chain->bitsPerPixel();
  frame.palette = colours;
  CurrentHost().PresentFullScreen(frame);
}

// ---- One surface of the chain ----------------------------------------------

Surface::Surface(SurfaceChain* chain, std::size_t index, DWORD caps)
    : com::Object<IDirectDrawSurface>("IDirectDrawSurface", DDERR_INVALIDPARAMS), chain_(chain), index_(index),
      caps_(caps) {
  ++Live().surfaces;
}

Surface::~Surface() { --Live().surfaces; }

void Surface::Unreferenced() {
  if (index_ == 0) delete chain_;
}

void Surface::Describe(DDSURFACEDESC& desc) const {
  const DWORD size = desc.dwSize;
  desc = DDSURFACEDESC{};
  desc.dwSize = size;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<DWORD>(chain_->width());
  desc.dwHeight = static_cast<DWORD>(chain_->height());
  desc.lPitch = chain_->pitch();
  desc.ddpfPixelFormat = PixelFormatFor(chain_->bitsPerPixel());
  desc.ddsCaps.dwCaps = caps_;
  if (index_ == 0 && chain_->size() > 1) {
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = static_cast<DWORD>(chain_->size() - 1);
  }
}

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE surface) {
  if (auto fault = Enter("AddAttachedSurface", {surface})) return Injected<HRESULT>(*fault);
  return DDERR_CANNOTATTACHSURFACE;
}

HRESULT Surface::AddOverlayDirtyRect(LPRECT rect) {
  if (auto fault = Enter("AddOverlayDirtyRect", {rect})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::Blt(LPRECT dst, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags, LPDDBLTFX fx) {
  if (auto fault = Enter("Blt", {dst, source, src, flags, fx ? fx->dwFillColor : 0})) return Injected<HRESULT>(*fault);
  if (!(flags & DDBLT_COLORFILL)) return source ? DDERR_UNSUPPORTED : DDERR_INVALIDPARAMS;
  if (source || !fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
  RECT area{0, 0, chain_->width(), chain_->height()};
  if (dst) {
    if (dst->left < 0 || dst->top < 0 || dst->right > area.right || dst->bottom > area.bottom ||
        dst->left >= dst->right || dst->top >= dst->bottom)
      return DDERR_INVALIDRECT;
    area = *dst;
  }
  if (chain_->lost()) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  const int bytes = BytesPerPixel(chain_->bitsPerPixel());
  std::uint8_t pixel[4];
  for (int i = 0; i < 4; ++i) pixel[i] = static_cast<std::uint8_t>(fx->dwFillColor >> (8 * i));
  for (LONG y = area.top; y < area.bottom; ++y) {
    std::uint8_t* p = chain_->Memory(index_) + static_cast<std::size_t>(y) * chain_->pitch() + area.left * bytes;
    for (LONG x = area.left; x < area.right; ++x, p += bytes) std::memcpy(p, pixel, bytes);
  }
  if (index_ == 0) PresentIfPrimary(chain_);
  return DD_OK;
}

HRESULT Surface::BltBatch(LPDDBLTBATCH batch, DWORD count, DWORD flags) {
  if (auto fault = Enter("BltBatch", {batch, count, flags})) return Injected<HRESULT>(*fault);
  return DDERR_UNSUPPORTED;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags) {
  if (auto fault = Enter("BltFast", {x, y, source, src, flags})) return Injected<HRESULT>(*fault);
  return DDERR_UNSUPPORTED;
}

HRESULT Surface::DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE surface) {
  if (auto fault = Enter("DeleteAttachedSurface", {flags, surface})) return Injected<HRESULT>(*fault);
  return DDERR_CANNOTDETACHSURFACE;
}

HRESULT Surface::EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK callback) {
  if (auto fault = Enter("EnumAttachedSurfaces", {context})) return Injected<HRESULT>(*fault);
  if (!callback) return DDERR_INVALIDPARAMS;
  if (chain_->size() < 2) return DD_OK;
  Surface* next = chain_->surface((index_ + 1) % chain_->size());
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  next->Describe(desc);
  next->Retain();
  callback(next, &desc, context);
  return DD_OK;
}

HRESULT Surface::EnumOverlayZOrders(DWORD flags, LPVOID context, LPDDENUMSURFACESCALLBACK) {
  if (auto fault = Enter("EnumOverlayZOrders", {flags, context})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::Flip(LPDIRECTDRAWSURFACE target, DWORD flags) {
  if (auto fault = Enter("Flip", {target, flags})) return Injected<HRESULT>(*fault);
  if (index_ != 0 || chain_->size() < 2) return DDERR_NOTFLIPPABLE;
  if (target && target != chain_->surface(1)) return DDERR_INVALIDPARAMS;
  if (chain_->lost()) return DDERR_SURFACELOST;
  if (chain_->AnyLocked()) return DDERR_SURFACEBUSY;
  chain_->Rotate();
  PresentIfPrimary(chain_);
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* surface) {
  if (auto fault = Enter("GetAttachedSurface", {caps ? caps->dwCaps : 0, surface})) {
    if (surface) *surface = nullptr;
    return Injected<HRESULT>(*fault);
  }
  if (!caps || !surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (chain_->size() < 2 || caps->dwCaps == 0) return DDERR_NOTFOUND;
  Surface* next = chain_->surface((index_ + 1) % chain_->size());
  if ((next->caps_ & caps->dwCaps) != caps->dwCaps) return DDERR_NOTFOUND;
  next->Retain();
  *surface = next;
  return DD_OK;
}

HRESULT Surface::GetBltStatus(DWORD flags) {
  if (auto fault = Enter("GetBltStatus", {flags})) return Injected<HRESULT>(*fault);
  if (flags != DDGBS_CANBLT && flags != DDGBS_ISBLTDONE) return DDERR_INVALIDPARAMS;
  if (chain_->lost()) return DDERR_SURFACELOST;
  int& busy = TheDriver().settings.stillDrawing;
  if (busy > 0) {
    --busy;
    return DDERR_WASSTILLDRAWING;
  }
  return DD_OK;
}

HRESULT Surface::GetCaps(LPDDSCAPS caps) {
  if (auto fault = Enter("GetCaps", {caps})) return Injected<HRESULT>(*fault);
  if (!caps) return DDERR_INVALIDPARAMS;
  caps->dwCaps = caps_;
  return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER* clipper) {
  if (auto fault = Enter("GetClipper", {clipper})) return Injected<HRESULT>(*fault);
  if (clipper) *clipper = nullptr;
  return DDERR_NOCLIPPERATTACHED;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (auto fault = Enter("GetColorKey", {flags, key})) return Injected<HRESULT>(*fault);
  return DDERR_NOCOLORKEY;
}

HRESULT Surface::GetDC(HDC* dc) {
  if (auto fault = Enter("GetDC", {dc})) return Injected<HRESULT>(*fault);
  if (dc) *dc = nullptr;
  return DDERR_CANTCREATEDC;
}

HRESULT Surface::GetFlipStatus(DWORD flags) {
  if (auto fault = Enter("GetFlipStatus", {flags})) return Injected<HRESULT>(*fault);
  if (flags != DDGFS_CANFLIP && flags != DDGFS_ISFLIPDONE) return DDERR_INVALIDPARAMS;
  return chain_->lost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::GetOverlayPosition(LPLONG x, LPLONG y) {
  if (auto fault = Enter("GetOverlayPosition", {x, y})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::GetPalette(LPDIRECTDRAWPALETTE* palette) {
  if (auto fault = Enter("GetPalette", {palette})) return Injected<HRESULT>(*fault);
  if (!palette) return DDERR_INVALIDPARAMS;
  *palette = chain_->palette();
  if (!*palette) return DDERR_NOPALETTEATTACHED;
  (*palette)->AddRef();
  return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
  if (auto fault = Enter("GetPixelFormat", {format})) return Injected<HRESULT>(*fault);
  if (!format || format->dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
  *format = PixelFormatFor(chain_->bitsPerPixel());
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC desc) {
  if (auto fault = Enter("GetSurfaceDesc", {desc})) return Injected<HRESULT>(*fault);
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  Describe(*desc);
  return DD_OK;
}

HRESULT Surface::Initialize(LPDIRECTDRAW directDraw, LPDDSURFACEDESC desc) {
  if (auto fault = Enter("Initialize", {directDraw, desc})) return Injected<HRESULT>(*fault);
  return DDERR_ALREADYINITIALIZED;
}

HRESULT Surface::IsLost() {
  if (auto fault = Enter("IsLost", {})) return Injected<HRESULT>(*fault);
  return chain_->lost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) {
  if (auto fault = Enter("Lock", {rect, desc, flags, event})) return Injected<HRESULT>(*fault);
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (rect && (rect->left < 0 || rect->top < 0 || rect->right > chain_->width() ||
               rect->bottom > chain_->height() || rect->left >= rect->right || rect->top >= rect->bottom))
    return DDERR_INVALIDRECT;
  if (chain_->lost()) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  HRESULT refusal = TheDriver().settings.noSysLockRefusal;
  if ((flags & DDLOCK_NOSYSLOCK) && refusal != DD_OK) return refusal;
  Describe(*desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  std::uint8_t* first = chain_->Memory(index_);
  if (rect)
    first += static_cast<std::size_t>(rect->top) * chain_->pitch() +
             static_cast<std::size_t>(rect->left) * BytesPerPixel(chain_->bitsPerPixel());
  desc->lpSurface = first;
  locked_ = true;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  if (auto fault = Enter("ReleaseDC", {dc})) return Injected<HRESULT>(*fault);
  return DDERR_NODC;
}

HRESULT Surface::Restore() {
  if (auto fault = Enter("Restore", {})) return Injected<HRESULT>(*fault);
  return chain_->Restore();
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
  if (auto fault = Enter("SetClipper", {clipper})) return Injected<HRESULT>(*fault);
  return DDERR_UNSUPPORTED;
}

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (auto fault = Enter("SetColorKey", {flags, key})) return Injected<HRESULT>(*fault);
  return DDERR_UNSUPPORTED;
}

HRESULT Surface::SetOverlayPosition(LONG x, LONG y) {
  if (auto fault = Enter("SetOverlayPosition", {x, y})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::SetPalette(LPDIRECTDRAWPALETTE palette) {
  if (auto fault = Enter("SetPalette", {palette})) return Injected<HRESULT>(*fault);
  if (palette && chain_->bitsPerPixel() != 8) return DDERR_NOTPALETTIZED;
  if (chain_->lost()) return DDERR_SURFACELOST;
  // Every palette of this layer is ours.
  chain_->SetPalette(static_cast<Palette*>(palette));
  return DD_OK;
}

HRESULT Surface::Unlock(LPVOID pointer) {
  if (auto fault = Enter("Unlock", {pointer})) return Injected<HRESULT>(*fault);
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  if (index_ == 0) PresentIfPrimary(chain_);
  return DD_OK;
}

HRESULT Surface::UpdateOverlay(LPRECT src, LPDIRECTDRAWSURFACE dest, LPRECT dst, DWORD flags, LPDDOVERLAYFX fx) {
  if (auto fault = Enter("UpdateOverlay", {src, dest, dst, flags, fx})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::UpdateOverlayDisplay(DWORD flags) {
  if (auto fault = Enter("UpdateOverlayDisplay", {flags})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

HRESULT Surface::UpdateOverlayZOrder(DWORD flags, LPDIRECTDRAWSURFACE reference) {
  if (auto fault = Enter("UpdateOverlayZOrder", {flags, reference})) return Injected<HRESULT>(*fault);
  return DDERR_NOTAOVERLAYSURFACE;
}

}  // namespace kelm::platform::ddraw
