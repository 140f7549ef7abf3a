// The imm library. Implemented features:
//  [x] ImmAssociateContext: a window's input context, a default one per window to begin with
//  [x] ImmGetContext, ImmReleaseContext
//  [ ] composition: there is no input method behind the contexts
#include <imm.h>

#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"

namespace kelm::platform {

namespace {

// Every window gets its default context on first use.
void* DefaultContext(Window& w) {
  if (!w.defaultInputContext) {
    w.defaultInputContext = reinterpret_cast<void*>(NewHandleValue());
    w.inputContext = w.defaultInputContext;
  }
  return w.defaultInputContext;
}

}  // namespace
}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HIMC WINAPI ImmAssociateContext(HWND window, HIMC context) {
  if (auto fault = EnterCall("ImmAssociateContext", {window, context})) return Injected<HIMC>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  DefaultContext(*w);
  HIMC old = static_cast<HIMC>(w->inputContext);
  w->inputContext = context;
  return old;
}

HIMC WINAPI ImmGetContext(HWND window) {
  if (auto fault = EnterCall("ImmGetContext", {window})) return Injected<HIMC>(*fault);
  auto w = LookupWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  DefaultContext(*w);
  return static_cast<HIMC>(w->inputContext);
}

BOOL WINAPI ImmReleaseContext(HWND window, HIMC context) {
  if (auto fault = EnterCall("ImmReleaseContext", {window, context})) return Injected<BOOL>(*fault);
  return LookupWindow(window) != nullptr && context != nullptr;
}

}  // extern "C"
