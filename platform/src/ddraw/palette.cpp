// DirectDraw palettes. Implemented features:
//  [x] 256-entry palettes made from a table; without DDPCAPS_ALLOW256 entries
//      0 and 255 stay black and white, as the system keeps them
//  [x] GetEntries, SetEntries (a change to a palette on the screen shows at once), GetCaps
//  [ ] 1-, 2- and 4-bit palettes, entries that index another palette
#include <algorithm>

#include "ddraw/ddraw_internal.h"
#include "desktop/calls_internal.h"

namespace kelm::platform::ddraw {
namespace {

bool InRange(DWORD first, DWORD count) { return first <= 256 && count <= 256 - first; }

}  // namespace

Palette::Palette(DirectDrawObject* owner, DWORD caps, const PALETTEENTRY* entries)
    : com::Object<IDirectDrawPalette>("IDirectDrawPalette", DDERR_INVALIDPARAMS), owner_(owner), caps_(caps) {
  std::copy(entries, entries + 256, entries_);
  if (!(caps_ & DDPCAPS_ALLOW256)) {
    entries_[0] = PALETTEENTRY{0, 0, 0, 0};
    entries_[255] = PALETTEENTRY{255, 255, 255, 0};
  }
  ++Live().palettes;
}

Palette::~Palette() {
  if (owner_) owner_->Forget(this);
  --Live().palettes;
}

HRESULT Palette::GetCaps(LPDWORD caps) {
  if (auto fault = Enter("GetCaps", {caps})) return Injected<HRESULT>(*fault);
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = caps_ & (DDPCAPS_8BIT | DDPCAPS_ALLOW256);
  return DD_OK;
}

HRESULT Palette::GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  if (auto fault = Enter("GetEntries", {flags, first, count, entries})) return Injected<HRESULT>(*fault);
  if (flags != 0 || !entries || !InRange(first, count)) return DDERR_INVALIDPARAMS;
  std::copy(entries_ + first, entries_ + first + count, entries);
  return DD_OK;
}

HRESULT Palette::Initialize(LPDIRECTDRAW directDraw, DWORD flags, LPPALETTEENTRY entries) {
  if (auto fault = Enter("Initialize", {directDraw, flags, entries})) return Injected<HRESULT>(*fault);
  return DDERR_ALREADYINITIALIZED;
}

HRESULT Palette::SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) {
  if (auto fault = Enter("SetEntries", {flags, first, count, entries})) return Injected<HRESULT>(*fault);
  if (flags != 0 || !entries || !InRange(first, count)) return DDERR_INVALIDPARAMS;
  for (DWORD i = 0; i < count; ++i) {
    DWORD at = first + i;
    if (!(caps_ & DDPCAPS_ALLOW256) && (at == 0 || at == 255)) continue;
    entries_[at] = entries[i];
  }
  PresentIfPrimary(shownBy_);
  return DD_OK;
}

}  // namespace kelm::platform::ddraw
