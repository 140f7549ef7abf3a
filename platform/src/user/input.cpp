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

// Set-1 scan codes, 0x80 for the extended keys; the generic modifiers
// have none, since the keyboard reports only their left and right keys.
BYTE DirectInputKeyCode(int vk) {
  if (vk >= 'A' && vk <= 'Z') {
    static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[vk - 'A'];
  }
  if (vk >= '1' && vk <= '9') return static_cast<BYTE>(0x02 + vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<BYTE>(0x3B + vk - VK_F1);
  switch (vk) {
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_SPACE: return 0x39;
    case VK_LSHIFT: return 0x2A;
    case VK_RSHIFT: return 0x36;
    case VK_LCONTROL: return 0x1D;
    case VK_RCONTROL: return 0x9D;
    case VK_LMENU: return 0x38;
    case VK_RMENU: return 0xB8;
    case VK_UP: return 0xC8;
    case VK_LEFT: return 0xCB;
    case VK_RIGHT: return 0xCD;
    case VK_DOWN: return 0xD0;
    case VK_INSERT: return 0xD2;
    case VK_DELETE: return 0xD3;
    case VK_HOME: return 0xC7;
    case VK_END: return 0xCF;
    case VK_PRIOR: return 0xC9;
    case VK_NEXT: return 0xD1;
    case VK_NUMPAD0: return 0x52;
    case VK_NUMPAD1: return 0x4F;
    case VK_NUMPAD2: return 0x50;
    case VK_NUMPAD3: return 0x51;
    case VK_NUMPAD4: return 0x4B;
    case VK_NUMPAD5: return 0x4C;
    case VK_NUMPAD6: return 0x4D;
    case VK_NUMPAD7: return 0x47;
    case VK_NUMPAD8: return 0x48;
    case VK_NUMPAD9: return 0x49;
    case VK_MULTIPLY: return 0x37;
    case VK_ADD: return 0x4E;
    case VK_SUBTRACT: return 0x4A;
    case VK_DECIMAL: return 0x53;
    case VK_DIVIDE: return 0xB5;
    default: return 0;
  }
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

// The keyboard's layout is the one the DirectInput keyboard reports by:
// scan codes for virtual keys, extended ones with the 0xE0 prefix where the
// map type asks for it; a generic modifier maps to its left key, as the
// system maps it.
UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType) {
  if (auto fault = EnterCall("MapVirtualKeyA", {static_cast<int>(code), static_cast<int>(mapType)}))
    return Injected<UINT>(*fault);
  if (mapType != MAPVK_VK_TO_VSC && mapType != MAPVK_VK_TO_VSC_EX) return 0;
  const int generic[][2] = {{VK_SHIFT, VK_LSHIFT}, {VK_CONTROL, VK_LCONTROL}, {VK_MENU, VK_LMENU}};
  for (const auto& modifier : generic)
    if (static_cast<int>(code) == modifier[0]) code = static_cast<UINT>(modifier[1]);
  const BYTE key = code < 256 ? DirectInputKeyCode(static_cast<int>(code)) : 0;
  const UINT scan = key & 0x7F;
  return (key & 0x80) && mapType == MAPVK_VK_TO_VSC_EX ? 0xE000 | scan : scan;
}

SHORT WINAPI GetAsyncKeyState(int vk) {
  if (auto fault = EnterCall("GetAsyncKeyState", {vk})) return Injected<SHORT>(*fault);
  if (vk < 0 || vk > 255) return 0;
  return static_cast<SHORT>((TheDesktop().asyncKeys[vk] & 0x80) ? 0x8000 : 0);
}

}  // extern "C"
