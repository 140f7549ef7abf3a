// The user library. Implemented features (this file unless named):
//  [x] RegisterClassA, RegisterClassExA, UnregisterClassA (names case-insensitive, atoms)
//  [x] GetSystemMetrics, AdjustWindowRect(Ex) over one set of frame metrics
//  [x] LoadCursorA, LoadIconA (system resources), SetCursor, GetCursor, ShowCursor
//  [x] MessageBoxA through the host; message_box.cpp: MessageBoxW (texts to the host in CP932),
//      and a modal loop that serves the queue while the box is up, when asked for
//  [x] window.cpp: CreateWindowExA (WM_NCCREATE, WM_CREATE with the creation
//      parameter, WM_SIZE, WM_MOVE, then WM_SHOWWINDOW and activation when
//      WS_VISIBLE), DestroyWindow (deactivation, WM_DESTROY, WM_NCDESTROY),
//      IsWindow, IsWindowVisible, ShowWindow, GetWindowRect, GetClientRect,
//      SetWindowPos, MoveWindow, ClientToScreen, ScreenToClient, GetMenu
//  [x] window_long.cpp: Get/SetWindowLongA and Get/SetWindowLongPtrA: style,
//      extended style, instance, id, user data, window procedure (Ptr only), extra bytes
//  [x] activation.cpp: WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
//      WM_SETFOCUS/WM_KILLFOCUS; GetActiveWindow, GetForegroundWindow, GetFocus,
//      SetFocus; SetCapture, ReleaseCapture, GetCapture
//  [x] message.cpp: PeekMessageA, GetMessageA, PostMessageA, SendMessageA,
//      PostQuitMessage, TranslateMessage (WM_CHAR), DispatchMessageA, CallWindowProcA; mouse
//      messages with 16-bit packed client coordinates; DefWindowProcA for
//      WM_CLOSE, Alt+F4, SC_CLOSE, WM_PAINT, WM_ERASEBKGND, WM_SETCURSOR,
//      WM_NCCREATE, WM_SETTEXT/WM_GETTEXT
//  [x] input.cpp: host events become key and mouse messages; GetCursorPos,
//      GetKeyboardState, GetKeyState, GetAsyncKeyState, MapVirtualKeyA (to scan codes)
//  [x] paint.cpp: InvalidateRect, ValidateRect, UpdateWindow, BeginPaint, EndPaint
//  [ ] child windows, menus, timers, non-client mouse messages, key repeat
#include <algorithm>
#include <cctype>
#include <cstring>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {
namespace {

// The metrics of a classic desktop theme; the frame calculation below uses
// the same values, so window and client rectangles always agree with them.
constexpr int kCaption = 19;
constexpr int kBorder = 1;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kMenu = 19;
constexpr int kEdge = 2;

std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  Desktop& d = TheDesktop();
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, cls] : d.classes)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  auto it = d.classes.find(Lower(name));
  return it == d.classes.end() ? nullptr : it->second;
}

ATOM Register(const WindowClass& wanted, LPCSTR name) {
  // Names only: a class registered by atom has no name to find it by.
  if (IS_INTRESOURCE(name) || !*name || !wanted.proc || wanted.clsExtra < 0 || wanted.wndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Desktop& d = TheDesktop();
  if (FindClass(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>(wanted);
  cls->name = name;
  cls->atom = d.nextAtom++;
  d.classes[Lower(name)] = cls;
  return cls->atom;
}

// System cursors and icons are shared handles made once per resource id.
std::map<std::pair<int, std::uintptr_t>, std::uintptr_t>& SystemResources() {
  static std::map<std::pair<int, std::uintptr_t>, std::uintptr_t> handles;
  return handles;
}

void* LoadSystemResource(int kind, HINSTANCE instance, LPCSTR name, std::uintptr_t first, std::uintptr_t last) {
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  if (instance != nullptr || !IS_INTRESOURCE(name) || id < first || id > last) {
    // Programs of this layer carry no resources of their own.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto& handles = SystemResources();
  auto key = std::make_pair(kind, id);
  auto it = handles.find(key);
  if (it == handles.end()) it = handles.emplace(key, 0x7F000000u + (kind << 16) + id * 4).first;
  return reinterpret_cast<void*>(it->second);
}

// Wraps like the system's 32-bit arithmetic instead of overflowing.
void GrowByFrame(RECT& r, const RECT& frame) {
  r.left = static_cast<LONG>(std::int64_t(r.left) - frame.left);
  r.top = static_cast<LONG>(std::int64_t(r.top) - frame.top);
  r.right = static_cast<LONG>(std::int64_t(r.right) + frame.right);
  r.bottom = static_cast<LONG>(std::int64_t(r.bottom) + frame.bottom);
}

}  // namespace

RECT NonClientFrame(DWORD style, DWORD exStyle, bool menu) {
  int side = 0;
  if (style & WS_THICKFRAME)
    side = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    side = kDialogFrame;
  else if (style & WS_BORDER)
    side = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) side += kEdge;
  RECT frame{side, side, side, side};
  if ((style & WS_CAPTION) == WS_CAPTION) frame.top += kCaption;
  if (menu) frame.top += kMenu;
  return frame;
}

void RecalculateFrame(Window& w) {
  w.frame = NonClientFrame(w.style, w.exStyle, w.menu != nullptr);
  int width = std::max<LONG>(0, (w.rect.right - w.rect.left) - w.frame.left - w.frame.right);
  int height = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - w.frame.top - w.frame.bottom);
  w.client.Resize(width, height);
}

HCURSOR SetCursorInternal(HCURSOR cursor) {
  Desktop& d = TheDesktop();
  HCURSOR old = d.cursor;
  d.cursor = cursor;
  return old;
}

void ResetSystemResources() { SystemResources().clear(); }

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (auto fault = EnterCall("RegisterClassA", {wc, wc ? wc->lpszClassName : nullptr})) return Injected<ATOM>(*fault);
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass cls;
  cls.style = wc->style;
  cls.proc = wc->lpfnWndProc;
  cls.clsExtra = wc->cbClsExtra;
  cls.wndExtra = wc->cbWndExtra;
  cls.instance = wc->hInstance;
  cls.icon = wc->hIcon;
  cls.cursor = wc->hCursor;
  cls.background = wc->hbrBackground;
  return Register(cls, wc->lpszClassName);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (auto fault = EnterCall("RegisterClassExA", {wc, wc ? wc->lpszClassName : nullptr}))
    return Injected<ATOM>(*fault);
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass cls;
  cls.style = wc->style;
  cls.proc = wc->lpfnWndProc;
  cls.clsExtra = wc->cbClsExtra;
  cls.wndExtra = wc->cbWndExtra;
  cls.instance = wc->hInstance;
  cls.icon = wc->hIcon;
  cls.iconSmall = wc->hIconSm;
  cls.cursor = wc->hCursor;
  cls.background = wc->hbrBackground;
  return Register(cls, wc->lpszClassName);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  if (auto fault = EnterCall("UnregisterClassA", {name, instance})) return Injected<BOOL>(*fault);
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto cls = FindClass(name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  TheDesktop().classes.erase(Lower(cls->name.c_str()));
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  if (auto fault = EnterCall("GetSystemMetrics", {index})) return Injected<int>(*fault);
  const DisplayMode& mode = TheDesktop().mode;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return mode.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return mode.height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXFULLSCREEN:
      return mode.width;
    case SM_CYFULLSCREEN:
      return mode.height - kCaption;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kEdge;
    case SM_CYMENU:
      return kMenu;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return kCaption - 1;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    default:
      return 0;
  }
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (auto fault = EnterCall("AdjustWindowRectEx", {rect, style, menu, exStyle})) return Injected<BOOL>(*fault);
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrowByFrame(*rect, NonClientFrame(style, exStyle, menu != FALSE));
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  if (auto fault = EnterCall("AdjustWindowRect", {rect, style, menu})) return Injected<BOOL>(*fault);
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrowByFrame(*rect, NonClientFrame(style, 0, menu != FALSE));
  return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (auto fault = EnterCall("LoadCursorA", {instance, name})) return Injected<HCURSOR>(*fault);
  return static_cast<HCURSOR>(LoadSystemResource(0, instance, name, 32512, 32650));
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (auto fault = EnterCall("LoadIconA", {instance, name})) return Injected<HICON>(*fault);
  return static_cast<HICON>(LoadSystemResource(1, instance, name, 32512, 32517));
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  if (auto fault = EnterCall("SetCursor", {cursor})) return Injected<HCURSOR>(*fault);
  return SetCursorInternal(cursor);
}

HCURSOR WINAPI GetCursor(void) {
  if (auto fault = EnterCall("GetCursor", {})) return Injected<HCURSOR>(*fault);
  return TheDesktop().cursor;
}

int WINAPI ShowCursor(BOOL show) {
  if (auto fault = EnterCall("ShowCursor", {show})) return Injected<int>(*fault);
  int& count = TheDesktop().cursorShowCount;
  return show ? ++count : --count;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (auto fault = EnterCall("MessageBoxA", {owner, text, caption, type})) return Injected<int>(*fault);
  if (owner && !LookupWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

}  // extern "C"
