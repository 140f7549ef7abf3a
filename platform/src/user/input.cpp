// Input: what the host reports becomes key and mouse messages, and the key
// state that the program reads back.
#include <algorithm>
#include <cstring>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {
namespace {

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
    bool altContext = alt && !ctrl && !(vk == VK_MENU && !down);
    DWORD lParam = 1 | (scanCode & 0xFF) << 16;
    if (extended) lParam |= 1u << 24;
    if (altContext) lParam |= 1u << 29;
    if (wasDown) lParam |= 1u << 30;  // the previous state
    if (!down) lParam |= 1u << 31;    // the transition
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

}  // namespace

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

HostEvents& DesktopEventSink() {
  static EventSink sink;
  return sink;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (auto fault = EnterCall("GetCursorPos", {point})) return Injected<BOOL>(*fault);
  if (!point) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *point = TheDesktop().cursorPos;
  return TRUE;
}

BOOL WINAPI GetKeyboardState(PBYTE keys) {
  if (auto fault = EnterCall("GetKeyboardState", {keys})) return Injected<BOOL>(*fault);
  if (!keys) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::memcpy(keys, TheDesktop().keys, 256);
  return TRUE;
}

SHORT WINAPI GetKeyState(int vk) {
  if (auto fault = EnterCall("GetKeyState", {vk})) return Injected<SHORT>(*fault);
  if (vk < 0 || vk > 255) return 0;
  BYTE state = TheDesktop().keys[vk];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

SHORT WINAPI GetAsyncKeyState(int vk) {
  if (auto fault = EnterCall("GetAsyncKeyState", {vk})) return Injected<SHORT>(*fault);
  if (vk < 0 || vk > 255) return 0;
  return static_cast<SHORT>((TheDesktop().asyncKeys[vk] & 0x80) ? 0x8000 : 0);
}

}  // extern "C"
