// The gdi library. Implemented features:
//  [x] GetStockObject: the brushes WHITE to NULL and the pens WHITE, BLACK, NULL
//  [x] CreateSolidBrush, DeleteObject (stock objects are kept)
//  [x] GetDC, ReleaseDC (a window context that drew is presented at once),
//      GetDeviceCaps (the desktop's size and depth)
//  [x] FillRect with brushes and (COLOR_x + 1) system colours, clipped to the client area
//  [x] StretchDIBits for 8-, 24- and 32-bit uncompressed DIBs, top-down and
//      bottom-up, stretched and mirrored, clipped (stretch.cpp)
//  [x] colours held at the depth's precision: 5-6-5 at 16 bits
//  [ ] drawing onto the screen's context (accepted, not kept), pens, fonts,
//      bitmaps, palettes, regions
#include <algorithm>
#include <map>

#include "desktop/calls_internal.h"
#include "gdi/gdi_internal.h"

namespace kelm::platform {
namespace {

std::map<std::uintptr_t, std::shared_ptr<GdiObject>>& Objects() {
  static std::map<std::uintptr_t, std::shared_ptr<GdiObject>> objects;
  return objects;
}

std::map<int, HGDIOBJ>& StockObjects() {
  static std::map<int, HGDIOBJ> stock;
  return stock;
}

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
  std::uintptr_t value = NewHandleValue();
  Objects()[value] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(value);
}

// The classic scheme's system colours, for class brushes given as (COLOR_x + 1).
COLORREF SystemColour(int index) {
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BACKGROUND:
      return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION:
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
    case COLOR_APPWORKSPACE:
      return RGB(128, 128, 128);
    case COLOR_WINDOWFRAME:
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
      return RGB(0, 0, 0);
    default:
      return RGB(192, 192, 192);
  }
}

}  // namespace

std::shared_ptr<GdiObject> FindGdiObject(HGDIOBJ handle, GdiKind kind) {
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == Objects().end() || it->second->kind != kind) return nullptr;
  return it->second;
}

ClientFramebuffer* DrawTarget(GdiObject& dc) {
  dc.drew = true;
  ClientFramebuffer* fb = dc.window ? WindowClientFramebuffer(dc.window) : nullptr;
  return fb && fb->Allocate() ? fb : nullptr;
}

std::uint32_t DisplayColour(BYTE r, BYTE g, BYTE b) {
  if (TheDesktop().mode.bitsPerPixel == 16) {
    r = static_cast<BYTE>((r & 0xF8) | (r >> 5));
    g = static_cast<BYTE>((g & 0xFC) | (g >> 6));
    b = static_cast<BYTE>((b & 0xF8) | (b >> 5));
  }
  return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

void ResetGdiObjects() {
  Objects().clear();
  StockObjects().clear();
  static const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
  for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i)
    StockObjects()[i] = AddObject(std::make_shared<GdiObject>(GdiObject{GdiKind::Brush, true, false, brushes[i]}));
  StockObjects()[NULL_BRUSH] = AddObject(std::make_shared<GdiObject>(GdiObject{GdiKind::Brush, true, true, 0}));
  StockObjects()[WHITE_PEN] =
      AddObject(std::make_shared<GdiObject>(GdiObject{GdiKind::Pen, true, false, RGB(255, 255, 255)}));
  StockObjects()[BLACK_PEN] = AddObject(std::make_shared<GdiObject>(GdiObject{GdiKind::Pen, true, false, 0}));
  StockObjects()[NULL_PEN] = AddObject(std::make_shared<GdiObject>(GdiObject{GdiKind::Pen, true, true, 0}));
}

int LiveGdiObjects() {
  int live = 0;
  for (auto& [value, object] : Objects())
    if (!object->stock) ++live;
  return live;
}

HDC AcquireDCInternal(HWND window) {
  if (window && !LookupWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto dc = std::make_shared<GdiObject>();
  dc->kind = GdiKind::DeviceContext;
  dc->window = window;
  return static_cast<HDC>(AddObject(std::move(dc)));
}

int ReleaseDCInternal(HWND window, HDC handle) {
  auto dc = FindGdiObject(handle, GdiKind::DeviceContext);
  if (!dc || dc->window != window) return 0;
  Objects().erase(reinterpret_cast<std::uintptr_t>(handle));
  if (dc->drew && window) PresentWindowClient(window);
  return 1;
}

int FillRectInternal(HDC handle, const RECT* rect, HBRUSH brushHandle) {
  auto dc = FindGdiObject(handle, GdiKind::DeviceContext);
  if (!dc || !rect) return 0;
  COLORREF colour;
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(brushHandle);
  if (value >= 1 && value <= 31) {
    colour = SystemColour(static_cast<int>(value - 1));
  } else {
    auto brush = FindGdiObject(brushHandle, GdiKind::Brush);
    if (!brush) return 0;
    if (brush->hollow) return 1;
    colour = brush->colour;
  }
  ClientFramebuffer* fb = DrawTarget(*dc);
  if (!fb) return 1;
  int left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
  int right = std::min<LONG>(rect->right, fb->width), bottom = std::min<LONG>(rect->bottom, fb->height);
  std::uint32_t pixel = DisplayColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  for (int y = top; y < bottom; ++y) std::fill(fb->Row(y) + left, fb->Row(y) + std::max(left, right), pixel);
  return 1;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int index) {
  if (auto fault = EnterCall("GetStockObject", {index})) return Injected<HGDIOBJ>(*fault);
  auto it = StockObjects().find(index);
  return it == StockObjects().end() ? nullptr : it->second;
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  if (auto fault = EnterCall("DeleteObject", {handle})) return Injected<BOOL>(*fault);
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == Objects().end() || it->second->kind == GdiKind::DeviceContext) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!it->second->stock) Objects().erase(it);
  return TRUE;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  if (auto fault = EnterCall("CreateSolidBrush", {colour})) return Injected<HBRUSH>(*fault);
  auto brush = std::make_shared<GdiObject>();
  brush->colour = colour & 0x00FFFFFF;
  return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

HDC WINAPI GetDC(HWND window) {
  if (auto fault = EnterCall("GetDC", {window})) return Injected<HDC>(*fault);
  return AcquireDCInternal(window);
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
  if (auto fault = EnterCall("ReleaseDC", {window, dc})) return Injected<int>(*fault);
  return ReleaseDCInternal(window, dc);
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (auto fault = EnterCall("FillRect", {dc, rect, brush})) return Injected<int>(*fault);
  return FillRectInternal(dc, rect, brush);
}

int WINAPI GetDeviceCaps(HDC handle, int index) {
  if (auto fault = EnterCall("GetDeviceCaps", {handle, index})) return Injected<int>(*fault);
  if (!FindGdiObject(handle, GdiKind::DeviceContext)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const DisplayMode& mode = TheDesktop().mode;
  bool indexed = mode.bitsPerPixel <= 8;
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES:
      return mode.width;
    case VERTRES:
    case DESKTOPVERTRES:
      return mode.height;
    case HORZSIZE:
      return mode.width * 254 / 960;  // millimetres at 96 dots per inch
    case VERTSIZE:
      return mode.height * 254 / 960;
    case BITSPIXEL:
      return mode.bitsPerPixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return indexed ? 20 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (indexed ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return indexed ? 256 : 0;
    case NUMRESERVED:
      return indexed ? 20 : 0;
    case COLORRES:
      return indexed ? 18 : 24;
    case VREFRESH:
      return 60;
    default:
      return 0;
  }
}

}  // extern "C"
