// The ddraw library. Implemented features:
//  [x] DirectDrawCreate (the default driver only), QueryInterface for
//      IDirectDraw, IDirectDraw2 and IUnknown on one object, each interface
//      with a count of its own (com/com_object.h)
//  [x] SetCooperativeLevel: normal, or exclusive full screen bound to a window
//      (one exclusive owner at a time, its window made topmost meanwhile); the
//      host is told when full screen is taken and given back
//  [x] SetDisplayMode (with a refresh rate through IDirectDraw2) against the
//      driver's mode list (DDERR_UNSUPPORTED for any other), GetDisplayMode,
//      EnumDisplayModes, RestoreDisplayMode;
//      releasing the object gives the desktop its mode and the screen back
//  [x] CreateSurface: the primary surface, alone or with a flip chain of back
//      buffers in memory whose rows are pitched wider than they are (surface.cpp)
//  [x] CreatePalette: 8-bit palettes (palette.cpp)
//  [x] surfaces lost when the application loses activation in exclusive mode
//  Calls are traced as "<interface>::<method>" with their arguments, except
//  that a structure handed in is traced by what matters of it: a DDSCAPS by
//  its caps, a DDBLTFX by its fill colour, the description of CreateSurface as
//  its flags, caps and back-buffer count.
//  [ ] offscreen and system-memory surfaces, clippers, overlays, GetCaps,
//      the primary surface at the normal cooperative level (GDI's screen)
#include <algorithm>
#include <new>

#include "ddraw/ddraw_internal.h"
#include "desktop/calls_internal.h"

namespace kelm::platform::ddraw {

namespace {

// The sizes run in the outer loop and the depths in the inner one, and this order is the order
// EnumDisplayModes reports: for {8, 16, 32} it starts 320x200x8, 320x200x16, 320x200x32, 320x240x8
// and ends after 12 modes.
std::vector<DriverMode> ModesAt(std::initializer_list<int> depths) {
  std::vector<DriverMode> modes;
  for (auto [w, h] : {std::pair{320, 200}, {320, 240}, {640, 480}, {800, 600}})
    for (int bits : depths) modes.push_back({w, h, bits, true});
  return modes;
}

}  // namespace

std::vector<DriverMode> DefaultModes() { return ModesAt({8, 16, 32}); }

std::vector<DriverMode> LegacyModes() { return ModesAt({8, 16, 24, 32}); }

// The one static Driver is renewed in place, so a reference to it stays valid across a desktop
// reset, but its contents may change at any call of this function.
Driver& TheDriver() {
  static Driver driver;
  // The desktop forgets its listeners when it is reset: a missing listener
  // means a fresh desktop, which gets a fresh driver.
  const auto& listeners = TheDesktop().activationListeners;
  // A listenerId of 0 means no listener was ever added, so the very first call also takes the path
  // that sets the driver up.
  bool current = driver.listenerId != 0 && std::any_of(listeners.begin(), listeners.end(), [](const auto& entry) {
                   return entry.first == driver.listenerId;
                 });
  // The old owner and primary are only let go, not deleted. A DirectDrawObject that survives a
  // reset then finds it is no longer exclusiveOwner, so its GiveScreenBack leaves the new desktop
  // alone.
  if (!current) {
    driver.settings = DriverSettings{};
    driver.exclusiveOwner = nullptr;
    driver.primary = nullptr;
    // The listener captures nothing and looks the owner up when the event comes, so one listener
    // serves whichever object holds the screen at that moment. Gaining activation does nothing
    // here; only losing it marks surfaces lost.
    driver.listenerId = AddActivationListener([](bool active) {
      if (active) return;
      if (DirectDrawObject* owner = TheDriver().exclusiveOwner) owner->LoseSurfaces();
    });
  }
  return driver;
}

LiveCounts& Live() {
  static LiveCounts counts;
  return counts;
}

DDPIXELFORMAT PixelFormatFor(int bitsPerPixel) {
  DDPIXELFORMAT format{};
  format.dwSize = sizeof(DDPIXELFORMAT);
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = static_cast<DWORD>(bitsPerPixel);
  // At 8 bits the colour masks stay zero, since a pixel is a palette index and carries no colour
  // bits. Depths other than 8 and 16 share the 8-8-8 masks, so 24 and 32 differ only in
  // dwRGBBitCount.
  switch (bitsPerPixel) {
    case 8:
      format.dwFlags |= DDPF_PALETTEINDEXED8;
      break;
    case 16:
      // Red takes bits 11 to 15, green bits 5 to 10 and blue bits 0 to 4, so full green alone is
      // the pixel 0x07E0.
      format.dwRBitMask = 0xF800;
      format.dwGBitMask = 0x07E0;
      format.dwBBitMask = 0x001F;
      break;
    default:
      format.dwRBitMask = 0xFF0000;
      format.dwGBitMask = 0x00FF00;
      format.dwBBitMask = 0x0000FF;
      break;
  }
  return format;
}

// ---- The object and its two faces ------------------------------------------

namespace {

// The methods both interfaces share, traced as "<interface>::<method>".
template <class Interface>
class Face : public com::Object<Interface> {
 public:
  // The reference kept here cannot dangle while the face exists, because the faces are owned by
  // the very object they refer to. `references` is the count the face starts with.
  Face(DirectDrawObject& object, const char* name, ULONG references)
      : com::Object<Interface>(name, DDERR_INVALIDPARAMS, references), object_(object) {}

  HRESULT STDMETHODCALLTYPE Compact() override {
    // The methods of this class all begin like this: when Enter yields a fault, its value is
    // returned before the object is asked or an output is written.
    if (auto fault = Enter("Compact", {})) return Injected<HRESULT>(*fault);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override {
    if (auto fault = Enter("CreateClipper", {flags, clipper, outer})) return Injected<HRESULT>(*fault);
    if (clipper) *clipper = nullptr;
    return DDERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* palette,
                                          IUnknown* outer) override {
    if (auto fault = Enter("CreatePalette", {flags, entries, palette, outer})) return Injected<HRESULT>(*fault);
    return object_.CreatePalette(flags, entries, palette, outer);
  }
  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                                          IUnknown* outer) override {
    // The description is read here before anything has checked it, so a null one is traced as
    // zeros and left for DirectDrawObject::CreateSurface to refuse.
    if (auto fault = Enter("CreateSurface", {desc ? desc->dwFlags : 0, desc ? desc->ddsCaps.dwCaps : 0,
                                             desc ? desc->dwBackBufferCount : 0, surface, outer}))
      return Injected<HRESULT>(*fault);
    return object_.CreateSurface(desc, surface, outer);
  }
  HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE original, LPDIRECTDRAWSURFACE* copy) override {
    if (auto fault = Enter("DuplicateSurface", {original, copy})) return Injected<HRESULT>(*fault);
    // Every surface this driver makes is a primary one, which cannot be duplicated.
    return DDERR_CANTDUPLICATE;
  }
  HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC match, LPVOID context,
                                             LPDDENUMMODESCALLBACK callback) override {
    if (auto fault = Enter("EnumDisplayModes", {flags, match, context})) return Injected<HRESULT>(*fault);
    return object_.EnumDisplayModes(flags, match, context, callback);
  }
  HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD flags, LPDDSURFACEDESC match, LPVOID context,
                                         LPDDENUMSURFACESCALLBACK) override {
    if (auto fault = Enter("EnumSurfaces", {flags, match, context})) return Injected<HRESULT>(*fault);
    return DDERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE FlipToGDISurface() override {
    if (auto fault = Enter("FlipToGDISurface", {})) return Injected<HRESULT>(*fault);
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override {
    if (auto fault = Enter("GetCaps", {driverCaps, emulationCaps})) return Injected<HRESULT>(*fault);
    return DDERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC desc) override {
    if (auto fault = Enter("GetDisplayMode", {desc})) return Injected<HRESULT>(*fault);
    return object_.GetDisplayMode(desc);
  }
  HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD count, LPDWORD codes) override {
    if (auto fault = Enter("GetFourCCCodes", {count, codes})) return Injected<HRESULT>(*fault);
    // The driver offers no FourCC formats: the count becomes 0 and `codes` is left unwritten.
    if (!count) return DDERR_INVALIDPARAMS;
    *count = 0;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE* surface) override {
    if (auto fault = Enter("GetGDISurface", {surface})) return Injected<HRESULT>(*fault);
    if (surface) *surface = nullptr;
    return DDERR_NOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD frequency) override {
    if (auto fault = Enter("GetMonitorFrequency", {frequency})) return Injected<HRESULT>(*fault);
    if (!frequency) return DDERR_INVALIDPARAMS;
    *frequency = 60;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD line) override {
    if (auto fault = Enter("GetScanLine", {line})) return Injected<HRESULT>(*fault);
    return DDERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(LPBOOL inBlank) override {
    if (auto fault = Enter("GetVerticalBlankStatus", {inBlank})) return Injected<HRESULT>(*fault);
    if (!inBlank) return DDERR_INVALIDPARAMS;
    *inBlank = FALSE;
    return DD_OK;
  }
  HRESULT STDMETHODCALLTYPE Initialize(GUID* driver) override {
    if (auto fault = Enter("Initialize", {driver})) return Injected<HRESULT>(*fault);
    // DirectDrawCreate hands out an object that is ready for use, so there is nothing left to
    // initialize.
    return DDERR_ALREADYINITIALIZED;
  }
  HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override {
    if (auto fault = Enter("RestoreDisplayMode", {})) return Injected<HRESULT>(*fault);
    return object_.RestoreDisplayMode();
  }
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
    if (auto fault = Enter("SetCooperativeLevel", {window, flags})) return Injected<HRESULT>(*fault);
    return object_.SetCooperativeLevel(window, flags);
  }
  HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) override {
    if (auto fault = Enter("WaitForVerticalBlank", {flags, event})) return Injected<HRESULT>(*fault);
    // Returns without waiting for anything, so a caller's loop gets no pacing from this call.
    return DD_OK;
  }

 protected:
  using com::Object<Interface>::Enter;
  com::Found Find(REFIID riid) override { return object_.Find(riid); }
  // This may delete the object, and with it this face, so nothing may touch a member after the
  // call returns.
  void Unreferenced() override { object_.FaceUnreferenced(); }
  DirectDrawObject& object_;
};

class FirstFace final : public Face<IDirectDraw> {
 public:
  // DirectDrawCreate hands this one out.
  explicit FirstFace(DirectDrawObject& object) : Face(object, "IDirectDraw", 1) {}
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
    if (auto fault = Enter("SetDisplayMode", {width, height, bits})) return Injected<HRESULT>(*fault);
    // The first interface has no refresh rate or flags to pass: 0 asks for the default rate, and 0
    // is the only flags value the object accepts.
    return object_.SetDisplayMode(width, height, bits, 0, 0);
  }
};

class SecondFace final : public Face<IDirectDraw2> {
 public:
  // Starts at 0 because nobody holds this interface until QueryInterface gives it out; the face
  // itself exists as long as the object does.
  explicit SecondFace(DirectDrawObject& object) : Face(object, "IDirectDraw2", 0) {}
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                                           DWORD flags) override {
    if (auto fault = Enter("SetDisplayMode", {width, height, bits, refresh, flags})) return Injected<HRESULT>(*fault);
    return object_.SetDisplayMode(width, height, bits, refresh, flags);
  }
  HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) override {
    if (auto fault = Enter("GetAvailableVidMem", {caps, total, free})) return Injected<HRESULT>(*fault);
    return object_.GetAvailableVidMem(caps, total, free);
  }
};

// 8 MB, or 8,388,608 bytes. It is a figure for GetAvailableVidMem to report; CreateSurface does
// not check against it.
constexpr DWORD kVideoMemory = 8u << 20;

// Rounds up to whole bytes: 8 bits give 1, 16 give 2, 24 give 3 and 32 give 4.
int BytesPerPixel(int bits) { return (bits + 7) / 8; }

// The object's IUnknown is a pointer of its own, as Wine's is.
class UnknownFace final : public com::Object<IUnknown> {
 public:
  explicit UnknownFace(DirectDrawObject& object)
      : com::Object<IUnknown>(nullptr, DDERR_INVALIDPARAMS, 0), object_(object) {}

 private:
  com::Found Find(REFIID riid) override { return object_.Find(riid); }
  void Unreferenced() override { object_.FaceUnreferenced(); }
  DirectDrawObject& object_;
};

}  // namespace

// Holds the three faces by value, so they are made and destroyed together with the object,
// whatever their counts are. A face with a count of 0 is therefore still a valid target for Find.
struct DirectDrawObject::Faces {
  explicit Faces(DirectDrawObject& object) : first(object), second(object), unknown(object) {}
  FirstFace first;
  SecondFace second;
  UnknownFace unknown;
};

// The faces only store the reference to the unfinished object and call nothing on it. The live
// count rises last, so a failed allocation of the faces leaves it unchanged.
DirectDrawObject::DirectDrawObject() : faces_(std::make_unique<Faces>(*this)) { ++Live().directDraws; }

// The screen goes back first, while window_ and the mode flags still describe what was taken.
DirectDrawObject::~DirectDrawObject() {
  GiveScreenBack();
  // What the application still holds outlives the object but shows nothing.
  for (SurfaceChain* chain : std::vector<SurfaceChain*>(chains_)) chain->Orphan();
  for (Palette* palette : palettes_) palette->Orphan();
  --Live().directDraws;
}

IDirectDraw* DirectDrawObject::First() { return &faces_->first; }
IDirectDraw2* DirectDrawObject::Second() { return &faces_->second; }

// Serves QueryInterface for all three faces, so asking any of them for IUnknown yields the same
// pointer, as COM's identity rule demands. An unknown id gives an empty result.
com::Found DirectDrawObject::Find(REFIID riid) {
  if (riid == IID_IUnknown) return {static_cast<IUnknown*>(&faces_->unknown), &faces_->unknown};
  if (riid == IID_IDirectDraw) return {First(), &faces_->first};
  if (riid == IID_IDirectDraw2) return {Second(), &faces_->second};
  return {};
}

// Only the sum of the counts decides. After DirectDrawCreate it is 1 + 0 + 0; a query for
// IDirectDraw2 makes it 1 + 1 + 0; releasing the first interface leaves 0 + 1 + 0 and the object
// lives; releasing the second brings 0 and deletes it.
void DirectDrawObject::FaceUnreferenced() {
  const Faces& faces = *faces_;
  if (faces.first.references() + faces.second.references() + faces.unknown.references() == 0) delete this;
}

// The exclusive window stays above every other while it owns the screen.
void DirectDrawObject::TakeWindow() {
  auto w = LookupWindow(window_);
  // A window that is topmost already is left alone and madeTopmost_ is not touched. So a style the
  // application set itself is not removed later, and a repeated call for the same window does not
  // forget that the style came from here.
  if (!w || (w->exStyle & WS_EX_TOPMOST)) return;
  w->exStyle |= WS_EX_TOPMOST;
  madeTopmost_ = true;
}

// Works on window_, so it has to run before window_ is given a new value. If the window has been
// destroyed meanwhile, only the flag is cleared.
void DirectDrawObject::GiveWindowBack() {
  if (!madeTopmost_) return;
  madeTopmost_ = false;
  if (auto w = LookupWindow(window_)) w->exStyle &= ~DWORD(WS_EX_TOPMOST);
}

// Does nothing unless this object owns the screen, so the destructor and the normal cooperative
// level can both call it freely. The desktop mode is restored only if SetDisplayMode succeeded
// since the last restore, and zeros tell the host that full screen is over.
void DirectDrawObject::GiveScreenBack() {
  Driver& driver = TheDriver();
  if (driver.exclusiveOwner != this) return;
  driver.exclusiveOwner = nullptr;
  GiveWindowBack();
  if (modeChanged_) RestoreDesktopMode();
  modeChanged_ = false;
  CurrentHost().SetFullScreenMode(0, 0, 0);
}

// Only flags the chains; they stay in the list and their pixel memory is kept.
void DirectDrawObject::LoseSurfaces() {
  for (SurfaceChain* chain : chains_) chain->MarkLost();
}

// Takes the chain off the list without deleting it; a chain that is not listed changes nothing.
void DirectDrawObject::Forget(SurfaceChain* chain) {
  chains_.erase(std::remove(chains_.begin(), chains_.end(), chain), chains_.end());
}

void DirectDrawObject::Forget(Palette* palette) {
  palettes_.erase(std::remove(palettes_.begin(), palettes_.end(), palette), palettes_.end());
}

HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
  const bool exclusive = flags & DDSCL_EXCLUSIVE, fullScreen = flags & DDSCL_FULLSCREEN,
             normal = flags & DDSCL_NORMAL;
  // Exclusive and full screen must come together, and exactly one of exclusive and normal must be
  // chosen. EXCLUSIVE | FULLSCREEN passes and NORMAL passes; EXCLUSIVE alone, NORMAL with
  // EXCLUSIVE | FULLSCREEN, and 0 fail. Accepted flags are therefore never 0, which lets level_ ==
  // 0 mean "not set yet".
  if (exclusive != fullScreen || exclusive == normal) return DDERR_INVALIDPARAMS;
  // A null window gets past this check because the normal level allows it; the exclusive path
  // refuses it further down.
  if (window && !LookupWindow(window)) return DDERR_INVALIDPARAMS;
  Driver& driver = TheDriver();
  if (normal) {
    // Must come before window_ changes, since the topmost style has to be taken from the old
    // window.
    GiveScreenBack();
    window_ = window;
    level_ = flags;
    return DD_OK;
  }
  if (!window) return DDERR_INVALIDPARAMS;
  if (driver.exclusiveOwner && driver.exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
  // The owner may move to another window only while it has no surfaces.
  if (driver.exclusiveOwner == this && window != window_ && !chains_.empty()) return DDERR_HWNDALREADYSET;
  // A new owner asks the host for full screen in the current mode before anything is recorded, so
  // a refusal leaves the driver and this object as they were. An object that owns the screen
  // already does not ask again.
  if (driver.exclusiveOwner != this) {
    DisplayMode mode = CurrentDisplayMode();
    if (!CurrentHost().SetFullScreenMode(mode.width, mode.height, mode.bitsPerPixel)) return DDERR_UNSUPPORTED;
    driver.exclusiveOwner = this;
  } else if (window != window_) {
    // The old window loses the topmost style while window_ still names it; TakeWindow then applies
    // it to the new one.
    GiveWindowBack();
  }
  window_ = window;
  level_ = flags;
  TakeWindow();
  return DD_OK;
}

HRESULT DirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags) {
  Driver& driver = TheDriver();
  // The order of these checks decides which error a caller sees: no level set comes before not
  // being exclusive, and both come before bad flags or an unlisted mode.
  if (level_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
  if (driver.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  if (flags != 0) return DDERR_INVALIDPARAMS;
  auto listed = std::find_if(driver.settings.modes.begin(), driver.settings.modes.end(), [&](const DriverMode& m) {
    return DWORD(m.width) == width && DWORD(m.height) == height && DWORD(m.bitsPerPixel) == bits;
  });
  // A mode the driver does not offer is refused as the system refuses it,
  // with "Action not supported." rather than the invalid-mode code.
  if (listed == driver.settings.modes.end()) return DDERR_UNSUPPORTED;
  // A rate of 0 fits any listed mode, 60 needs refresh60, and anything else, such as 75, is
  // refused.
  if (refresh != 0 && !(refresh == 60 && listed->refresh60)) return DDERR_UNSUPPORTED;
  DisplayMode wanted{listed->width, listed->height, listed->bitsPerPixel};
  // The host is asked before the desktop mode changes, so when it refuses, the mode and the
  // surfaces stay as they are.
  if (!CurrentHost().SetFullScreenMode(wanted.width, wanted.height, wanted.bitsPerPixel)) return DDERR_UNSUPPORTED;
  DisplayMode now = CurrentDisplayMode();
  // Surfaces are lost only on a real change; asking again for the current mode keeps them usable.
  if (now.width != wanted.width || now.height != wanted.height || now.bitsPerPixel != wanted.bitsPerPixel) {
    SetDisplayModeInternal(wanted);
    LoseSurfaces();
  }
  // Set even when the mode was current already, so giving the screen back runs RestoreDesktopMode
  // in that case too.
  modeChanged_ = true;
  return DD_OK;
}

HRESULT DirectDrawObject::RestoreDisplayMode() {
  if (TheDriver().exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  if (modeChanged_) {
    RestoreDesktopMode();
    LoseSurfaces();
    // Read after the restore, so the host is given the desktop's own mode. This object still owns
    // the screen, which is why the host gets a size here and not the zeros of GiveScreenBack.
    DisplayMode mode = CurrentDisplayMode();
    CurrentHost().SetFullScreenMode(mode.width, mode.height, mode.bitsPerPixel);
  }
  modeChanged_ = false;
  return DD_OK;
}

HRESULT DirectDrawObject::GetDisplayMode(LPDDSURFACEDESC desc) {
  // The caller must fill in dwSize beforehand. The whole structure is then cleared, which is why
  // the size is written again below.
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  DisplayMode mode = CurrentDisplayMode();
  *desc = DDSURFACEDESC{};
  desc->dwSize = sizeof(DDSURFACEDESC);
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  desc->dwWidth = static_cast<DWORD>(mode.width);
  desc->dwHeight = static_cast<DWORD>(mode.height);
  // The pitch of tightly packed rows, for example 640 * 2 = 1280 bytes at 16 bits. Surface rows
  // are wider than this, so drawing code must use the surface's own pitch.
  desc->lPitch = mode.width * BytesPerPixel(mode.bitsPerPixel);
  desc->dwRefreshRate = 60;
  desc->ddpfPixelFormat = PixelFormatFor(mode.bitsPerPixel);
  return DD_OK;
}

HRESULT DirectDrawObject::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC match, LPVOID context,
                                           LPDDENUMMODESCALLBACK callback) {
  if (!callback || (match && match->dwSize != sizeof(DDSURFACEDESC))) return DDERR_INVALIDPARAMS;
  // A copy, because the callback is application code that may call back into the driver, and a
  // change to the mode list would invalidate the loop.
  const std::vector<DriverMode> modes = TheDriver().settings.modes;
  for (const DriverMode& mode : modes) {
    // A mode is reported once in either case: with rate 0 by default, or with 60 under
    // DDEDM_REFRESHRATES if the mode has it.
    std::vector<DWORD> rates{0};
    if (flags & DDEDM_REFRESHRATES) rates = mode.refresh60 ? std::vector<DWORD>{60} : std::vector<DWORD>{0};
    for (DWORD rate : rates) {
      // Built afresh for each report, so whatever the callback writes into it does not reach the
      // next one.
      DDSURFACEDESC desc{};
      desc.dwSize = sizeof(DDSURFACEDESC);
      desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
      desc.dwWidth = static_cast<DWORD>(mode.width);
      desc.dwHeight = static_cast<DWORD>(mode.height);
      desc.lPitch = mode.width * BytesPerPixel(mode.bitsPerPixel);
      desc.dwRefreshRate = rate;
      desc.ddpfPixelFormat = PixelFormatFor(mode.bitsPerPixel);
      // Only the fields flagged in `match` are compared, and of the pixel format only the bit
      // count. A match on 60 Hz without DDEDM_REFRESHRATES finds nothing, because the modes are
      // then described with rate 0.
      if (match) {
        if ((match->dwFlags & DDSD_WIDTH) && match->dwWidth != desc.dwWidth) continue;
        if ((match->dwFlags & DDSD_HEIGHT) && match->dwHeight != desc.dwHeight) continue;
        if ((match->dwFlags & DDSD_REFRESHRATE) && match->dwRefreshRate != desc.dwRefreshRate) continue;
        if ((match->dwFlags & DDSD_PIXELFORMAT) &&
            match->ddpfPixelFormat.dwRGBBitCount != desc.ddpfPixelFormat.dwRGBBitCount)
          continue;
      }
      // Stopping early is the application's choice and counts as success.
      if (callback(&desc, context) == DDENUMRET_CANCEL) return DD_OK;
    }
  }
  return DD_OK;
}

HRESULT DirectDrawObject::CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* palette,
                                        IUnknown* outer) {
  // The output is cleared right after this check, so later failures leave the caller with a null
  // pointer.
  if (!palette) return DDERR_INVALIDPARAMS;
  *palette = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (level_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
  if (!entries) return DDERR_INVALIDPARAMS;
  const DWORD size = flags & (DDPCAPS_1BIT | DDPCAPS_2BIT | DDPCAPS_4BIT | DDPCAPS_8BIT);
  // The 8-bit flag must be the only size given: no size at all is an invalid call, while 4-bit, or
  // 4-bit and 8-bit together, is merely unsupported.
  if (size != DDPCAPS_8BIT) return size == 0 ? DDERR_INVALIDPARAMS : DDERR_UNSUPPORTED;
  if (flags & DDPCAPS_8BITENTRIES) return DDERR_UNSUPPORTED;
  // The system reports memory it cannot have; it never throws at its caller.
  try {
    // The unique_ptr keeps the palette until it is listed, so if push_back throws, the palette is
    // destroyed and not leaked. Only then does its ownership pass to the caller.
    auto created = std::make_unique<Palette>(this, flags, entries);
    palettes_.push_back(created.get());
    *palette = created.release();
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

HRESULT DirectDrawObject::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface, IUnknown* outer) {
  if (!surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  const DWORD caps = desc->ddsCaps.dwCaps;
  // Anything but a primary surface is refused here, before the cooperative level is looked at.
  if (!(caps & DDSCAPS_PRIMARYSURFACE)) return DDERR_UNSUPPORTED;
  if (level_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
  Driver& driver = TheDriver();
  if (driver.exclusiveOwner != this) return DDERR_UNSUPPORTED;
  // The primary belongs to the driver, not to this object, so there is one for the whole desktop.
  if (driver.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
  const DWORD known = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_MODEX |
                      DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER;
  // A capability outside the list is refused, not ignored.
  if (caps & ~known) return DDERR_INVALIDCAPS;
  int backBuffers = 0;
  // A flip chain has to be marked complex and name 1 to 8 back buffers: 2 are accepted, 0 is an
  // invalid request, and 9 are reported as too much video memory. Without the flip flag a
  // back-buffer count is refused, even a count of 0.
  if (caps & DDSCAPS_FLIP) {
    if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount == 0)
      return DDERR_INVALIDCAPS;
    if (desc->dwBackBufferCount > 8) return DDERR_OUTOFVIDEOMEMORY;
    backBuffers = static_cast<int>(desc->dwBackBufferCount);
  } else if (desc->dwFlags & DDSD_BACKBUFFERCOUNT) {
    return DDERR_INVALIDCAPS;
  }
  // The surface takes its size and depth from the current mode; any width or height in the
  // description is not looked at.
  DisplayMode mode = CurrentDisplayMode();
  // Mode X exists only in the 320-pixel-wide modes.
  if ((caps & DDSCAPS_MODEX) && mode.width != 320) return DDERR_INVALIDCAPS;
  SurfaceChain* chain = nullptr;
  try {
    // Room is made before the chain exists, so the push_back below cannot throw and leave a chain
    // that nobody lists.
    chains_.reserve(chains_.size() + 1);
    chain = new SurfaceChain(this, mode.width, mode.height, mode.bitsPerPixel, backBuffers, caps & DDSCAPS_MODEX);
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFVIDEOMEMORY;
  }
  chains_.push_back(chain);
  driver.primary = chain;
  // The source captures no chain; ReadPrimary looks up the driver's primary when the screen is
  // read.
  SetExclusiveScreenSource([](ClientFramebuffer& screen) { ReadPrimary(screen); });
  *surface = chain->surface(0);
  return DD_OK;
}

HRESULT DirectDrawObject::GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) {
  // The caps must be given but their contents do not affect the answer. Either output may be null,
  // though not both.
  if (!caps || (!total && !free)) return DDERR_INVALIDPARAMS;
  DWORD used = 0;
  // Adds pitch * height * number of surfaces for each chain, lost ones included. With a pitch of
  // 1,024 bytes, 480 rows and 2 surfaces that is 983,040 bytes used, which leaves 7,405,568 free.
  for (SurfaceChain* chain : chains_)
    used +=
        static_cast<DWORD>(chain->pitch()) * static_cast<DWORD>(chain->height()) * static_cast<DWORD>(chain->size());
  if (total) *total = kVideoMemory;
  // The values are unsigned, so without the comparison a use above the total would wrap to a huge
  // free amount.
  if (free) *free = used < kVideoMemory ? kVideoMemory - used : 0;
  return DD_OK;
}

}  // namespace kelm::platform::ddraw

using namespace kelm::platform;

extern "C" HRESULT WINAPI DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
  if (auto fault = EnterCall("DirectDrawCreate", {driver, directDraw, outer})) {
    // An injected fault also clears the output, as the ordinary failures below do.
    if (directDraw) *directDraw = nullptr;
    return Injected<HRESULT>(*fault);
  }
  if (!directDraw) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Only the default driver, named by a null GUID, can be opened.
  if (driver) return DDERR_INVALIDDIRECTDRAWGUID;
  // Called for its effect: after a desktop reset this renews the driver and adds its activation
  // listener before the new object can take the screen.
  ddraw::TheDriver();
  // The first face starts with a count of 1, which is the caller's reference, so no AddRef is
  // needed. The object deletes itself when its last interface is released.
  try {
    *directDraw = (new ddraw::DirectDrawObject)->First();
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}
