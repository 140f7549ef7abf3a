// The message queue, sent messages and default processing.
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

bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; }

// (HWND)-1 asks for thread messages only, as on the system.
bool WindowMatches(HWND wanted, HWND actual) {
  if (!wanted) return true;
  if (wanted == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return actual == nullptr;
  return wanted == actual;
}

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
        // The button each message from WM_MOUSEMOVE to WM_MBUTTONDBLCLK changes.
        static const int buttons[] = {0, VK_LBUTTON, VK_LBUTTON, 0, VK_RBUTTON, VK_RBUTTON, 0, VK_MBUTTON, VK_MBUTTON, 0};
        static_assert(sizeof buttons / sizeof buttons[0] == WM_MBUTTONDBLCLK - WM_MOUSEFIRST + 1);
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

bool CheckFilterWindow(HWND filter) {
  if (!filter || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) || LookupWindow(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

DWORD MessageTime() { return static_cast<DWORD>(CurrentHost().NowMicroseconds() / 1000); }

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

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto fault = EnterCall("CallWindowProcA", {window, message, wParam, lParam})) return Injected<LRESULT>(*fault);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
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
      // The host shows the title on the real window.
      CurrentHost().WindowChanged(window);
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

}  // extern "C"
