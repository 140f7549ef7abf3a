// The SDL2 host on a display (run under with_xvfb.sh): a desktop window gets
// an SDL window titled from its text, and SDL's events reach the desktop as
// keys, mouse positions in screen coordinates, buttons, close requests and
// DirectInput joysticks. Skipped where SDL's video cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/desktop_internal.h"
#include "dinput/dinput_internal.h"
#include "host/sdl_host.h"
#include "kelm_testing.h"
#include "media_testing.h"

namespace kp = kelm::platform;
namespace kt = kelm::testing;

namespace {

// What the host reported, one line per call.
class Recorder : public kp::HostEvents {
 public:
  void KeyChanged(UINT vk, UINT scanCode, bool extended, bool down) override {
    log.push_back("key " + std::to_string(vk) + " " + std::to_string(scanCode) + (extended ? " ext" : "") +
                  (down ? " down" : " up"));
  }
  void MouseMovedTo(int x, int y) override { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void MouseButtonChanged(int button, bool down) override {
    log.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
  }
  void AppActivationChanged(bool active) override { log.push_back(active ? "active" : "inactive"); }
  void CloseRequested(HWND window) override { log.push_back(window == expectedWindow ? "close" : "close other"); }

  bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  HWND expectedWindow = nullptr;
  std::vector<std::string> log;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "; ";
  return all;
}

class SdlHostOnDisplay : public testing::Test {
 protected:
  void SetUp() override {
    kt::ResetDesktop();
    auto host = kp::CreateSdlHost();
    if (!host) GTEST_SKIP() << "no display: SDL's video does not start here (run under with_xvfb.sh)";
    host_ = host.get();
    kp::InstallHost(std::move(host));
  }
  void TearDown() override {
    kt::DetachJoysticks();
    kt::ResetDesktop();  // the test host again; the SDL host closes its windows
  }

  // A visible pop-up window with a caption, and the SDL window showing it.
  HWND MakeWindow(const char* title) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "SdlHostProbe";
    RegisterClassA(&cls);
    HWND window = CreateWindowExA(0, "SdlHostProbe", title, WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 50, 206, 175,
                                  nullptr, nullptr, nullptr, nullptr);
    Recorder ignored;
    host_->PumpEvents(ignored, 0);  // maps it
    return window;
  }

  // Pumps until `done` holds or a second has passed.
  template <class Done>
  void PumpUntil(Recorder& recorder, Done done) {
    for (int i = 0; i < 100 && !done(); ++i) host_->PumpEvents(recorder, 10);
  }

  kp::Host* host_ = nullptr;
};

SDL_Window* SdlWindowTitled(const std::string& title) {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && title == SDL_GetWindowTitle(w)) return w;
  return nullptr;
}

TEST_F(SdlHostOnDisplay, AWindowIsMirroredAtItsClientSizeWithItsTitleInUtf8) {
  HWND window = MakeWindow("プローブ");
  SDL_Window* shown = SdlWindowTitled(reinterpret_cast<const char*>(u8"プローブ"));
  ASSERT_NE(shown, nullptr) << "no SDL window with the title converted from CP932";
  auto w = kp::LookupWindow(window);
  int width = 0, height = 0;
  SDL_GetWindowSize(shown, &width, &height);
  EXPECT_EQ(width, w->ClientWidth());
  EXPECT_EQ(height, w->ClientHeight());
  SetWindowPos(window, nullptr, 0, 0, 326, 265, SWP_NOMOVE | SWP_NOZORDER);
  SDL_GetWindowSize(shown, &width, &height);
  EXPECT_EQ(width, kp::LookupWindow(window)->ClientWidth()) << "SetWindowPos resizes the SDL window";
  DestroyWindow(window);
  EXPECT_EQ(SdlWindowTitled(reinterpret_cast<const char*>(u8"プローブ")), nullptr) << "destroyed with its window";
}

TEST_F(SdlHostOnDisplay, SdlEventsReachTheDesktopInItsTerms) {
  HWND window = MakeWindow("events");
  SDL_Window* shown = SdlWindowTitled("events");
  ASSERT_NE(shown, nullptr);
  const Uint32 id = SDL_GetWindowID(shown);
  const POINT origin = kp::LookupWindow(window)->ClientOrigin();

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.scancode = SDL_SCANCODE_F4;
  SDL_PushEvent(&e);
  e.key.keysym.scancode = SDL_SCANCODE_RALT;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 10;
  e.motion.y = 20;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = -3;  // captured, left of the window
  e.button.y = 5;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);

  Recorder recorder;
  recorder.expectedWindow = window;
  PumpUntil(recorder, [&] { return recorder.Has("close") || recorder.Has("close other"); });
  const std::vector<std::string> expected = {
      "key " + std::to_string(VK_F4) + " 62 down",
      "key " + std::to_string(VK_MENU) + " 56 ext down",
      "move " + std::to_string(origin.x + 10) + "," + std::to_string(origin.y + 20),
      "move " + std::to_string(origin.x - 3) + "," + std::to_string(origin.y + 5),
      "button 1 down",
      "close",
  };
  auto at = recorder.log.begin();
  for (const std::string& line : expected) {
    at = std::find(at, recorder.log.end(), line);
    ASSERT_NE(at, recorder.log.end()) << "expected, in order: " << Joined(expected) << "\ngot: " << Joined(recorder.log);
  }
}

TEST_F(SdlHostOnDisplay, AJoystickBecomesADirectInputJoystick) {
  const std::size_t before = kp::AttachedJoysticks().size();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  Recorder recorder;
  PumpUntil(recorder, [&] { return kp::AttachedJoysticks().size() > before; });
  ASSERT_EQ(kp::AttachedJoysticks().size(), before + 1) << "the joystick was not attached";

  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
  SDL_JoystickSetVirtualButton(joystick, 2, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHT);
  const kp::JoystickRaw& raw = kp::AttachedJoysticks()[before];
  PumpUntil(recorder, [&] { return raw.axes[0] == 0 && raw.buttons[2] && raw.pov[0] == 9000; });
  EXPECT_EQ(raw.axes[0], 0) << "full left is 0 of 0..65535";
  EXPECT_EQ(raw.buttons[2], 0x80);
  EXPECT_EQ(raw.pov[0], 9000u) << "right is 90 degrees";
  SDL_JoystickClose(joystick);

  SDL_JoystickDetachVirtual(index);
  PumpUntil(recorder, [&] { return raw.buttons[2] == 0; });
  EXPECT_EQ(raw.buttons[2], 0) << "a joystick that is gone is at rest";
  EXPECT_EQ(raw.axes[0], 32767);
}

}  // namespace
