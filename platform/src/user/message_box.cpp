// MessageBoxW: the UTF-16 texts reach the host as code page 932, the one
// kind of text the host's message-box entry takes (MessageBoxA hands it the
// program's bytes as they are). Both show the box through ShowMessageBox,
// whose modal loop serves the queue when the desktop asks for it.
#include <windows.h>

#include "desktop/calls_internal.h"
#include "host/host.h"
#include "kernel/codepage_internal.h"
#include "user/user_internal.h"

using namespace kelm::platform;

namespace {

std::string Narrow(LPCWSTR text, const char* fallback) {
  if (!text) return fallback;
  std::size_t length = 0;
  while (text[length]) ++length;
  return Utf16ToCp932(text, length);
}

}  // namespace

namespace kelm::platform {

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (TheDesktop().boxesServeMessages) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The box ends its loop at the quit message and leaves it for the caller's.
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return CurrentHost().MessageBox(owner, text, caption, type);
}

}  // namespace kelm::platform

extern "C" {

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Traced with the texts as the host gets them.
  const std::string message = Narrow(text, ""), title = Narrow(caption, "Error");
  if (auto fault = EnterCall("MessageBoxW", {owner, message.c_str(), title.c_str(), type})) return Injected<int>(*fault);
  if (owner && !LookupWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return ShowMessageBox(owner, message.c_str(), title.c_str(), type);
}

}  // extern "C"
