// The SDL2 host. Implemented features:
//  [x] chosen when SDL's video starts; the desktop takes the display's size
//  [x] an SDL window per visible top-level window with a client area: the
//      client area pixel for pixel, at the client's place, titled from the
//      window's text (CP932 shown as UTF-8); each present shown at once
//  [x] exclusive full screen on the display's own mode: the DirectDraw front
//      buffer scaled to fit with its aspect kept, black bars around it
//  [x] keys by physical position to virtual-key codes and scan codes; mouse
//      motion and buttons in screen coordinates (through the fit in full
//      screen); SDL's capture while the desktop captures; focus to
//      activation; the close button to a close request
//  [x] joysticks to DirectInput's joysticks (axes, sliders, hats, buttons)
//  [x] the arrow cursor, hidden while the show count is negative
//  [x] message boxes as SDL message boxes
//  [x] a real clock; waits on it for the layer's worker threads
//  [x] audio and MIDI (sdl_host_audio.cpp)
//  [x] KELM_DIAG: every present's time on stderr, for measuring the frame rate
//  [ ] other cursor shapes, keyboard layouts other than by position
#include "host/sdl_host.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "desktop/desktop_internal.h"
#include "dinput/dinput_internal.h"
#include "host/sdl_host_audio.h"

namespace kelm::platform {
namespace {

// One SDL window showing one of the desktop's windows.
struct Mirror {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  SDL_Rect shown{};  // where the texture went at the last present
  std::string title;
};

class SdlHost final : public Host {
 public:
  SdlHost();
  ~SdlHost() override;

  const char* Name() const override { return "sdl2"; }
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
    return audio_->OpenMixer(format, mixer, user);
  }
  void CloseAudio() override { audio_->CloseMixer(); }
  int MidiOutputCount() override { return audio_->MidiOutputCount(); }
  bool OpenMidiOutput(int device) override { return device == 0 && audio_->OpenMidi(); }
  void SendMidiShort(DWORD message) override { audio_->SendShort(message); }
  void SendMidiLong(const BYTE* data, std::size_t size) override { audio_->SendLong(data, size); }
  void CloseMidiOutput() override { audio_->CloseMidi(); }

 private:
  Mirror* MirrorOf(HWND window);
  HWND WindowOf(Uint32 sdlWindowId) const;
  bool CreateMirror(HWND window, const Window& w);
  void DestroyMirror(HWND window);
  // Shows `frame` in the mirror: the whole window in window mode, fitted in full screen.
  void Show(Mirror& mirror, const HostFrame& frame, bool fit);
  void Repaint(Mirror& mirror);
  void ShowIfHidden(Mirror& mirror);
  bool Handle(const SDL_Event& event, HostEvents& events);
  bool HandleJoystick(const SDL_Event& event);
  bool SyncActivation(HostEvents& events);
  void SyncCursorAndCapture();
  void LogPresent();

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex waitLock_;
  std::condition_variable woken_;
  std::uint64_t wakeGeneration_ = 0;

  std::map<HWND, Mirror> mirrors_;
  HWND fullScreenWindow_ = nullptr;  // showing DirectDraw's front buffer
  int frontWidth_ = 0;
  int frontHeight_ = 0;
  std::vector<std::uint32_t> pixels_;
  SDL_Cursor* arrow_ = nullptr;
  bool active_ = true;  // what the desktop was last told
  bool focusMoved_ = false;
  bool cursorShown_ = true;
  bool captured_ = false;
  std::map<SDL_JoystickID, std::pair<SDL_Joystick*, std::size_t>> joysticks_;  // to AttachedJoysticks()
  bool diagnostics_ = std::getenv("KELM_DIAG") != nullptr;
  std::unique_ptr<SdlAudio> audio_ = std::make_unique<SdlAudio>();
};

SdlHost::SdlHost() {
  DisplayMode mode;
  SDL_DisplayMode display;
  if (SDL_GetDesktopDisplayMode(0, &display) == 0 && display.w > 0 && display.h > 0) {
    mode.width = display.w;
    mode.height = display.h;
  }
  // The virtual screen is the real one, so full-screen placement and the
  // system metrics match what the user sees.
  TheDesktop().mode = mode;
  TheDesktop().desktop = mode;
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow_) SDL_SetCursor(arrow_);
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) std::fprintf(stderr, "SDL host: no joysticks (%s)\n", SDL_GetError());
}

SdlHost::~SdlHost() {
  while (!mirrors_.empty()) DestroyMirror(mirrors_.begin()->first);
  for (auto& entry : joysticks_) SDL_JoystickClose(entry.second.first);
  if (arrow_) SDL_FreeCursor(arrow_);
  audio_.reset();  // its device closes before SDL does
  SDL_Quit();
}

std::uint64_t SdlHost::NowMicroseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
}

void SdlHost::Sleep(std::uint32_t ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SdlHost::WaitUntil(std::uint64_t deadline) {
  std::unique_lock<std::mutex> guard(waitLock_);
  const std::uint64_t generation = wakeGeneration_;
  woken_.wait_until(guard, start_ + std::chrono::microseconds(deadline),
                    [&] { return wakeGeneration_ != generation; });
  return wakeGeneration_ == generation;
}

void SdlHost::WakeWaiters() {
  {
    std::lock_guard<std::mutex> guard(waitLock_);
    ++wakeGeneration_;
  }
  woken_.notify_all();
}

Mirror* SdlHost::MirrorOf(HWND window) {
  auto it = mirrors_.find(window);
  return it == mirrors_.end() ? nullptr : &it->second;
}

HWND SdlHost::WindowOf(Uint32 sdlWindowId) const {
  for (const auto& entry : mirrors_)
    if (SDL_GetWindowID(entry.second.window) == sdlWindowId) return entry.first;
  return nullptr;
}

bool SdlHost::CreateMirror(HWND window, const Window& w) {
  const POINT origin = w.ClientOrigin();
  Mirror mirror;
  mirror.title = w.title;
  mirror.window = SDL_CreateWindow(Cp932ToUtf8(w.title).c_str(), origin.x, origin.y, w.ClientWidth(),
                                   w.ClientHeight(), SDL_WINDOW_HIDDEN);
  if (!mirror.window) {
    std::fprintf(stderr, "SDL host: no window (%s)\n", SDL_GetError());
    return false;
  }
  mirror.renderer = SDL_CreateRenderer(mirror.window, -1, 0);
  if (!mirror.renderer) {
    std::fprintf(stderr, "SDL host: no renderer (%s)\n", SDL_GetError());
    SDL_DestroyWindow(mirror.window);
    return false;
  }
  SDL_SetRenderDrawColor(mirror.renderer, 0, 0, 0, 255);
  mirrors_[window] = mirror;
  return true;
}

void SdlHost::DestroyMirror(HWND window) {
  Mirror* mirror = MirrorOf(window);
  if (!mirror) return;
  if (mirror->texture) SDL_DestroyTexture(mirror->texture);
  SDL_DestroyRenderer(mirror->renderer);
  SDL_DestroyWindow(mirror->window);
  mirrors_.erase(window);
  if (fullScreenWindow_ == window) fullScreenWindow_ = nullptr;
}

void SdlHost::WindowChanged(HWND window) {
  auto w = LookupWindow(window);
  if (!w) {
    DestroyMirror(window);
    return;
  }
  // Only what a user sees as a window of its own: visible, top level, not
  // empty; in full screen the window's own state does not show.
  if (!w->Visible() || w->parent || w->ClientWidth() <= 0 || w->ClientHeight() <= 0) {
    if (window != fullScreenWindow_) DestroyMirror(window);
    return;
  }
  Mirror* mirror = MirrorOf(window);
  if (!mirror) {
    CreateMirror(window, *w);
    return;
  }
  if (mirror->title != w->title) {
    mirror->title = w->title;
    SDL_SetWindowTitle(mirror->window, Cp932ToUtf8(w->title).c_str());
  }
  // In full screen the window's own rectangle does not show.
  if (window == fullScreenWindow_) return;
  const POINT origin = w->ClientOrigin();
  int x, y, width, height;
  SDL_GetWindowPosition(mirror->window, &x, &y);
  SDL_GetWindowSize(mirror->window, &width, &height);
  if (x != origin.x || y != origin.y) SDL_SetWindowPosition(mirror->window, origin.x, origin.y);
  if (width != w->ClientWidth() || height != w->ClientHeight())
    SDL_SetWindowSize(mirror->window, w->ClientWidth(), w->ClientHeight());
}

void SdlHost::Show(Mirror& mirror, const HostFrame& frame, bool fit) {
  if (!ConvertFrame(frame, pixels_)) return;
  if (!mirror.texture || mirror.textureWidth != frame.width || mirror.textureHeight != frame.height) {
    if (mirror.texture) SDL_DestroyTexture(mirror.texture);
    mirror.texture = SDL_CreateTexture(mirror.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       frame.width, frame.height);
    mirror.textureWidth = mirror.texture ? frame.width : 0;
    mirror.textureHeight = mirror.texture ? frame.height : 0;
    if (!mirror.texture) return;
  }
  SDL_UpdateTexture(mirror.texture, nullptr, pixels_.data(), frame.width * 4);
  ShowIfHidden(mirror);
  int outputWidth = frame.width, outputHeight = frame.height;
  SDL_GetRendererOutputSize(mirror.renderer, &outputWidth, &outputHeight);
  mirror.shown = fit ? FitRect(frame.width, frame.height, outputWidth, outputHeight)
                     : SDL_Rect{0, 0, frame.width, frame.height};
  Repaint(mirror);
  LogPresent();
}

void SdlHost::ShowIfHidden(Mirror& mirror) {
  // Mapped late, at its first picture or when the program first looks for
  // input, whichever comes first: a program sizes its window before that,
  // and a window manager may hold on to the size a window was mapped with.
  if (!(SDL_GetWindowFlags(mirror.window) & SDL_WINDOW_HIDDEN)) return;
  SDL_ShowWindow(mirror.window);
  SDL_RaiseWindow(mirror.window);
}

void SdlHost::Repaint(Mirror& mirror) {
  SDL_RenderClear(mirror.renderer);
  if (mirror.texture) SDL_RenderCopy(mirror.renderer, mirror.texture, nullptr, &mirror.shown);
  SDL_RenderPresent(mirror.renderer);
}

void SdlHost::LogPresent() {
  if (diagnostics_) std::fprintf(stderr, "kelm-diag present %llu\n", static_cast<unsigned long long>(NowMicroseconds()));
}

void SdlHost::PresentWindow(HWND window, const HostFrame& client, const RECT&) {
  if (window == fullScreenWindow_) return;
  Mirror* mirror = MirrorOf(window);
  if (!mirror) {
    WindowChanged(window);
    mirror = MirrorOf(window);
  }
  if (mirror) Show(*mirror, client, false);
}

bool SdlHost::SetFullScreenMode(int width, int height, int bitsPerPixel) {
  if (width > 0 && height > 0 && bitsPerPixel > 0) {
    if (fullScreenWindow_) return true;
    HWND window = ActiveWindowInternal();
    if (!MirrorOf(window)) {
      // DirectDraw may take a window that has no mirror yet (one created
      // hidden or empty): show it now.
      auto w = LookupWindow(window);
      if (!w || !CreateMirror(window, *w)) return false;
    }
    Mirror* mirror = MirrorOf(window);
    if (SDL_SetWindowFullscreen(mirror->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      std::fprintf(stderr, "SDL host: no full screen (%s)\n", SDL_GetError());
      return false;
    }
    fullScreenWindow_ = window;
    frontWidth_ = frontHeight_ = 0;
    return true;
  }
  HWND window = fullScreenWindow_;
  fullScreenWindow_ = nullptr;
  if (Mirror* mirror = MirrorOf(window)) {
    SDL_SetWindowFullscreen(mirror->window, 0);
    SDL_RenderClear(mirror->renderer);
    SDL_RenderPresent(mirror->renderer);
  }
  if (window) WindowChanged(window);
  return true;
}

void SdlHost::PresentFullScreen(const HostFrame& front) {
  Mirror* mirror = MirrorOf(fullScreenWindow_);
  if (!mirror) return;
  frontWidth_ = front.width;
  frontHeight_ = front.height;
  Show(*mirror, front, true);
}

int SdlHost::MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  struct Buttons {
    int count;
    int ids[3];
    const char* texts[3];
  };
  static const Buttons kinds[] = {
      {1, {IDOK}, {"OK"}},
      {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
      {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
      {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
      {2, {IDYES, IDNO}, {"Yes", "No"}},
      {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}},
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof kinds / sizeof kinds[0]) kind = 0;
  const Buttons& buttons = kinds[kind];
  int defaultButton = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (defaultButton >= buttons.count) defaultButton = 0;
  SDL_MessageBoxButtonData data[3] = {};
  for (int i = 0; i < buttons.count; ++i) {
    data[i].buttonid = buttons.ids[i];
    data[i].text = buttons.texts[i];
    if (i == defaultButton) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons.ids[i] == IDCANCEL || (buttons.count == 1 && i == 0))
      data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  const UINT icon = type & MB_ICONMASK;
  const std::string message = Cp932ToUtf8(text ? text : ""), title = Cp932ToUtf8(caption ? caption : "");
  SDL_MessageBoxData box{};
  box.flags = icon == MB_ICONERROR       ? SDL_MESSAGEBOX_ERROR
              : icon == MB_ICONWARNING   ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
  box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  Mirror* parent = MirrorOf(owner);
  box.window = parent ? parent->window : nullptr;
  box.title = title.c_str();
  box.message = message.c_str();
  box.numbuttons = buttons.count;
  box.buttons = data;
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) {
    std::fprintf(stderr, "SDL host: no message box (%s): %s: %s\n", SDL_GetError(), title.c_str(), message.c_str());
    return 0;
  }
  // Closing the box without a button is the escape key's answer.
  if (answer < 0) answer = buttons.count == 1 ? IDOK : (kind == 4 ? IDNO : IDCANCEL);
  return answer;
}

// ---- Events ----------------------------------------------------------------

void SdlHost::SyncCursorAndCapture() {
  const Desktop& d = TheDesktop();
  const bool shown = d.cursorShowCount >= 0;
  if (shown != cursorShown_) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = shown;
  }
  const bool captured = d.capture != nullptr;
  if (captured != captured_) {
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    captured_ = captured;
  }
}

bool SdlHost::SyncActivation(HostEvents& events) {
  // Only a focus event says anything: a window the window manager has not
  // focused yet (or a display without one) leaves the application active.
  // Focus moving between two of our windows is no change for it.
  if (!focusMoved_) return false;
  focusMoved_ = false;
  bool active = false;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  for (const auto& entry : mirrors_) active = active || entry.second.window == focus;
  if (active == active_) return false;
  active_ = active;
  events.AppActivationChanged(active);
  return true;
}

bool SdlHost::HandleJoystick(const SDL_Event& event) {
  std::vector<JoystickRaw>& attached = AttachedJoysticks();
  if (event.type == SDL_JOYDEVICEADDED) {
    SDL_Joystick* joystick = SDL_JoystickOpen(event.jdevice.which);
    if (!joystick) return false;
    joysticks_[SDL_JoystickInstanceID(joystick)] = {joystick, attached.size()};
    attached.emplace_back();
    return true;
  }
  SDL_JoystickID id = event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which
                      : event.type == SDL_JOYAXISMOTION  ? event.jaxis.which
                      : event.type == SDL_JOYHATMOTION   ? event.jhat.which
                                                         : event.jbutton.which;
  auto it = joysticks_.find(id);
  if (it == joysticks_.end() || it->second.second >= attached.size()) return false;
  JoystickRaw& raw = attached[it->second.second];
  switch (event.type) {
    case SDL_JOYDEVICEREMOVED:
      // DirectInput keeps its device numbers: the entry stays, at rest.
      raw = JoystickRaw{};
      SDL_JoystickClose(it->second.first);
      joysticks_.erase(it);
      break;
    case SDL_JOYAXISMOTION:
      if (event.jaxis.axis < 6)
        raw.axes[event.jaxis.axis] = event.jaxis.value + 32768;
      else if (event.jaxis.axis < 8)
        raw.sliders[event.jaxis.axis - 6] = event.jaxis.value + 32768;
      break;
    case SDL_JOYHATMOTION: {
      static const struct {
        Uint8 hat;
        DWORD pov;
      } directions[] = {{SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},  {SDL_HAT_RIGHT, 9000},
                        {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500},
                        {SDL_HAT_LEFT, 27000},  {SDL_HAT_LEFTUP, 31500}};
      if (event.jhat.hat >= 4) break;
      raw.pov[event.jhat.hat] = 0xFFFFFFFF;
      for (const auto& d : directions)
        if (d.hat == event.jhat.value) raw.pov[event.jhat.hat] = d.pov;
      break;
    }
    default:
      if (event.jbutton.button < 32) raw.buttons[event.jbutton.button] = event.jbutton.state ? 0x80 : 0;
  }
  return true;
}

bool SdlHost::Handle(const SDL_Event& event, HostEvents& events) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const HostKey key = TranslateScancode(event.key.keysym.scancode);
      if (!key.vk) return false;
      events.KeyChanged(key.vk, key.scanCode, key.extended, event.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool motion = event.type == SDL_MOUSEMOTION;
      HWND window = WindowOf(motion ? event.motion.windowID : event.button.windowID);
      auto w = LookupWindow(window);
      if (!w) return false;
      int x = motion ? event.motion.x : event.button.x, y = motion ? event.motion.y : event.button.y;
      if (window == fullScreenWindow_) {
        // The screen is DirectDraw's mode, shown through the fit.
        const SDL_Point p = UnfitPoint(MirrorOf(window)->shown, frontWidth_, frontHeight_, x, y);
        x = p.x;
        y = p.y;
      } else {
        const POINT origin = w->ClientOrigin();
        x += origin.x;
        y += origin.y;
      }
      events.MouseMovedTo(x, y);
      if (motion) return true;
      const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                         : event.button.button == SDL_BUTTON_RIGHT ? 1
                         : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                     : -1;
      if (button >= 0) events.MouseButtonChanged(button, event.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_WINDOWEVENT: {
      HWND window = WindowOf(event.window.windowID);
      if (!window) return false;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        events.CloseRequested(window);
        return true;
      }
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Repaint(*MirrorOf(window));
          return false;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      return HandleJoystick(event);
    default:
      return false;
  }
}

HostWait SdlHost::PumpEvents(HostEvents& events, DWORD timeoutMs) {
  for (auto& entry : mirrors_) ShowIfHidden(entry.second);
  SyncCursorAndCapture();
  bool delivered = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) delivered = Handle(event, events) || delivered;
  delivered = SyncActivation(events) || delivered;
  if (delivered) return HostWait::Delivered;
  if (timeoutMs == 0) return HostWait::TimedOut;
  const std::uint64_t deadline = NowMicroseconds() + std::uint64_t(timeoutMs) * 1000;
  for (;;) {
    int got;
    if (timeoutMs == INFINITE) {
      got = SDL_WaitEvent(&event);
      if (!got) SDL_Delay(10);  // an error in SDL's queue: do not spin
    } else {
      const std::uint64_t now = NowMicroseconds();
      if (now >= deadline) return HostWait::TimedOut;
      got = SDL_WaitEventTimeout(&event, static_cast<int>((deadline - now + 999) / 1000));
    }
    if (got) {
      delivered = Handle(event, events);
      while (SDL_PollEvent(&event)) delivered = Handle(event, events) || delivered;
      delivered = SyncActivation(events) || delivered;
      if (delivered) return HostWait::Delivered;
    }
  }
}

}  // namespace

std::unique_ptr<Host> CreateSdlHost() {
  // Ctrl+C and the test driver's signals end the program as they end any other.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The first click into a window that has no focus yet is a click too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Full screen scales pixels as they are: no blur on a 640 × 480 picture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Quit();
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; without a display nobody
  // would see the window, unless SDL_VIDEODRIVER asked for one of them.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible && !(asked && std::strcmp(asked, driver) == 0)) {
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<SdlHost>();
}

}  // namespace kelm::platform
