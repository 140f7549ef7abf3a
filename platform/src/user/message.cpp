// The message queue, sent messages, default processing, painting, and the
// desktop's side of the host contract (host input becomes messages).
#include <algorithm>
#include <cstring>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {
namespace {

bool InRange(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

// (HWND)-1 asks for thread messages only, as on the system.
bool WindowMatches(HWND wanted, HWND actual) {
  if (!wanted) return true;
  if (wanted == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return actual == nullptr;
  return wanted == actual;
}

int MouseKeyFlags() {
  const BYTE* k = TheDesktop().asyncKeys;
  int flags = 0;
  if (k[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// The left or right variant of a modifier, which the key state also tracks.
int SidedKey(UINT vk, UINT scanCode, bool extended) {
  switch (vk) {
    case VK_SHIFT:
      return scanCode == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
  }
  return 0;
}

void SetKey(BYTE* keys, int vk, bool down) {
  if (down)
    keys[vk] = static_cast<BYTE>(0x80 | ((keys[vk] & 0x80) ? (keys[vk] & 1) : ((keys[vk] ^ 1) & 1)));
  else
    keys[vk] = static_cast<BYTE>(keys[vk] & 1);
}

void UpdateKeys(BYTE* keys, UINT vk, LPARAM lParam, bool down) {
  UINT scan = (lParam >> 16) & 0xFF;
  bool extended = (lParam >> 24) & 1;
  SetKey(keys, vk & 0xFF, down);
  if (int sided = SidedKey(vk, scan, extended)) SetKey(keys, sided, down);
}

bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; }

class EventSink final : public HostEvents {
 public:
  void KeyChanged(UINT vk, UINT scanCode, bool extended, bool down) override {
    Desktop& d = TheDesktop();
    vk &= 0xFF;
    bool wasDown = (d.asyncKeys[vk] & 0x80) != 0;
    bool alt = (d.asyncKeys[VK_MENU] & 0x80) != 0 || (vk == VK_MENU && down);
    bool ctrl = (d.asyncKeys[VK_CONTROL] & 0x80) != 0;
    UpdateKeys(d.asyncKeys, vk, static_cast<LPARAM>((scanCode & 0xFF) << 16 | (extended ? 1 << 24 : 0)), down);
    // Keys with Alt held (and F10) are system keys; Alt released after it is too.
    bool system = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !down);
    DWORD lParam = 1 | (scanCode & 0xFF) << 16 | (extended ? 1u << 24 : 0) | (alt && !ctrl && vk != VK_MENU ? 1u << 29 : 0) |
                   (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
    if (vk == VK_MENU && down) lParam |= 1u << 29;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    d.input.push_back({message, vk, static_cast<LPARAM>(lParam), d.cursorPos, MessageTime(), false});
  }

  void MouseMovedTo(int x, int y) override {
    Desktop& d = TheDesktop();
    // The same 16-bit range as window coordinates, so client offsets cannot overflow.
    d.cursorPos = {std::clamp(x, -32768, 32767), std::clamp(y, -32768, 32767)};
    d.input.push_back({WM_MOUSEMOVE, static_cast<WPARAM>(MouseKeyFlags()), 0, d.cursorPos, MessageTime(), true});
  }

  void MouseButtonChanged(int button, bool down) override {
    static const int keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    if (button < 0 || button > 2) return;
    Desktop& d = TheDesktop();
    SetKey(d.asyncKeys, keys[button], down);
    UINT message = down ? downs[button] : ups[button];
    d.input.push_back({message, static_cast<WPARAM>(MouseKeyFlags()), 0, d.cursorPos, MessageTime(), true});
  }

  void AppActivationChanged(bool active) override {
    Desktop& d = TheDesktop();
    d.foreground = active;
    if (!active) {
      DeactivateApplication();
      return;
    }
    HWND target = d.lastActive;
    auto w = LookupWindow(target);
    if (!w || !w->Visible()) {
      target = nullptr;
      for (auto it = d.zOrder.rbegin(); it != d.zOrder.rend() && !target; ++it) {
        auto candidate = LookupWindow(*it);
        if (candidate && candidate->Visible()) target = *it;
      }
    }
    if (target) ActivateWindowInternal(target);
  }

  void CloseRequested(HWND window) override {
    if (LookupWindow(window)) PostInternal(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
};

// Where a hardware message goes when it is taken, and its message form there.
bool RouteInput(const InputMessage& in, MSG& out) {
  Desktop& d = TheDesktop();
  out = MSG{nullptr, in.message, in.wParam, in.lParam, in.time, in.screen};
  if (!in.mouse) {
    out.hwnd = d.focus ? d.focus : d.active;
    return out.hwnd != nullptr;
  }
  HWND target = d.capture;
  if (!target) {
    target = TopLevelWindowAt(in.screen);
    auto w = LookupWindow(target);
    if (!w) return false;
    POINT origin = w->ClientOrigin();
    int cx = in.screen.x - origin.x, cy = in.screen.y - origin.y;
    // Over the frame or caption: non-client messages, which are not modelled.
    if (cx < 0 || cy < 0 || cx >= w->client.width || cy >= w->client.height) return false;
  }
  auto w = LookupWindow(target);
  if (!w) return false;
  POINT origin = w->ClientOrigin();
  out.hwnd = target;
  // 16 bits per coordinate, as the system packs them: -1 becomes 65535.
  out.lParam = MAKELPARAM(in.screen.x - origin.x, in.screen.y - origin.y);
  return true;
}

bool TakeMessage(MSG* msg, HWND filter, UINT low, UINT high, bool remove) {
  Desktop& d = TheDesktop();
  if (CurrentHost().PumpEvents(DesktopEventSink(), 0) == HostWait::WouldBlockForever) {
    // The host gives up on the program (the test host's runaway limit).
    d.quitPending = true;
    d.quitCode = 0;
  }

  for (auto it = d.posted.begin(); it != d.posted.end(); ++it) {
    if (!WindowMatches(filter, it->hwnd) || !InRange(it->message, low, high)) continue;
    *msg = *it;
    if (remove) d.posted.erase(it);
    return true;
  }

  for (auto it = d.input.begin(); it != d.input.end();) {
    MSG routed;
    if (!RouteInput(*it, routed)) {
      it = d.input.erase(it);  // nobody to receive it
      continue;
    }
    if (!WindowMatches(filter, routed.hwnd) || !InRange(routed.message, low, high)) {
      ++it;
      continue;
    }
    if (remove) {
      d.input.erase(it);
      if (IsKeyMessage(routed.message))
        UpdateKeys(d.keys, static_cast<UINT>(routed.wParam), routed.lParam,
                   routed.message == WM_KEYDOWN || routed.message == WM_SYSKEYDOWN);
      if (routed.message >= WM_MOUSEFIRST && routed.message <= WM_MBUTTONDBLCLK) {
        static const int buttons[] = {0, VK_LBUTTON, VK_LBUTTON, 0, VK_RBUTTON, VK_RBUTTON, 0, VK_MBUTTON, VK_MBUTTON};
        if (int vk = buttons[routed.message - WM_MOUSEFIRST]) SetKey(d.keys, vk, IsButtonDown(routed.message));
        if (!d.capture) {
          HWND target = routed.hwnd;
          SendMessageInternal(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                              MAKELPARAM(HTCLIENT, routed.message));
          if (!LookupWindow(target)) return TakeMessage(msg, filter, low, high, remove);
        }
      }
    }
    *msg = routed;
    return true;
  }

  if (d.quitPending && InRange(WM_QUIT, low, high)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(d.quitCode), 0, MessageTime(), d.cursorPos};
    if (remove) d.quitPending = false;
    return true;
  }

  if (InRange(WM_PAINT, low, high)) {
    for (auto it = d.zOrder.rbegin(); it != d.zOrder.rend(); ++it) {
      auto w = LookupWindow(*it);
      if (w && w->Visible() && w->updatePending && WindowMatches(filter, *it)) {
        *msg = MSG{*it, WM_PAINT, 0, 0, MessageTime(), d.cursorPos};
        return true;
      }
    }
  }
  return false;
}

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

bool CheckFilterWindow(HWND filter) {
  if (!filter || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) || LookupWindow(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

DWORD MessageTime() { return static_cast<DWORD>(CurrentHost().NowMicroseconds() / 1000); }

HostEvents& DesktopEventSink() {
  static EventSink sink;
  return sink;
}

void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Desktop& d = TheDesktop();
  d.posted.push_back(MSG{window, message, wParam, lParam, MessageTime(), d.cursorPos});
}

void RemoveMessagesFor(HWND window) {
  Desktop& d = TheDesktop();
  d.posted.erase(std::remove_if(d.posted.begin(), d.posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                 d.posted.end());
}

LRESULT SendMessageInternal(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = LookupWindow(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The shared pointer keeps the window alive while its procedure runs, even
  // if the procedure destroys it.
  WNDPROC proc = w->proc;
  return proc ? proc(handle, message, wParam, lParam) : 0;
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

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT low, UINT high, UINT remove) {
  if (auto fault = EnterCall("PeekMessageA", {msg, window, low, high, remove})) return Injected<BOOL>(*fault);
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (!CheckFilterWindow(window)) return FALSE;
  return TakeMessage(msg, window, low, high, (remove & PM_REMOVE) != 0);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT low, UINT high) {
  if (auto fault = EnterCall("GetMessageA", {msg, window, low, high})) return Injected<BOOL>(*fault);
  if (!msg) {
    SetLastError(ERROR_NOACCESS);
    return -1;
  }
  if (!CheckFilterWindow(window)) return -1;
  for (;;) {
    if (TakeMessage(msg, window, low, high, true)) return msg->message != WM_QUIT;
    if (CurrentHost().PumpEvents(DesktopEventSink(), INFINITE) == HostWait::WouldBlockForever) {
      // Nothing can ever arrive: end the program's loop rather than hang.
      TheDesktop().quitPending = true;
      TheDesktop().quitCode = 0;
    }
  }
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto fault = EnterCall("PostMessageA", {window, message, wParam, lParam})) return Injected<BOOL>(*fault);
  if (window == reinterpret_cast<HWND>(0xFFFF)) {  // HWND_BROADCAST
    for (HWND h : TheDesktop().zOrder) PostInternal(h, message, wParam, lParam);
    return TRUE;
  }
  if (window && !LookupWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostInternal(window, message, wParam, lParam);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto fault = EnterCall("SendMessageA", {window, message, wParam, lParam})) return Injected<LRESULT>(*fault);
  return SendMessageInternal(window, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  EnterCall("PostQuitMessage", {exitCode});
  TheDesktop().quitPending = true;
  TheDesktop().quitCode = exitCode;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (auto fault = EnterCall("TranslateMessage", {msg})) return Injected<BOOL>(*fault);
  if (!msg || !IsKeyMessage(msg->message)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return TRUE;
  const BYTE* keys = TheDesktop().keys;
  bool shift = (keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  UINT vk = static_cast<UINT>(msg->wParam);
  int ch = 0;
  if (vk >= 'A' && vk <= 'Z')
    ch = ctrl ? static_cast<int>(vk - 'A' + 1) : static_cast<int>(shift ? vk : vk - 'A' + 'a');
  else if (vk >= '0' && vk <= '9' && !shift)
    ch = static_cast<int>(vk);
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
    ch = static_cast<int>(vk);
  if (ch) {
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The character comes next, ahead of anything posted before it.
    TheDesktop().posted.push_front(MSG{msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (auto fault = EnterCall("DispatchMessageA", {msg})) return Injected<LRESULT>(*fault);
  if (!msg || !msg->hwnd) return 0;
  if (!LookupWindow(msg->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return SendMessageInternal(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto fault = EnterCall("DefWindowProcA", {window, message, wParam, lParam})) return Injected<LRESULT>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindowInternal(window);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29)) && !(w->cls->style & CS_NOCLOSE))
        PostInternal(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageInternal(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaintInternal(window, &ps);
      EndPaintInternal(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      if (!brush) return 0;
      RECT all{0, 0, w->client.width, w->client.height};
      FillRectInternal(reinterpret_cast<HDC>(wParam), &all, brush);
      return 1;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && w->cls->cursor) {
        SetCursorInternal(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    case WM_SETTEXT:
      w->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      std::size_t n = std::min<std::size_t>(w->title.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), w->title.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->title.size());
    default:
      return 0;
  }
}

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
