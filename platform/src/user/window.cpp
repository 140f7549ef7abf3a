// Windows: creation and destruction, showing, placement and rectangles.
#include <algorithm>
#include <cstring>
#include <new>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {
namespace {

// Window coordinates stay within what the system packs into 16 bits, so
// that no rectangle arithmetic can overflow.
constexpr int kCoordinateLimit = 32767;
int ClampPosition(int v) { return std::clamp(v, -kCoordinateLimit - 1, kCoordinateLimit); }
int ClampSize(int v) { return std::clamp(v, 0, kCoordinateLimit); }

// Where a window given CW_USEDEFAULT goes: pop-ups at 0, 0 with no size (as
// the system does); overlapped windows at a fixed place with three quarters
// of the screen, so that runs are reproducible.
void ResolveDefaultPlacement(DWORD style, int& x, int& y, int& width, int& height) {
  const DisplayMode& mode = TheDesktop().mode;
  bool popup = (style & WS_POPUP) != 0;
  if (x == CW_USEDEFAULT) {
    x = popup ? 0 : 26;
    y = popup ? 0 : 26;
  }
  if (width == CW_USEDEFAULT) {
    width = popup ? 0 : mode.width * 3 / 4;
    height = popup ? 0 : mode.height * 3 / 4;
  }
  x = ClampPosition(x);
  y = ClampPosition(y);
  width = ClampSize(width);
  height = ClampSize(height);
}

}  // namespace

void BringToTop(HWND handle) {
  auto& z = TheDesktop().zOrder;
  z.erase(std::remove(z.begin(), z.end(), handle), z.end());
  z.push_back(handle);
}

void ShowWindowInternal(Window& w, bool show, bool activate) {
  Desktop& d = TheDesktop();
  HWND handle = w.handle;
  if (show == w.Visible()) {
    if (show && activate && d.foreground && IsTopLevel(w)) ActivateWindowInternal(handle);
    return;
  }
  SendMessageInternal(handle, WM_SHOWWINDOW, show, 0);
  auto alive = LookupWindow(handle);
  if (!alive) return;
  if (show) {
    alive->style |= WS_VISIBLE;
    InvalidateWindow(*alive, nullptr, true);
    CurrentHost().WindowChanged(handle);
    // The first visible top-level window of the foreground application is
    // activated when it is shown, as the system does for a new program.
    if (activate && d.foreground && IsTopLevel(*alive))
      ActivateWindowInternal(handle);
  } else {
    alive->style &= ~WS_VISIBLE;
    CurrentHost().WindowChanged(handle);
    HandOverActivation(handle);
  }
}

BOOL SetWindowPosInternal(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = LookupWindow(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT old = w->rect;
  RECT wanted = old;
  if (!(flags & SWP_NOMOVE)) {
    x = ClampPosition(x);
    y = ClampPosition(y);
    wanted.left = x;
    wanted.top = y;
    wanted.right = x + (old.right - old.left);
    wanted.bottom = y + (old.bottom - old.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    wanted.right = wanted.left + ClampSize(cx);
    wanted.bottom = wanted.top + ClampSize(cy);
  }
  bool moved = wanted.left != old.left || wanted.top != old.top;
  bool sized = (wanted.right - wanted.left) != (old.right - old.left) ||
               (wanted.bottom - wanted.top) != (old.bottom - old.top);
  w->rect = wanted;
  // Like the system, the client area follows a style change only when the
  // frame is calculated again: on a size change or SWP_FRAMECHANGED.
  int oldWidth = w->client.width, oldHeight = w->client.height;
  RECT oldFrame = w->frame;
  if (sized || (flags & SWP_FRAMECHANGED)) RecalculateFrame(*w);
  bool clientSized = w->client.width != oldWidth || w->client.height != oldHeight;
  bool clientMoved = moved || oldFrame.left != w->frame.left || oldFrame.top != w->frame.top;
  if (clientSized || (flags & SWP_FRAMECHANGED)) InvalidateWindow(*w, nullptr, true);

  if (!(flags & SWP_NOZORDER)) {
    auto& z = TheDesktop().zOrder;
    if (insertAfter == HWND_BOTTOM) {
      z.erase(std::remove(z.begin(), z.end(), handle), z.end());
      z.insert(z.begin(), handle);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      BringToTop(handle);
    } else if (insertAfter != handle && LookupWindow(insertAfter)) {
      z.erase(std::remove(z.begin(), z.end(), handle), z.end());
      z.insert(std::find(z.begin(), z.end(), insertAfter), handle);
    }
  }
  CurrentHost().WindowChanged(handle);
  if (clientMoved) {
    POINT origin = w->ClientOrigin();
    SendMessageInternal(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  }
  if (clientSized && LookupWindow(handle))
    SendMessageInternal(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.width, w->client.height));
  if (!LookupWindow(handle)) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowWindowInternal(*w, true, !(flags & SWP_NOACTIVATE));
  if (flags & SWP_HIDEWINDOW) ShowWindowInternal(*w, false, false);
  if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && w->Visible() && TheDesktop().foreground && IsTopLevel(*w) &&
      LookupWindow(handle))
    ActivateWindowInternal(handle);
  return TRUE;
}

BOOL DestroyWindowInternal(HWND handle) {
  Desktop& d = TheDesktop();
  auto w = LookupWindow(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  w->destroying = true;
  if (w->Visible()) {
    w->style &= ~WS_VISIBLE;
    HandOverActivation(handle);
  } else if (d.active == handle) {
    HandOverActivation(handle);
  }
  if (d.capture == handle) ReleaseCaptureInternal();
  if (d.focus == handle) d.focus = nullptr;
  if (d.lastActive == handle) d.lastActive = nullptr;
  SendMessageInternal(handle, WM_DESTROY, 0, 0);
  SendMessageInternal(handle, WM_NCDESTROY, 0, 0);
  RemoveMessagesFor(handle);
  if (d.active == handle) d.active = nullptr;
  if (d.focus == handle) d.focus = nullptr;
  if (d.capture == handle) d.capture = nullptr;
  d.zOrder.erase(std::remove(d.zOrder.begin(), d.zOrder.end(), handle), d.zOrder.end());
  --w->cls->windows;
  d.windows.erase(handle);
  CurrentHost().WindowChanged(handle);
  return TRUE;
}

HWND TopLevelWindowAt(POINT p) {
  Desktop& d = TheDesktop();
  for (auto it = d.zOrder.rbegin(); it != d.zOrder.rend(); ++it) {
    auto w = LookupWindow(*it);
    if (!w || !w->Visible()) continue;
    if (p.x >= w->rect.left && p.x < w->rect.right && p.y >= w->rect.top && p.y < w->rect.bottom) return *it;
  }
  return nullptr;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (auto fault = EnterCall("CreateWindowExA", {exStyle, className, windowName, style, x, y, width, height, parent,
                                                 menu, instance, param}))
    return Injected<HWND>(*fault);
  Desktop& d = TheDesktop();
  if (!className) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::shared_ptr<WindowClass> cls;
  for (auto& [key, c] : d.classes) {
    bool byAtom = IS_INTRESOURCE(className) && c->atom == reinterpret_cast<std::uintptr_t>(className);
    bool byName = !IS_INTRESOURCE(className) && strcasecmp(c->name.c_str(), className) == 0;
    if (byAtom || byName) cls = c;
  }
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (parent && !LookupWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (style & WS_CHILD) {
    // Child windows are not part of this layer's subset.
    SetLastError(parent ? ERROR_NOT_SUPPORTED : ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  ResolveDefaultPlacement(style, x, y, width, height);

  auto w = std::make_shared<Window>();
  w->handle = reinterpret_cast<HWND>(NewHandleValue());
  w->cls = cls;
  w->proc = cls->proc;
  w->title = windowName ? windowName : "";
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  w->menu = menu;
  w->instance = instance;
  try {
    w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  w->rect = {x, y, x + width, y + height};
  RecalculateFrame(*w);
  w->updatePending = true;
  w->erasePending = true;
  w->update = {0, 0, w->client.width, w->client.height};
  HWND handle = w->handle;
  d.windows[handle] = w;
  d.zOrder.push_back(handle);
  ++cls->windows;
  CurrentHost().WindowChanged(handle);

  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  if (!SendMessageInternal(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindowInternal(handle);
    return nullptr;
  }
  if (!LookupWindow(handle)) return nullptr;
  if (SendMessageInternal(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindowInternal(handle);
    return nullptr;
  }
  if (!LookupWindow(handle)) return nullptr;
  SendMessageInternal(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.width, w->client.height));
  POINT origin = w->ClientOrigin();
  if (LookupWindow(handle)) SendMessageInternal(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if ((style & WS_VISIBLE) && LookupWindow(handle)) ShowWindowInternal(*w, true, true);
  return LookupWindow(handle) ? handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND window) {
  if (auto fault = EnterCall("DestroyWindow", {window})) return Injected<BOOL>(*fault);
  return DestroyWindowInternal(window);
}

BOOL WINAPI IsWindow(HWND window) {
  if (auto fault = EnterCall("IsWindow", {window})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  return w != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  if (auto fault = EnterCall("IsWindowVisible", {window})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  return w && w->Visible();
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  if (auto fault = EnterCall("ShowWindow", {window, command})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = w->Visible();
  // Minimised and maximised states are not modelled: those commands show the window as it is.
  bool show = command != SW_HIDE;
  bool activate = show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                  command != SW_MINIMIZE;
  ShowWindowInternal(*w, show, activate);
  return wasVisible;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  if (auto fault = EnterCall("GetWindowRect", {window, rect})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *rect = w->rect;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  if (auto fault = EnterCall("GetClientRect", {window, rect})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *rect = {0, 0, w->client.width, w->client.height};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (auto fault = EnterCall("SetWindowPos", {window, insertAfter, x, y, cx, cy, flags})) return Injected<BOOL>(*fault);
  return SetWindowPosInternal(window, insertAfter, x, y, cx, cy, flags);
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (auto fault = EnterCall("MoveWindow", {window, x, y, width, height, repaint})) return Injected<BOOL>(*fault);
  return SetWindowPosInternal(window, nullptr, x, y, width, height,
                              SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
  if (auto fault = EnterCall("ClientToScreen", {window, point})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w || !point) {
    SetLastError(w ? ERROR_NOACCESS : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT origin = w->ClientOrigin();
  point->x = static_cast<LONG>(std::int64_t(point->x) + origin.x);
  point->y = static_cast<LONG>(std::int64_t(point->y) + origin.y);
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
  if (auto fault = EnterCall("ScreenToClient", {window, point})) return Injected<BOOL>(*fault);
  auto w = LookupWindow(window);
  if (!w || !point) {
    SetLastError(w ? ERROR_NOACCESS : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT origin = w->ClientOrigin();
  point->x = static_cast<LONG>(std::int64_t(point->x) - origin.x);
  point->y = static_cast<LONG>(std::int64_t(point->y) - origin.y);
  return TRUE;
}

HMENU WINAPI GetMenu(HWND window) {
  if (auto fault = EnterCall("GetMenu", {window})) return Injected<HMENU>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->menu;
}

}  // extern "C"
