// The web host. Implemented features:
//  [x] the program on a worker of its own (the toolchain's PROXY_TO_PTHREAD):
//      its message loop, Sleep and waits block there, the page stays free
//  [x] the visible top-level window's client area, or in exclusive full
//      screen the DirectDraw front buffer, converted to RGBA in one pass and
//      handed to the page, which puts the latest one into its canvas
//  [x] full screen through the page (the Fullscreen API); the browser giving
//      it back (Esc) reaches the program as the F4 that asks for it
//  [x] keys by physical position to virtual-key codes and scan codes; the
//      mouse in frame coordinates (the page scales from the canvas's size);
//      the page's focus to activation; gamepads to DirectInput's joysticks
//  [x] message boxes as a dialog of the page, the program waiting for it
//  [x] the window's title as the page's
//  [x] a real clock; waits on it for the layer's worker threads
//  [x] sound and music through web_audio.h
//  [ ] the cursor's shapes; the mouse capture (the page has no capture of its own)
#include "host/web_host.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/desktop_internal.h"
#include "dinput/dinput_internal.h"
#include "host/real_clock.h"
#include "host/web_audio.h"

namespace kelm::platform {
namespace {

// Gamepads the page reports, by the Gamepad API's index.
constexpr int kPads = 4;

// What Sleep(0) rests for.
constexpr int kYieldMicroseconds = 200;

// What the page reported, waiting for the program to take it. Kept apart
// from the host, which the program makes at its first call that needs one:
// the page may report a gamepad before that.
struct PageInput {
  enum class Kind { Key, MouseMove, MouseButton, Activation, FullScreenLeft, Close };
  Kind kind;
  int a = 0, b = 0, c = 0, d = 0;
};

struct Inbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<PageInput> inputs;
  bool padsChanged = false;
  bool padConnected[kPads] = {};
  JoystickRaw pads[kPads];
  int answer = 0;  // the message box's button, 0 while it is open
};

Inbox& TheInbox() {
  static Inbox inbox;
  return inbox;
}

// The latest converted picture, which the page copies into its canvas.
struct Picture {
  std::mutex lock;
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  std::atomic<bool> posted{false};  // a present is on its way to the page
  // Set by the page before main() starts: every picture's hash is sent to
  // it, so a test sees each present even when the page draws only the latest.
  std::atomic<bool> hashed{false};
};

// FNV-1a over the red, green and blue bytes, as the native tests hash a window's pixels.
std::uint32_t HashRgb(const std::vector<std::uint8_t>& rgba) {
  std::uint32_t hash = 0x811c9dc5u;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (int channel = 0; channel < 3; ++channel) hash = (hash ^ rgba[i + channel]) * 16777619u;
  return hash;
}

Picture& ThePicture() {
  static Picture picture;
  return picture;
}

void Post(PageInput input) {
  Inbox& inbox = TheInbox();
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    inbox.inputs.push_back(input);
  }
  inbox.arrived.notify_all();
}

class WebHost final : public Host {
 public:
  WebHost();

  const char* Name() const override { return "web"; }
  std::uint64_t NowMicroseconds() override;
  void Sleep(std::uint32_t ms) override;
  bool WaitUntil(std::uint64_t deadline) override;
  void WakeWaiters() override;
  HostWait PumpEvents(HostEvents& events, DWORD timeoutMs) override;
  void WindowChanged(HWND window) override;
  void PresentWindow(HWND window, const HostFrame& client, const RECT& screenRect) override;
  bool SetFullScreenMode(int width, int height, int bitsPerPixel) override;
  void PresentFullScreen(const HostFrame& front) override;
  int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
  bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user) override {
    return web::OpenAudio(format, mixer, user);
  }
  void CloseAudio() override { web::CloseAudio(); }
  int MidiOutputCount() override { return web::MidiOutputCount(); }
  bool OpenMidiOutput(int device) override { return web::OpenMidiOutput(device); }
  void SendMidiShort(DWORD message) override { web::SendMidiShort(message); }
  void SendMidiLong(const BYTE* data, std::size_t size) override { web::SendMidiLong(data, size); }
  void CloseMidiOutput() override { web::CloseMidiOutput(); }

 private:
  void Show(const HostFrame& frame);
  void SyncCursor();
  bool Deliver(std::deque<PageInput>& inputs, HostEvents& events);
  void TakePads();

  RealClock clock_;

  HWND shown_ = nullptr;      // the window whose client area the page shows
  std::string title_;         // its title as the page last got it
  bool fullScreen_ = false;   // the page shows DirectDraw's front buffer
  bool toggleSent_ = false;   // an F4 for the browser's leaving it is on its way
  bool cursorShown_ = true;
  std::vector<std::uint8_t> scratch_;
};

WebHost::WebHost() {
  // The desktop of a page is its picture: a window the program centres on
  // it sits at its corner, and full screen is the page's own.
  DisplayMode mode;
  mode.width = 640;
  mode.height = 480;
  TheDesktop().mode = mode;
  TheDesktop().desktop = mode;
  TakePads();
}

std::uint64_t WebHost::NowMicroseconds() { return clock_.NowMicroseconds(); }

void WebHost::Sleep(std::uint32_t ms) {
  // A worker has no time slice to give up: a yield returns at once, and a
  // loop that yields until its moment comes (the director's last
  // millisecond before a frame) spins a core. A short rest instead, well
  // under the millisecond that the clock's readings count in.
  if (ms == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(kYieldMicroseconds));
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WebHost::WaitUntil(std::uint64_t deadline) { return clock_.WaitUntil(deadline); }

void WebHost::WakeWaiters() { clock_.WakeWaiters(); }

void WebHost::WindowChanged(HWND window) {
  auto w = LookupWindow(window);
  const bool showable = w && w->Visible() && !w->parent && w->ClientWidth() > 0 && w->ClientHeight() > 0;
  if (!showable) {
    if (window == shown_ && !fullScreen_) shown_ = nullptr;
    return;
  }
  if (!shown_) shown_ = window;
  if (window != shown_ || w->title == title_) return;
  title_ = w->title;
  // Code page 932 as the page decodes it (its Shift_JIS is CP932).
  MAIN_THREAD_EM_ASM({ Module.kelmHost && Module.kelmHost.title(HEAPU8.slice($0, $0 + $1)); }, title_.data(),
                     title_.size());
}

void WebHost::Show(const HostFrame& frame) {
  scratch_.resize(std::size_t(frame.width) * frame.height * 4);
  if (!ConvertFrameToRgba(frame, scratch_.data())) return;
  Picture& picture = ThePicture();
  if (picture.hashed)
    MAIN_THREAD_ASYNC_EM_ASM({ Module.kelmHost && Module.kelmHost.hashed($0 >>> 0); }, HashRgb(scratch_));
  {
    std::lock_guard<std::mutex> guard(picture.lock);
    picture.rgba.swap(scratch_);
    picture.width = frame.width;
    picture.height = frame.height;
  }
  // One present on its way is enough: the page takes the latest picture.
  if (!picture.posted.exchange(true)) MAIN_THREAD_ASYNC_EM_ASM({ Module.kelmHost && Module.kelmHost.present(); });
}

void WebHost::PresentWindow(HWND window, const HostFrame& client, const RECT&) {
  if (fullScreen_) return;
  if (!shown_) WindowChanged(window);
  if (window != shown_) return;
  Show(client);
}

bool WebHost::SetFullScreenMode(int width, int height, int bitsPerPixel) {
  const bool enter = width > 0 && height > 0 && bitsPerPixel > 0;
  toggleSent_ = false;
  if (enter == fullScreen_) return true;
  fullScreen_ = enter;
  if (enter && !shown_) shown_ = ActiveWindowInternal();
  // The page asks the browser; a browser that refuses leaves the picture in
  // the page, which is still the program's full screen.
  MAIN_THREAD_ASYNC_EM_ASM({ Module.kelmHost && Module.kelmHost.fullScreen($0); }, enter);
  return true;
}

void WebHost::PresentFullScreen(const HostFrame& front) {
  if (fullScreen_) Show(front);
}

int WebHost::MessageBox(HWND, const char* text, const char* caption, UINT type) {
  struct Buttons {
    int count;
    int ids[3];
  };
  static const Buttons kinds[] = {
      {1, {IDOK}},
      {2, {IDOK, IDCANCEL}},
      {3, {IDABORT, IDRETRY, IDIGNORE}},
      {3, {IDYES, IDNO, IDCANCEL}},
      {2, {IDYES, IDNO}},
      {2, {IDRETRY, IDCANCEL}},
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof kinds / sizeof kinds[0]) kind = 0;
  const Buttons& buttons = kinds[kind];
  const std::string message = text ? text : "", title = caption ? caption : "";
  Inbox& inbox = TheInbox();
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    inbox.answer = 0;
  }
  // The texts are copied out before the call returns; the page decodes them.
  MAIN_THREAD_EM_ASM(
      {
        if (!Module.kelmHost) return;
        Module.kelmHost.messageBox(HEAPU8.slice($0, $0 + $1), HEAPU8.slice($2, $2 + $3),
                                   Array.from(HEAP32.subarray($4 >> 2, ($4 >> 2) + $5)), $6);
      },
      message.data(), message.size(), title.data(), title.size(), buttons.ids, buttons.count, type);
  std::unique_lock<std::mutex> guard(inbox.lock);
  inbox.arrived.wait(guard, [&] { return inbox.answer != 0; });
  return inbox.answer;
}

void WebHost::SyncCursor() {
  const bool shown = TheDesktop().cursorShowCount >= 0;
  if (shown == cursorShown_) return;
  cursorShown_ = shown;
  MAIN_THREAD_ASYNC_EM_ASM({ Module.kelmHost && Module.kelmHost.cursor($0); }, shown);
}

void WebHost::TakePads() {
  Inbox& inbox = TheInbox();
  std::lock_guard<std::mutex> guard(inbox.lock);
  if (!inbox.padsChanged) return;
  inbox.padsChanged = false;
  // DirectInput keeps its device numbers: a pad that went stays, at rest.
  std::vector<JoystickRaw>& attached = AttachedJoysticks();
  for (int i = 0; i < kPads; ++i) {
    if (inbox.padConnected[i] && attached.size() <= std::size_t(i)) attached.resize(i + 1);
    if (attached.size() > std::size_t(i)) attached[i] = inbox.padConnected[i] ? inbox.pads[i] : JoystickRaw{};
  }
}

bool WebHost::Deliver(std::deque<PageInput>& inputs, HostEvents& events) {
  bool delivered = false;
  for (const PageInput& input : inputs) {
    switch (input.kind) {
      case PageInput::Kind::Key:
        events.KeyChanged(input.a, input.b, input.c != 0, input.d != 0);
        break;
      case PageInput::Kind::MouseMove: {
        // Frame coordinates: the screen itself in full screen, else the shown client area.
        int x = input.a, y = input.b;
        auto w = fullScreen_ ? nullptr : LookupWindow(shown_);
        if (w) {
          const POINT origin = w->ClientOrigin();
          x += origin.x;
          y += origin.y;
        }
        events.MouseMovedTo(x, y);
        break;
      }
      case PageInput::Kind::MouseButton:
        events.MouseButtonChanged(input.a, input.b != 0);
        break;
      case PageInput::Kind::Activation:
        events.AppActivationChanged(input.a != 0);
        break;
      case PageInput::Kind::FullScreenLeft:
        // The browser gave the window back (Esc): the program hears the key
        // that toggles its full screen, as if the user had pressed it.
        // Once: the page may report it twice before the program has answered.
        if (!fullScreen_ || toggleSent_) continue;
        toggleSent_ = true;
        events.KeyChanged(VK_F4, 0x3E, false, true);
        events.KeyChanged(VK_F4, 0x3E, false, false);
        break;
      case PageInput::Kind::Close:
        if (!shown_) continue;
        events.CloseRequested(shown_);
        break;
    }
    delivered = true;
  }
  inputs.clear();
  return delivered;
}

HostWait WebHost::PumpEvents(HostEvents& events, DWORD timeoutMs) {
  SyncCursor();
  Inbox& inbox = TheInbox();
  std::deque<PageInput> inputs;
  {
    std::unique_lock<std::mutex> guard(inbox.lock);
    auto ready = [&] { return !inbox.inputs.empty() || inbox.padsChanged; };
    if (timeoutMs == INFINITE)
      inbox.arrived.wait(guard, ready);
    else if (timeoutMs > 0)
      inbox.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
    inputs.swap(inbox.inputs);
  }
  TakePads();
  // The desktop's handlers run without the inbox held: they may present.
  return Deliver(inputs, events) ? HostWait::Delivered : HostWait::TimedOut;
}

}  // namespace

std::unique_ptr<Host> CreateWebHost() { return std::make_unique<WebHost>(); }

}  // namespace kelm::platform

// ---- The page's half calls these on its main thread -----------------------

using kelm::platform::PageInput;

extern "C" {

// A key went down or up; `code` is KeyboardEvent.code. Returns whether the
// program has a code for it.
EMSCRIPTEN_KEEPALIVE int kelm_web_key(const char* code, int down) {
  const kelm::platform::WebKey key = kelm::platform::TranslateKeyCode(code ? code : "");
  if (!key.vk) return 0;
  kelm::platform::Post({PageInput::Kind::Key, int(key.vk), int(key.scanCode), key.extended, down});
  return 1;
}

// The mouse is at a pixel of the picture the page shows.
EMSCRIPTEN_KEEPALIVE void kelm_web_mouse_move(int x, int y) {
  kelm::platform::Post({PageInput::Kind::MouseMove, x, y});
}

// A mouse button (0 left, 1 right, 2 middle) went down or up.
EMSCRIPTEN_KEEPALIVE void kelm_web_mouse_button(int button, int down) {
  if (button >= 0 && button <= 2) kelm::platform::Post({PageInput::Kind::MouseButton, button, down});
}

// The page got or lost the focus.
EMSCRIPTEN_KEEPALIVE void kelm_web_activation(int active) {
  kelm::platform::Post({PageInput::Kind::Activation, active});
}

// The browser left its full screen by itself.
EMSCRIPTEN_KEEPALIVE void kelm_web_full_screen_left() { kelm::platform::Post({PageInput::Kind::FullScreenLeft}); }

// The page is being closed.
EMSCRIPTEN_KEEPALIVE void kelm_web_close() { kelm::platform::Post({PageInput::Kind::Close}); }

// A gamepad's state: axes from -1 to 1 (6 at most, then 2 sliders), buttons
// pressed or not (32 at most), the four directions of its pad as a bit set
// (1 up, 2 right, 4 down, 8 left); connected 0 when it went.
EMSCRIPTEN_KEEPALIVE void kelm_web_gamepad(int index, int connected, const double* axes, int axisCount,
                                           const int* buttons, int buttonCount, int directions) {
  using kelm::platform::kPads;
  if (index < 0 || index >= kPads) return;
  kelm::platform::JoystickRaw raw;
  for (int i = 0; i < axisCount && i < 8; ++i) {
    double v = axes[i] < -1 ? -1 : axes[i] > 1 ? 1 : axes[i];
    const LONG value = static_cast<LONG>((v + 1) * 32767.5);
    if (i < 6)
      raw.axes[i] = value;
    else
      raw.sliders[i - 6] = value;
  }
  for (int i = 0; i < buttonCount && i < 32; ++i) raw.buttons[i] = buttons[i] ? 0x80 : 0;
  static const DWORD kPov[16] = {0xFFFFFFFF, 0,     9000,  4500,  18000, 0xFFFFFFFF, 13500, 9000,
                                 27000,      31500, 0xFFFFFFFF, 0,     22500, 27000,      18000, 0xFFFFFFFF};
  raw.pov[0] = kPov[directions & 15];
  kelm::platform::Inbox& inbox = kelm::platform::TheInbox();
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    inbox.pads[index] = raw;
    inbox.padConnected[index] = connected != 0;
    inbox.padsChanged = true;
  }
  inbox.arrived.notify_all();
}

// The message box's button (IDOK, IDCANCEL, ...).
EMSCRIPTEN_KEEPALIVE void kelm_web_answer(int id) {
  kelm::platform::Inbox& inbox = kelm::platform::TheInbox();
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    inbox.answer = id;
  }
  inbox.arrived.notify_all();
}

// The latest picture, held for the page until kelm_web_picture_end: its
// RGBA bytes and size; null when there is none.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kelm_web_picture_begin(int* width, int* height) {
  kelm::platform::Picture& picture = kelm::platform::ThePicture();
  picture.lock.lock();
  picture.posted = false;
  *width = picture.width;
  *height = picture.height;
  return picture.rgba.empty() ? nullptr : picture.rgba.data();
}

EMSCRIPTEN_KEEPALIVE void kelm_web_picture_end() { kelm::platform::ThePicture().lock.unlock(); }

// From the page, before main(): send each picture's hash as it is presented.
EMSCRIPTEN_KEEPALIVE void kelm_web_hash_pictures() { kelm::platform::ThePicture().hashed = true; }

}  // extern "C"
