// Painting: the update region, WM_PAINT and the paint bracket.
#include <algorithm>
#include <cstring>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {

HDC BeginPaintInternal(HWND window, LPPAINTSTRUCT ps) {
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!ps) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  std::memset(ps, 0, sizeof *ps);
  HDC dc = AcquireDCInternal(window);
  ps->hdc = dc;
  ps->rcPaint = w->updatePending ? w->update : RECT{0, 0, 0, 0};
  bool erase = w->erasePending;
  // Validated before WM_ERASEBKGND, so a handler that paints from it does not start over.
  w->updatePending = false;
  w->erasePending = false;
  ps->fErase = erase;
  if (erase && dc) ps->fErase = SendMessageInternal(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

BOOL EndPaintInternal(HWND window, const PAINTSTRUCT* ps) {
  if (!ps) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (ps->hdc) ReleaseDCInternal(window, ps->hdc);
  return TRUE;
}

void InvalidateWindow(Window& w, const RECT* rect, bool erase) {
  RECT r = rect ? *rect : RECT{0, 0, w.client.width, w.client.height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, w.client.width);
  r.bottom = std::min<LONG>(r.bottom, w.client.height);
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (w.updatePending) {
    w.update.left = std::min(w.update.left, r.left);
    w.update.top = std::min(w.update.top, r.top);
    w.update.right = std::max(w.update.right, r.right);
    w.update.bottom = std::max(w.update.bottom, r.bottom);
  } else {
    w.update = r;
  }
  w.updatePending = true;
  w.erasePending = w.erasePending || erase;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (auto fault = EnterCall("InvalidateRect", {window, rect, erase})) return Injected<BOOL>(*fault);
  if (!window) {
    for (auto& [h, w] : TheDesktop().windows) InvalidateWindow(*w, nullptr, erase != FALSE);
    return TRUE;
  }
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateWindow(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT* rect) {
  if (auto fault = EnterCall("ValidateRect", {window, rect})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The update region is kept as one rectangle: it goes once a rectangle covers it.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom)) {
    w->updatePending = false;
    w->erasePending = false;
  }
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window) {
  if (auto fault = EnterCall("UpdateWindow", {window})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->updatePending && w->Visible()) SendMessageInternal(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT ps) {
  if (auto fault = EnterCall("BeginPaint", {window, ps})) return Injected<HDC>(*fault);
  return BeginPaintInternal(window, ps);
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* ps) {
  if (auto fault = EnterCall("EndPaint", {window, ps})) return Injected<BOOL>(*fault);
  return EndPaintInternal(window, ps);
}

}  // extern "C"
