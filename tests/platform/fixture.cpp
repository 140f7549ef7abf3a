#include "fixture.h"

#include <algorithm>

std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

void ClearLog() { Log().clear(); }

std::vector<UINT> LoggedMessages() {
  std::vector<UINT> out;
  for (const Received& r : Log()) out.push_back(r.message);
  return out;
}

std::vector<UINT> LoggedMessages(const std::vector<UINT>& wanted) {
  std::vector<UINT> out;
  for (const Received& r : Log())
    if (std::find(wanted.begin(), wanted.end(), r.message) != wanted.end()) out.push_back(r.message);
  return out;
}

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back({window, message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

ATOM RegisterTestClass(UINT style, HBRUSH brush) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = RecordingProc;
  wc.cbWndExtra = 8;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hbrBackground = brush;
  wc.lpszClassName = "TestClass";
  return RegisterClassA(&wc);
}

HWND CreateTestWindow(int width, int height, DWORD style) {
  if (!RegisterTestClass()) return nullptr;
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return CreateWindowExA(0, "TestClass", "Test", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                         nullptr, nullptr);
}
