// INTERNAL to the platform layer: the virtual desktop that the emulated
// libraries share. DirectDraw, DirectInput, DirectSound and the MIDI code
// reach the screen mode, the windows' client framebuffers, presenting and the
// application's active state through here. Main thread only, except where a
// function says otherwise.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "host/host.h"

namespace kelm::platform {

// A window's client area: one 0x00RRGGBB value per pixel, top row first.
// The pixels are stored from the first time they are drawn or shown; until
// then the area is black.
struct ClientFramebuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  // Keeps the part that stays inside; new pixels are black.
  void Resize(int newWidth, int newHeight);
  // Makes the pixels exist; false if memory for them cannot be had.
  bool Allocate();
  // Only after Allocate.
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  std::uint32_t At(int x, int y) const {
    return pixels.empty() ? 0 : pixels[static_cast<std::size_t>(y) * width + x];
  }
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windows = 0;  // windows of this class that exist
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  RECT rect{};   // the window rectangle, screen coordinates
  RECT frame{};  // non-client widths per side, from the last frame calculation
  bool updatePending = false;
  bool erasePending = false;
  RECT update{};  // client coordinates
  ClientFramebuffer client;
  void* inputContext = nullptr;
  void* defaultInputContext = nullptr;
  bool destroying = false;

  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  int ClientWidth() const { return client.width; }
  int ClientHeight() const { return client.height; }
  // The client area's top-left corner on the screen.
  POINT ClientOrigin() const { return {rect.left + frame.left, rect.top + frame.top}; }
};

// A hardware input message waiting to be routed when it is taken.
struct InputMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  POINT screen{};
  DWORD time = 0;
  bool mouse = false;
};

struct DisplayMode {
  int width = 1920;
  int height = 1080;
  int bitsPerPixel = 32;
};

struct Desktop {
  DisplayMode mode;     // in force now (DirectDraw may change it)
  DisplayMode desktop;  // the user's own mode, given back when DirectDraw lets go

  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> zOrder;  // bottom first

  bool foreground = true;  // the application owns the foreground
  HWND active = nullptr;
  HWND lastActive = nullptr;  // reactivated when the application comes back
  HWND focus = nullptr;
  HWND capture = nullptr;

  std::deque<MSG> posted;
  std::deque<InputMessage> input;
  bool quitPending = false;
  int quitCode = 0;

  BYTE keys[256] = {};       // as of the messages taken so far
  BYTE asyncKeys[256] = {};  // as of the events delivered so far
  POINT cursorPos{};
  HCURSOR cursor = nullptr;
  int cursorShowCount = 0;

  int timerPeriods = 0;  // timeBeginPeriod calls not yet ended

  // A message box serves the queue while it is up, as the system's own loop
  // inside the box does (the test host answers at once otherwise).
  bool boxesServeMessages = false;

  std::vector<std::pair<int, std::function<void(bool)>>> activationListeners;
  int nextListenerId = 1;

  std::function<void(ClientFramebuffer&)> exclusiveScreen;
};

Desktop& TheDesktop();

// Destroys every window (without messages), class, handle and GDI object and
// gives the desktop the given mode; the testing library calls it between tests.
void ResetDesktop(const DisplayMode& mode);

// The window behind a handle, or null if there is none (no last error set).
std::shared_ptr<Window> LookupWindow(HWND window);

// The display mode and the user's own one, for DirectDraw's mode changes.
DisplayMode CurrentDisplayMode();
void SetDisplayModeInternal(const DisplayMode& mode);
void RestoreDesktopMode();

// The client framebuffer of a window, or null; valid until the window is
// destroyed or resized.
ClientFramebuffer* WindowClientFramebuffer(HWND window);

// Hands a window's client framebuffer to the host to show.
void PresentWindowClient(HWND window);

// While DirectDraw holds exclusive full screen, what the screen shows comes
// from `source` (it fills a mode-sized framebuffer); null gives the screen
// back to the windows.
void SetExclusiveScreenSource(std::function<void(ClientFramebuffer&)> source);

// The application's active state as the system would report it.
bool IsApplicationActive();
HWND ActiveWindowInternal();

// Called with true/false as the application gains or loses activation
// (DirectInput loses acquisition); returns an id for RemoveActivationListener.
int AddActivationListener(std::function<void(bool)> listener);
void RemoveActivationListener(int id);

// What the other libraries clear on a desktop reset, and what they hold live.
// A virtual key's DirectInput key code (its set-1 scan code, 0x80 for the
// extended keys), or 0 for a key DirectInput has no code for.
BYTE DirectInputKeyCode(int vk);

void ResetKernelObjects();
void ResetGdiObjects();
int LiveKernelHandles();
int LiveMappedViews();
int LiveGdiObjects();

// The window procedure called for a sent message (user library).
LRESULT SendMessageInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys a window as DestroyWindow does, without tracing the call.
BOOL DestroyWindowInternal(HWND window);
// Device contexts (gdi library): a new context for a window's client area
// (null: the screen), and its release, which presents the window if the
// context drew into it; FillRect without the trace.
HDC AcquireDCInternal(HWND window);
int ReleaseDCInternal(HWND window, HDC dc);
int FillRectInternal(HDC dc, const RECT* rect, HBRUSH brush);

// The next unused value for a kernel or GDI handle (never 0 or -1).
std::uintptr_t NewHandleValue();

}  // namespace kelm::platform
