// Activation, focus and mouse capture.
#include <algorithm>

#include "desktop/calls_internal.h"
#include "user/user_internal.h"

namespace kelm::platform {
namespace {

void SendToAllTopLevel(UINT message, WPARAM wParam, LPARAM lParam) {
  Desktop& d = TheDesktop();
  std::vector<HWND> targets(d.zOrder.rbegin(), d.zOrder.rend());
  for (HWND h : targets) {
    auto w = LookupWindow(h);
    if (w && IsTopLevel(*w)) SendMessageInternal(h, message, wParam, lParam);
  }
}

void NotifyActivationListeners(bool active) {
  auto listeners = TheDesktop().activationListeners;
  for (auto& [id, listener] : listeners) listener(active);
}

// The topmost visible top-level window other than `except`.
HWND NextToActivate(HWND except) {
  Desktop& d = TheDesktop();
  for (auto it = d.zOrder.rbegin(); it != d.zOrder.rend(); ++it) {
    auto w = LookupWindow(*it);
    if (*it != except && w && w->Visible() && IsTopLevel(*w) && !w->destroying) return *it;
  }
  return nullptr;
}

void SetFocusInternal(HWND window) {
  Desktop& d = TheDesktop();
  if (d.focus == window) return;
  HWND old = d.focus;
  d.focus = window;
  if (old && LookupWindow(old)) SendMessageInternal(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageInternal(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

}  // namespace

void ActivateWindowInternal(HWND handle) {
  Desktop& d = TheDesktop();
  if (d.active == handle) return;
  HWND old = d.active;
  if (old) {
    SendMessageInternal(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(handle));
  }
  d.active = handle;
  d.lastActive = handle;
  BringToTop(handle);
  if (!old) {
    SendToAllTopLevel(WM_ACTIVATEAPP, TRUE, 0);
    NotifyActivationListeners(true);
  }
  if (!LookupWindow(handle)) return;  // destroyed by a handler meanwhile
  SendMessageInternal(handle, WM_NCACTIVATE, TRUE, 0);
  SendMessageInternal(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  if (d.active == handle) SetFocusInternal(handle);
}

void DeactivateApplication() {
  Desktop& d = TheDesktop();
  HWND old = d.active;
  if (!old) return;
  SendMessageInternal(old, WM_NCACTIVATE, FALSE, 0);
  SendMessageInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  d.active = nullptr;
  SendToAllTopLevel(WM_ACTIVATEAPP, FALSE, 0);
  NotifyActivationListeners(false);
  SetFocusInternal(nullptr);
  if (d.capture) ReleaseCaptureInternal();
}

void HandOverActivation(HWND leaving) {
  Desktop& d = TheDesktop();
  if (d.active != leaving) return;
  if (HWND next = NextToActivate(leaving)) {
    ActivateWindowInternal(next);
    return;
  }
  DeactivateApplication();
  if (d.lastActive == leaving) d.lastActive = nullptr;
}

void ReleaseCaptureInternal() {
  Desktop& d = TheDesktop();
  HWND old = d.capture;
  d.capture = nullptr;
  if (old && LookupWindow(old)) SendMessageInternal(old, WM_CAPTURECHANGED, 0, 0);
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HWND WINAPI GetActiveWindow(void) {
  if (auto fault = EnterCall("GetActiveWindow", {})) return Injected<HWND>(*fault);
  return TheDesktop().active;
}

HWND WINAPI GetForegroundWindow(void) {
  if (auto fault = EnterCall("GetForegroundWindow", {})) return Injected<HWND>(*fault);
  return TheDesktop().active;
}

HWND WINAPI GetFocus(void) {
  if (auto fault = EnterCall("GetFocus", {})) return Injected<HWND>(*fault);
  return TheDesktop().focus;
}

HWND WINAPI SetFocus(HWND window) {
  if (auto fault = EnterCall("SetFocus", {window})) return Injected<HWND>(*fault);
  if (window && !LookupWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = TheDesktop().focus;
  SetFocusInternal(window);
  return old;
}

HWND WINAPI SetCapture(HWND window) {
  if (auto fault = EnterCall("SetCapture", {window})) return Injected<HWND>(*fault);
  Desktop& d = TheDesktop();
  if (!LookupWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = d.capture;
  if (old == window) return old;
  d.capture = window;
  if (old && LookupWindow(old)) SendMessageInternal(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  if (auto fault = EnterCall("ReleaseCapture", {})) return Injected<BOOL>(*fault);
  ReleaseCaptureInternal();
  return TRUE;
}

HWND WINAPI GetCapture(void) {
  if (auto fault = EnterCall("GetCapture", {})) return Injected<HWND>(*fault);
  return TheDesktop().capture;
}

}  // extern "C"
