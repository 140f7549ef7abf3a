// The control API of the platform layer, for tests only: it drives the test
// host (clock, injected input, message box answers), reads the desktop back
// (window pixels, live objects) and arms failures and the call trace. Nothing
// in the product links it.
//
// How the desktop behaves, where the system leaves it open:
// - The program starts in the foreground. Its first visible top-level window
//   is activated when it is shown: inside CreateWindowExA (WS_VISIBLE) after
//   WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE and WM_SHOWWINDOW come
//   WM_ACTIVATEAPP(TRUE), WM_NCACTIVATE, WM_ACTIVATE and WM_SETFOCUS; or in
//   ShowWindow. InjectActivation(0, false) before creating it (and a
//   PeekMessageA to deliver it) starts the program in the background.
// - Virtual time passes only in Sleep (n ms; 0 moves to the next whole ms),
//   in GetMessageA on an empty queue (to the next scheduled event) and in the
//   clock calls below. timeGetTime and the other calls never move it.
// - Scheduled events reach the program inside PeekMessageA and GetMessageA,
//   as input does on the system; sent messages (activation) run there too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace kelm::testing {

// ---- Desktop ---------------------------------------------------------------

struct DesktopConfig {
  int width = 1920;
  int height = 1080;
  int bitsPerPixel = 32;  // 8, 16, 24 or 32
};

// Installs a fresh test host (clock at 0, nothing scheduled) and an empty
// desktop: no windows, classes, handles, GDI objects, trace or armed faults.
void ResetDesktop(const DesktopConfig& config = {});

// Changes the desktop's mode (what GetSystemMetrics and GetDeviceCaps report).
void SetDesktopMode(int width, int height, int bitsPerPixel);

// The name of the host that would be chosen with KELM_HOST set to `wanted`
// (null: not set).
std::string HostChosenFor(const char* wanted);

// ---- Clock -----------------------------------------------------------------

// The virtual clock in milliseconds; timeGetTime reads its low 32 bits.
std::uint64_t Now();
void AdvanceClock(std::uint64_t ms);
// Sets the clock, e.g. near 2^32 to test wrapping; it must not go back while
// a program runs.
void SetClock(std::uint64_t ms);

// ---- Injected input (fires when the clock reaches `atMs`) -------------------

void InjectKey(std::uint64_t atMs, int vk, bool down);
// Down at atMs, up at atMs + 1.
void InjectKeyPress(std::uint64_t atMs, int vk);
// Alt down, key down and up, Alt up, one millisecond apart.
void InjectAltKeyPress(std::uint64_t atMs, int vk);

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };
// Positions are in the client coordinates of `window` at the time they fire;
// they may lie outside it (what a captured mouse sees).
void InjectMouseMove(std::uint64_t atMs, HWND window, int x, int y);
void InjectMouseButton(std::uint64_t atMs, HWND window, int x, int y, MouseButton button, bool down);
// The user switches to the application (true) or away from it (false). As on
// the system, activation is a sent message and does not itself make
// GetMessageA return; inject the click or move that comes with it.
void InjectActivation(std::uint64_t atMs, bool active);
// The user asks to close the window (its close button).
void InjectCloseRequest(std::uint64_t atMs, HWND window);
// Runs `action` on the main thread when the clock reaches atMs (inside the
// program's PeekMessageA/GetMessageA), e.g. to look at state mid-run.
void InjectCall(std::uint64_t atMs, std::function<void()> action);

// Times GetMessageA found nothing queued and nothing scheduled; each time the
// test host posted WM_QUIT instead of waiting for ever.
int Hangs();

// A program whose loop runs past `ms` of virtual time after this call (or the
// last reset or SetClock; one hour unless set) is stopped: every message call
// from then on returns WM_QUIT. RunawayStops() says how many calls it took.
void SetRunawayLimit(std::uint64_t ms);
int RunawayStops();

// ---- Message boxes ---------------------------------------------------------

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
  int answer = 0;
  std::uint64_t timeMs = 0;
};

// Boxes are answered at once, without a modal loop. The answer for the next
// box; without one a box answers with its default button.
void AnswerNextMessageBox(int id);
// Boxes dispatch the messages waiting in the queue before they are answered,
// as the box's modal loop does on the system while it is up; off after
// ResetDesktop.
void ServeMessagesInBoxes(bool serve);
std::vector<MessageBoxRecord> MessageBoxes();

// ---- Pixels ----------------------------------------------------------------

// 24-bit pixels, blue, green, red, rows top first and packed (pitch = width × 3).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;

  // 0x00RRGGBB at (x, y).
  std::uint32_t At(int x, int y) const;
  bool Empty() const { return width == 0 || height == 0; }
};

// The client area of a window (empty if there is no such window).
Pixels ReadClientPixels(HWND window);
// The screen: the visible windows' client areas over a black desktop, or in
// exclusive full screen what DirectDraw shows.
Pixels ReadScreenPixels();
// Times a window's client area was handed to the host to show.
std::uint64_t PresentCount(HWND window);

// ---- Fault injection -------------------------------------------------------

// The next `count` calls of entry point `name` fail: they return `result`
// (converted to the entry's return type; a null pointer for 0) and set
// `lastError` as the last error when it is not 0.
void FailNext(const std::string& name, int count, std::int64_t result, DWORD lastError = 0);

struct Call;
// Calls of `name` fail while `predicate` holds for them. The predicate runs
// inside the layer and must not call it.
void FailWhile(const std::string& name, std::function<bool(const Call&)> predicate, std::int64_t result,
               DWORD lastError = 0);
void ClearFaults();

// ---- Call trace ------------------------------------------------------------

struct Call {
  std::string name;
  std::vector<std::int64_t> args;  // numbers; texts are in `texts`
  std::vector<std::string> texts;  // the same positions; empty where not a text
  std::uint64_t timeMs = 0;

  std::int64_t Arg(std::size_t i) const { return i < args.size() ? args[i] : 0; }
  std::string Text(std::size_t i) const { return i < texts.size() ? texts[i] : std::string(); }
  std::string ToString() const;  // "Sleep(0)"
};

void EnableTrace(bool enabled = true);
void ClearTrace();
std::vector<Call> Trace();
std::vector<Call> Trace(const std::string& name);
// The trace as one line per call, for failure messages.
std::string TraceText();

// ---- Live objects ----------------------------------------------------------

struct LiveObjects {
  int kernelHandles = 0;  // files and mappings
  int mappedViews = 0;
  int windows = 0;
  int windowClasses = 0;
  int gdiObjects = 0;  // brushes and device contexts, stock objects not counted
  int timerPeriods = 0;  // timeBeginPeriod calls not yet ended
};
LiveObjects Live();

}  // namespace kelm::testing
