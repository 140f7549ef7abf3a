// Window longs: styles, instance, identifier, user data, window procedure
// and the extra bytes, in the 32-bit and the pointer-sized forms.
#include <cstring>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

using namespace kelm::platform;

namespace {

// The window longs both widths share; `ok` is false for an index neither knows.
LONG_PTR GetLong(Window& w, int index, std::size_t width, bool& ok) {
  ok = true;
  if (index >= 0) {
    if (static_cast<std::size_t>(index) + width > w.extra.size()) {
      ok = false;
      return 0;
    }
    if (width == sizeof(LONG)) {
      LONG v;
      std::memcpy(&v, w.extra.data() + index, sizeof v);
      return v;
    }
    LONG_PTR v;
    std::memcpy(&v, w.extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w.style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w.exStyle);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w.parent);
    case GWLP_ID:
      return reinterpret_cast<LONG_PTR>(w.menu);
    case GWLP_USERDATA:
      return w.userData;
    case GWLP_WNDPROC:
      if (width == sizeof(LONG_PTR)) return reinterpret_cast<LONG_PTR>(w.proc);
      break;
  }
  ok = false;
  return 0;
}

LONG_PTR SetLong(Window& w, int index, std::size_t width, LONG_PTR value, bool& ok) {
  LONG_PTR old = GetLong(w, index, width, ok);
  if (!ok) return 0;
  if (index >= 0) {
    if (width == sizeof(LONG)) {
      LONG v = static_cast<LONG>(value);
      std::memcpy(w.extra.data() + index, &v, sizeof v);
    } else {
      std::memcpy(w.extra.data() + index, &value, sizeof value);
    }
    return old;
  }
  switch (index) {
    case GWL_STYLE:
      w.style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      w.exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_HINSTANCE:
      w.instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      w.parent = reinterpret_cast<HWND>(value);
      break;
    case GWLP_ID:
      w.menu = reinterpret_cast<HMENU>(value);
      break;
    case GWLP_USERDATA:
      w.userData = value;
      break;
    case GWLP_WNDPROC:
      w.proc = reinterpret_cast<WNDPROC>(value);
      break;
  }
  return old;
}

}  // namespace

extern "C" {

LONG WINAPI GetWindowLongA(HWND window, int index) {
  if (auto fault = EnterCall("GetWindowLongA", {window, index})) return Injected<LONG>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool ok;
  LONG value = static_cast<LONG>(GetLong(*w, index, sizeof(LONG), ok));
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  if (auto fault = EnterCall("SetWindowLongA", {window, index, value})) return Injected<LONG>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool ok;
  LONG old = static_cast<LONG>(SetLong(*w, index, sizeof(LONG), value, ok));
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return old;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  if (auto fault = EnterCall("GetWindowLongPtrA", {window, index})) return Injected<LONG_PTR>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool ok;
  LONG_PTR value = GetLong(*w, index, sizeof(LONG_PTR), ok);
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  if (auto fault = EnterCall("SetWindowLongPtrA", {window, index, value})) return Injected<LONG_PTR>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool ok;
  LONG_PTR old = SetLong(*w, index, sizeof(LONG_PTR), value, ok);
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return old;
}

}  // extern "C"
