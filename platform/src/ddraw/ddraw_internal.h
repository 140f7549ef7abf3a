// INTERNAL to the ddraw library and its control API: the emulated display
// driver (its mode list and the refusals tests choose), and the objects that
// DirectDrawCreate hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <ddraw.h>

#include "com/com_object.h"
#include "desktop/desktop_internal.h"

namespace kelm::platform::ddraw {

struct DriverMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  bool refresh60 = true;  // besides the default rate (0), which every listed mode has
};

// 320 x 200, 320 x 240, 640 x 480 and 800 x 600 at 8, 16 and 32 bits, each at
// 60 Hz: today's drivers, which offer no 24-bit mode.
std::vector<DriverMode> DefaultModes();
// The same sizes at 8, 16, 24 and 32 bits: a driver of the old kind.
std::vector<DriverMode> LegacyModes();

// What the driver accepts; back to the defaults whenever the desktop is reset.
struct DriverSettings {
  std::vector<DriverMode> modes = DefaultModes();
  HRESULT noSysLockRefusal = DD_OK;  // not DD_OK: a lock with DDLOCK_NOSYSLOCK fails with it
  int stillDrawing = 0;              // GetBltStatus answers DDERR_WASSTILLDRAWING this many more times
};

class DirectDrawObject;
class SurfaceChain;
class Surface;
class Palette;

// The driver's state on the current desktop.
struct Driver {
  DriverSettings settings;
  DirectDrawObject* exclusiveOwner = nullptr;  // holds exclusive full screen
  SurfaceChain* primary = nullptr;             // the primary chain, which the screen shows
  int listenerId = 0;                          // our activation listener on this desktop
};

// The driver of the current desktop; a desktop reset gives a fresh one.
Driver& TheDriver();

// Live objects of every desktop, so that a leak shows after a reset too.
struct LiveCounts {
  int directDraws = 0;
  int surfaces = 0;
  int palettes = 0;
};
LiveCounts& Live();

// One pixel format per depth: 8 indexed, 16 as 5-6-5, 24 and 32 as 8-8-8.
DDPIXELFORMAT PixelFormatFor(int bitsPerPixel);

// The front buffer of the primary chain as 0x00RRGGBB pixels (through its
// palette at 8 bits; black without one); false when there is no primary chain
// or no memory for `out`.
bool ReadPrimary(ClientFramebuffer& out);

// Hands the front buffer of the primary chain to the host, if `chain` is it.
void PresentIfPrimary(SurfaceChain* chain);

class Palette final : public com::Object<IDirectDrawPalette> {
 public:
  Palette(DirectDrawObject* owner, DWORD caps, const PALETTEENTRY* entries);
  ~Palette() override;

  HRESULT STDMETHODCALLTYPE GetCaps(LPDWORD caps) override;
  HRESULT STDMETHODCALLTYPE GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override;
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW directDraw, DWORD flags, LPPALETTEENTRY entries) override;
  HRESULT STDMETHODCALLTYPE SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override;

  const PALETTEENTRY* Entries() const { return entries_; }
  // The DirectDraw object is gone: the palette lives on, attached to nothing that shows.
  void Orphan() { owner_ = nullptr; }
  // A chain that shows this palette, told when the entries change.
  void AttachTo(SurfaceChain* chain) { shownBy_ = chain; }
  void DetachFrom(SurfaceChain* chain) {
    if (shownBy_ == chain) shownBy_ = nullptr;
  }

 private:
  bool Answers(REFIID iid) const override { return iid == IID_IDirectDrawPalette; }

  DirectDrawObject* owner_;
  DWORD caps_;
  PALETTEENTRY entries_[256];
  SurfaceChain* shownBy_ = nullptr;
};

// A primary surface and its back buffers. The surfaces keep their places in
// the chain; a flip moves the memory behind them, so the front surface always
// holds what is visible and the first back buffer what is drawn next.
class SurfaceChain {
 public:
  SurfaceChain(DirectDrawObject* owner, int width, int height, int bitsPerPixel, int backBuffers, DWORD extraCaps);
  ~SurfaceChain();

  int width() const { return width_; }
  int height() const { return height_; }
  int bitsPerPixel() const { return bits_; }
  LONG pitch() const { return pitch_; }
  DirectDrawObject* owner() const { return owner_; }
  bool lost() const { return lost_ || !owner_; }
  std::size_t size() const { return surfaces_.size(); }
  Surface* surface(std::size_t i) const { return surfaces_[i].get(); }
  std::uint8_t* Memory(std::size_t surfaceIndex) { return buffers_[order_[surfaceIndex]].data(); }
  bool AnyLocked() const;

  void Rotate();
  void MarkLost() { lost_ = true; }
  HRESULT Restore();
  void Orphan();
  Palette* palette() const { return palette_; }
  void SetPalette(Palette* palette);

 private:
  DirectDrawObject* owner_;
  int width_;
  int height_;
  int bits_;
  LONG pitch_;
  int modeWidth_, modeHeight_, modeBits_;  // the display mode the chain was made for
  bool lost_ = false;
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<std::size_t> order_;  // the buffer behind each surface
  Palette* palette_ = nullptr;      // attached to the front surface, referenced
};

class Surface final : public com::Object<IDirectDrawSurface> {
 public:
  Surface(SurfaceChain* chain, std::size_t index, DWORD caps);
  ~Surface() override;

  HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE surface) override;
  HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT rect) override;
  HRESULT STDMETHODCALLTYPE Blt(LPRECT dst, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags,
                                LPDDBLTFX fx) override;
  HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH batch, DWORD count, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE surface) override;
  HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK callback) override;
  HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD flags, LPVOID context,
                                               LPDDENUMSURFACESCALLBACK callback) override;
  HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE target, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* surface) override;
  HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS caps) override;
  HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* clipper) override;
  HRESULT STDMETHODCALLTYPE GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override;
  HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG x, LPLONG y) override;
  HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE* palette) override;
  HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override;
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC desc) override;
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW directDraw, LPDDSURFACEDESC desc) override;
  HRESULT STDMETHODCALLTYPE IsLost() override;
  HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) override;
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
  HRESULT STDMETHODCALLTYPE Restore() override;
  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
  HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG x, LONG y) override;
  HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE palette) override;
  HRESULT STDMETHODCALLTYPE Unlock(LPVOID pointer) override;
  HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT src, LPDIRECTDRAWSURFACE dest, LPRECT dst, DWORD flags,
                                          LPDDOVERLAYFX fx) override;
  HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD flags, LPDIRECTDRAWSURFACE reference) override;

  bool locked() const { return locked_; }

 private:
  bool Answers(REFIID iid) const override { return iid == IID_IDirectDrawSurface; }
  // The back buffers were made with the primary and go with it; their own
  // count only tells the application what it holds.
  void Unreferenced() override;
  void Describe(DDSURFACEDESC& desc) const;

  SurfaceChain* chain_;
  std::size_t index_;
  DWORD caps_;
  bool locked_ = false;
};

// One object behind IDirectDraw, IDirectDraw2 and IUnknown; the faces trace
// their calls under their own names, and each keeps its own count (as the
// system and Wine do): the object lives while any of them is above 0.
class DirectDrawObject {
 public:
  DirectDrawObject();
  ~DirectDrawObject();

  IDirectDraw* First();
  IDirectDraw2* Second();

  // The face that answers for `riid`, for QueryInterface on any face.
  com::Found Find(REFIID riid);
  // A face's count went to 0.
  void FaceUnreferenced();

  HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* palette, IUnknown* outer);
  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface, IUnknown* outer);
  HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC match, LPVOID context, LPDDENUMMODESCALLBACK callback);
  HRESULT GetDisplayMode(LPDDSURFACEDESC desc);
  HRESULT RestoreDisplayMode();
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags);
  HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free);

  // The application lost the screen: every surface of this object is lost.
  void LoseSurfaces();
  void Forget(SurfaceChain* chain);
  void Forget(Palette* palette);

 private:
  void GiveScreenBack();
  void TakeWindow();
  void GiveWindowBack();

  struct Faces;
  std::unique_ptr<Faces> faces_;
  HWND window_ = nullptr;
  DWORD level_ = 0;  // the cooperative level's flags, 0 before it is set
  bool modeChanged_ = false;
  bool madeTopmost_ = false;  // the window was not topmost before it was ours
  std::vector<SurfaceChain*> chains_;
  std::vector<Palette*> palettes_;
};

}  // namespace kelm::platform::ddraw
