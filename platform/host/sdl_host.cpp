// The SDL2 host. Implemented features:
//  [x] chosen when SDL's video starts; the desktop takes the display's size
//  [x] an SDL window per visible top-level window with a client area: the
//      client area pixel for pixel, at the client's place, titled from the
//      window's text (CP932 shown as UTF-8); each present shown at once
//  [x] exclusive full screen on the display's own mode: the DirectDraw front
//      buffer scaled to fit with its aspect kept, black bars around it; the
//      window manager's full screen where one runs, else a window covering
//      the display; leaving it puts the window back where it was
//  [x] frames uploaded in their own pixel format (8 bits through a table);
//      SDL's software renderer unless SDL_RENDER_DRIVER asks for another
//  [x] a window manager starting, restarting or leaving changes nothing: no
//      Xlib error ends the program, and where none runs the window takes
//      the keyboard focus itself (sdl_host_x11.cpp)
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "desktop/desktop_internal.h"
#include "dinput/dinput_internal.h"
#include "host/real_clock.h"
#include "host/sdl_host_audio.h"
#include "host/sdl_host_x11.h"
#include "kernel/codepage_internal.h"

namespace kelm::platform {
namespace {

// How often the host looks at what SDL does not report: whether a window
// manager runs, and who has the keyboard where none does.
constexpr std::uint64_t kDesktopWatchMicroseconds = 250000;

// One SDL window showing one of the desktop's windows.
struct Mirror {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  FrameTexture texture;
  SDL_Rect shown{};  // where the texture went at the last present
  std::string title;
  bool mapped = false;  // shown once; later unmaps are the window manager's (reparenting, iconifying)
  POINT placed{};       // the desktop's client origin that the SDL window was last moved to
  bool adoptPlacement = false;  // take the desktop's next origin as placed, without a move
};

// The window in exclusive full screen, and how it got there.
struct FullScreen {
  HWND window = nullptr;
  bool byWindowManager = false;  // the window manager's full screen, else a window covering the display
  SDL_Rect restore{};            // the SDL window's place and size before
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
  // Moves the SDL window where the program moved its window since the last time.
  void SyncPlacement(HWND window, Mirror& mirror);
  bool EnterFullScreen(HWND window);
  void LeaveFullScreen();
  // Every quarter second: a window manager that came or went, and the focus without one.
  void WatchDesktop();
  bool Handle(const SDL_Event& event, HostEvents& events);
  bool HandleJoystick(const SDL_Event& event);
  bool SyncActivation(HostEvents& events);
  void SyncCursorAndCapture();
  void LogPresent();

  RealClock clock_;

  std::map<HWND, Mirror> mirrors_;
  FullScreen fullScreen_;            // fullScreen_.window shows DirectDraw's front buffer
  int frontWidth_ = 0;
  int frontHeight_ = 0;
  std::uint64_t nextDesktopWatch_ = 0;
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

std::uint64_t SdlHost::NowMicroseconds() { return clock_.NowMicroseconds(); }

void SdlHost::Sleep(std::uint32_t ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SdlHost::WaitUntil(std::uint64_t deadline) { return clock_.WaitUntil(deadline); }

void SdlHost::WakeWaiters() { clock_.WakeWaiters(); }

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
  mirror.placed = origin;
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
  DestroyFrameTexture(mirror->texture);
  SDL_DestroyRenderer(mirror->renderer);
  SDL_DestroyWindow(mirror->window);
  mirrors_.erase(window);
  if (fullScreen_.window == window) fullScreen_ = FullScreen{};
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
    if (window != fullScreen_.window) DestroyMirror(window);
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
  if (window == fullScreen_.window) return;
  int width, height;
  SDL_GetWindowSize(mirror->window, &width, &height);
  if (width != w->ClientWidth() || height != w->ClientHeight())
    SDL_SetWindowSize(mirror->window, w->ClientWidth(), w->ClientHeight());
}

void SdlHost::SyncPlacement(HWND window, Mirror& mirror) {
  // Only a move of the program's own counts, and only where it ends up: a
  // mode switch passes its window through other places on the way, and the
  // window manager may have placed the SDL window elsewhere, which is the
  // user's business. Coming back from full screen the program leaves its
  // window where full screen had it (at the corner, without its frame
  // recalculated): the SDL window goes back where it was instead.
  if (window == fullScreen_.window) return;
  auto w = LookupWindow(window);
  if (!w) return;
  const POINT origin = w->ClientOrigin();
  if (mirror.adoptPlacement) {
    mirror.adoptPlacement = false;
    mirror.placed = origin;
    return;
  }
  if (origin.x == mirror.placed.x && origin.y == mirror.placed.y) return;
  mirror.placed = origin;
  SDL_SetWindowPosition(mirror.window, origin.x, origin.y);
}

void SdlHost::Show(Mirror& mirror, const HostFrame& frame, bool fit) {
  if (!UploadFrame(mirror.renderer, mirror.texture, frame)) return;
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
  // Mapped once: a window manager that starts unmaps every window to frame
  // it, and iconifying is the user's; showing the window again then would
  // hand the focus to a window that is not viewable.
  if (mirror.mapped) return;
  mirror.mapped = true;
  SDL_ShowWindow(mirror.window);
  SDL_RaiseWindow(mirror.window);
}

void SdlHost::Repaint(Mirror& mirror) {
  SDL_RenderClear(mirror.renderer);
  if (mirror.texture.texture) SDL_RenderCopy(mirror.renderer, mirror.texture.texture, nullptr, &mirror.shown);
  SDL_RenderPresent(mirror.renderer);
}

void SdlHost::LogPresent() {
  if (diagnostics_) std::fprintf(stderr, "kelm-diag present %llu\n", static_cast<unsigned long long>(NowMicroseconds()));
}

void SdlHost::PresentWindow(HWND window, const HostFrame& client, const RECT&) {
  if (window == fullScreen_.window) return;
  Mirror* mirror = MirrorOf(window);
  if (!mirror) {
    WindowChanged(window);
    mirror = MirrorOf(window);
  }
  if (!mirror) return;
  SyncPlacement(window, *mirror);
  Show(*mirror, client, false);
}

bool SdlHost::SetFullScreenMode(int width, int height, int bitsPerPixel) {
  if (width > 0 && height > 0 && bitsPerPixel > 0) {
    if (fullScreen_.window) return true;
    HWND window = ActiveWindowInternal();
    if (!MirrorOf(window)) {
      // DirectDraw may take a window that has no mirror yet (one created
      // hidden or empty): show it now.
      auto w = LookupWindow(window);
      if (!w || !CreateMirror(window, *w)) return false;
    }
    return EnterFullScreen(window);
  }
  LeaveFullScreen();
  return true;
}

bool SdlHost::EnterFullScreen(HWND window) {
  Mirror& mirror = *MirrorOf(window);
  SDL_Rect restore{};
  SDL_GetWindowPosition(mirror.window, &restore.x, &restore.y);
  SDL_GetWindowSize(mirror.window, &restore.w, &restore.h);
  ShowIfHidden(mirror);
  // A window manager's full screen keeps panels and other windows out of
  // the way; without one nobody acts on that request, and a window as
  // large as the display, at its corner, is what full screen is.
  const bool byWindowManager = x11::WindowManagerRuns(mirror.window);
  if (byWindowManager) {
    if (SDL_SetWindowFullscreen(mirror.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      std::fprintf(stderr, "SDL host: no full screen (%s)\n", SDL_GetError());
      return false;
    }
  } else {
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(mirror.window), 0), &display) != 0) {
      std::fprintf(stderr, "SDL host: no full screen (%s)\n", SDL_GetError());
      return false;
    }
    SDL_SetWindowSize(mirror.window, display.w, display.h);
    SDL_SetWindowPosition(mirror.window, display.x, display.y);
    SDL_RaiseWindow(mirror.window);
  }
  fullScreen_ = FullScreen{window, byWindowManager, restore};
  frontWidth_ = frontHeight_ = 0;
  return true;
}

void SdlHost::LeaveFullScreen() {
  const FullScreen left = fullScreen_;
  fullScreen_ = FullScreen{};
  Mirror* mirror = MirrorOf(left.window);
  if (!mirror) return;
  if (SDL_GetWindowFlags(mirror->window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(mirror->window, 0);
  // Back exactly where it was, whoever placed it there: the window manager
  // restores its own full screen, but a window manager that came or went
  // meanwhile, or none at all, does not.
  SDL_SetWindowSize(mirror->window, left.restore.w, left.restore.h);
  SDL_SetWindowPosition(mirror->window, left.restore.x, left.restore.y);
  mirror->adoptPlacement = true;
  SDL_RenderClear(mirror->renderer);
  SDL_RenderPresent(mirror->renderer);
  WindowChanged(left.window);
}

void SdlHost::PresentFullScreen(const HostFrame& front) {
  Mirror* mirror = MirrorOf(fullScreen_.window);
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
      if (window == fullScreen_.window) {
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

void SdlHost::WatchDesktop() {
  const std::uint64_t now = NowMicroseconds();
  if (now < nextDesktopWatch_ || mirrors_.empty()) return;
  nextDesktopWatch_ = now + kDesktopWatchMicroseconds;
  Mirror* front = MirrorOf(fullScreen_.window ? fullScreen_.window : ActiveWindowInternal());
  if (!front) front = &mirrors_.begin()->second;
  const bool windowManager = x11::WindowManagerRuns(front->window);
  // A window manager that starts while a covering window is the full
  // screen takes the window over as it is; asking it for its full screen
  // then keeps its panels out of the way as at any other switch.
  if (windowManager && fullScreen_.window && !fullScreen_.byWindowManager &&
      SDL_SetWindowFullscreen(front->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
    fullScreen_.byWindowManager = true;
  if (!windowManager) x11::TakeUnownedFocus(front->window);
}

HostWait SdlHost::PumpEvents(HostEvents& events, DWORD timeoutMs) {
  for (auto& entry : mirrors_) {
    SyncPlacement(entry.first, entry.second);
    ShowIfHidden(entry.second);
  }
  WatchDesktop();
  SyncCursorAndCapture();
  bool delivered = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) delivered = Handle(event, events) || delivered;
  delivered = SyncActivation(events) || delivered;
  if (delivered) return HostWait::Delivered;
  if (timeoutMs == 0) return HostWait::TimedOut;
  const std::uint64_t deadline = NowMicroseconds() + std::uint64_t(timeoutMs) * 1000;
  for (;;) {
    // Waits are cut into slices so that the desktop is watched while the
    // program waits too (an inactive program waits for ever).
    const int slice = static_cast<int>(kDesktopWatchMicroseconds / 1000);
    int got;
    if (timeoutMs == INFINITE) {
      got = SDL_WaitEventTimeout(&event, slice);
    } else {
      const std::uint64_t now = NowMicroseconds();
      if (now >= deadline) return HostWait::TimedOut;
      got = SDL_WaitEventTimeout(&event, std::min(slice, static_cast<int>((deadline - now + 999) / 1000)));
    }
    WatchDesktop();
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
  // A 640 × 480 picture needs no graphics card: SDL's software renderer
  // copies it into the window's shared memory image, where OpenGL would load
  // a driver of some 60 MB and a thread per core (Mesa's rasteriser where
  // there is no card), and SDL would start OpenGL just to ask. SDL_RENDER_DRIVER
  // and SDL_FRAMEBUFFER_ACCELERATION in the environment still decide.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a Wayland display to name, SDL's attempt at one only prints
  // libwayland's complaint; a program without a display says so itself.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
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
  // After SDL's video has started: SDL's own handler ends the program.
  x11::ReportErrorsInsteadOfExiting();
  return std::make_unique<SdlHost>();
}

}  // namespace kelm::platform
