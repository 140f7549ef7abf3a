// A fresh desktop for every test, and a window procedure that records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "kelm_testing.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { kelm::testing::ResetDesktop(); }
  void TearDown() override { kelm::testing::ResetDesktop(); }
};

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message that reached RecordingProc since the last Clear.
std::vector<Received>& Log();
void ClearLog();
// The messages of the log, by number, in order.
std::vector<UINT> LoggedMessages();
// The messages of the log limited to `wanted`, in order.
std::vector<UINT> LoggedMessages(const std::vector<UINT>& wanted);
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers "TestClass" with RecordingProc (black brush, arrow, 8 extra bytes).
ATOM RegisterTestClass(UINT style = 0, HBRUSH brush = nullptr);
// A visible pop-up window with a caption whose client area is width × height.
HWND CreateTestWindow(int width = 640, int height = 480, DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
