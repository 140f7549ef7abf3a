// INTERNAL to the gdi library: its objects and device contexts.
#pragma once

#include <cstdint>
#include <memory>

#include "desktop/desktop_internal.h"

namespace kelm::platform {

enum class GdiKind { Brush, Pen, DeviceContext };

struct GdiObject {
  GdiKind kind = GdiKind::Brush;
  bool stock = false;
  bool hollow = false;     // NULL_BRUSH, NULL_PEN
  COLORREF colour = 0;     // brushes and pens
  HWND window = nullptr;   // device contexts: the window, or null for the screen
  bool drew = false;       // device contexts: drawn into since acquired
};

std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ handle, GdiKind kind);

// The framebuffer a device context draws into, or null (the screen, a
// window that has gone); marks the context as having drawn.
ClientFramebuffer* DrawTarget(GdiObject& dc);

// 0x00RRGGBB as the display holds it at the current depth.
std::uint32_t DisplayColour(BYTE red, BYTE green, BYTE blue);

}  // namespace kelm::platform
