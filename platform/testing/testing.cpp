// The control API over the test host and the desktop's internals.
#include "kelm_testing.h"

#include <algorithm>
#include <stdexcept>

#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"
#include "host/test_host.h"

namespace kelm::testing {
namespace {

using platform::HostEvents;

platform::TestHost& Host() {
  platform::TestHost* host = platform::CurrentTestHost();
  if (!host) throw std::logic_error("kelm::testing needs the test host (KELM_HOST is set to another host)");
  return *host;
}

struct ScanCode {
  UINT code;
  bool extended;
};

// Set-1 scan codes of the keys tests press; DirectInput reports these.
ScanCode ScanCodeOf(int vk) {
  static const char letters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
  static const UINT letterCodes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                                     0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  if (vk >= 'A' && vk <= 'Z') {
    const char* p = std::find(letters, letters + 26, static_cast<char>(vk));
    return {letterCodes[p - letters], false};
  }
  if (vk >= '1' && vk <= '9') return {static_cast<UINT>(vk - '1' + 0x02), false};
  if (vk == '0') return {0x0B, false};
  if (vk >= VK_F1 && vk <= VK_F10) return {static_cast<UINT>(vk - VK_F1 + 0x3B), false};
  switch (vk) {
    case VK_F11: return {0x57, false};
    case VK_F12: return {0x58, false};
    case VK_ESCAPE: return {0x01, false};
    case VK_BACK: return {0x0E, false};
    case VK_TAB: return {0x0F, false};
    case VK_RETURN: return {0x1C, false};
    case VK_CONTROL: case VK_LCONTROL: return {0x1D, false};
    case VK_RCONTROL: return {0x1D, true};
    case VK_SHIFT: case VK_LSHIFT: return {0x2A, false};
    case VK_RSHIFT: return {0x36, false};
    case VK_MENU: case VK_LMENU: return {0x38, false};
    case VK_RMENU: return {0x38, true};
    case VK_SPACE: return {0x39, false};
    case VK_CAPITAL: return {0x3A, false};
    case VK_UP: return {0x48, true};
    case VK_LEFT: return {0x4B, true};
    case VK_RIGHT: return {0x4D, true};
    case VK_DOWN: return {0x50, true};
    case VK_HOME: return {0x47, true};
    case VK_END: return {0x4F, true};
    case VK_PRIOR: return {0x49, true};
    case VK_NEXT: return {0x51, true};
    case VK_INSERT: return {0x52, true};
    case VK_DELETE: return {0x53, true};
    default: return {0, false};
  }
}

// Generic modifier codes are what a keyboard reports in messages.
int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  if (auto w = platform::LookupWindow(window)) {
    POINT origin = w->ClientOrigin();
    p.x += origin.x;
    p.y += origin.y;
  }
  return p;
}

Call FromTraced(const platform::TracedCall& traced) {
  Call call;
  call.name = traced.name;
  call.timeMs = traced.timeMs;
  for (const platform::CallArg& arg : traced.args) {
    call.args.push_back(arg.number);
    call.texts.push_back(arg.text);
  }
  return call;
}

}  // namespace

void ResetDesktop(const DesktopConfig& config) {
  platform::InstallHost(platform::CreateTestHost());
  platform::ClearFaults();
  platform::SetTraceEnabled(false);
  platform::ClearTrace();
  platform::DisplayMode mode;
  mode.width = config.width;
  mode.height = config.height;
  mode.bitsPerPixel = config.bitsPerPixel;
  platform::ResetDesktop(mode);
  SetLastError(0);
}

void SetDesktopMode(int width, int height, int bitsPerPixel) {
  platform::DisplayMode mode;
  mode.width = width;
  mode.height = height;
  mode.bitsPerPixel = bitsPerPixel;
  platform::TheDesktop().mode = mode;
  platform::TheDesktop().desktop = mode;
}

std::string HostChosenFor(const char* wanted) { return platform::ChooseHost(wanted)->Name(); }

std::uint64_t Now() { return Host().NowMs(); }
void AdvanceClock(std::uint64_t ms) { Host().AdvanceMs(ms); }
void SetClock(std::uint64_t ms) { Host().SetClockMs(ms); }

void InjectKey(std::uint64_t atMs, int vk, bool down) {
  ScanCode scan = ScanCodeOf(vk);
  int generic = GenericKey(vk);
  Host().Schedule(atMs, [=](HostEvents& events) { events.KeyChanged(generic, scan.code, scan.extended, down); });
}

void InjectKeyPress(std::uint64_t atMs, int vk) {
  InjectKey(atMs, vk, true);
  InjectKey(atMs + 1, vk, false);
}

void InjectAltKeyPress(std::uint64_t atMs, int vk) {
  InjectKey(atMs, VK_MENU, true);
  InjectKey(atMs + 1, vk, true);
  InjectKey(atMs + 2, vk, false);
  InjectKey(atMs + 3, VK_MENU, false);
}

void InjectMouseMove(std::uint64_t atMs, HWND window, int x, int y) {
  Host().Schedule(atMs, [=](HostEvents& events) {
    POINT p = ScreenPoint(window, x, y);
    events.MouseMovedTo(p.x, p.y);
  });
}

void InjectMouseButton(std::uint64_t atMs, HWND window, int x, int y, MouseButton button, bool down) {
  Host().Schedule(atMs, [=](HostEvents& events) {
    POINT p = ScreenPoint(window, x, y);
    POINT now = platform::TheDesktop().cursorPos;
    if (p.x != now.x || p.y != now.y) events.MouseMovedTo(p.x, p.y);
    events.MouseButtonChanged(static_cast<int>(button), down);
  });
}

void InjectActivation(std::uint64_t atMs, bool active) {
  Host().Schedule(atMs, [=](HostEvents& events) { events.AppActivationChanged(active); });
}

void InjectCloseRequest(std::uint64_t atMs, HWND window) {
  Host().Schedule(atMs, [=](HostEvents& events) { events.CloseRequested(window); });
}

void InjectCall(std::uint64_t atMs, std::function<void()> action) {
  Host().Schedule(atMs, [action = std::move(action)](HostEvents&) { action(); });
}

int Hangs() { return Host().Hangs(); }

void SetRunawayLimit(std::uint64_t ms) { Host().SetRunawayLimitMs(ms); }
int RunawayStops() { return Host().RunawayStops(); }

void AnswerNextMessageBox(int id) { Host().QueueMessageBoxAnswer(id); }
void ServeMessagesInBoxes(bool serve) { platform::TheDesktop().boxesServeMessages = serve; }

std::vector<MessageBoxRecord> MessageBoxes() {
  std::vector<MessageBoxRecord> out;
  for (const platform::MessageBoxRecord& r : Host().MessageBoxes())
    out.push_back({r.owner, r.text, r.caption, r.type, r.answer, r.timeMs});
  return out;
}

std::uint32_t Pixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::uint8_t* p = bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

namespace {

void PutPixel(Pixels& out, int x, int y, std::uint32_t rgb) {
  std::uint8_t* p = out.bgr.data() + (static_cast<std::size_t>(y) * out.width + x) * 3;
  p[0] = static_cast<std::uint8_t>(rgb);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb >> 16);
}

}  // namespace

Pixels ReadClientPixels(HWND window) {
  Pixels out;
  platform::ClientFramebuffer* fb = platform::WindowClientFramebuffer(window);
  if (!fb) return out;
  out.width = fb->width;
  out.height = fb->height;
  out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < fb->height; ++y)
    for (int x = 0; x < fb->width; ++x) PutPixel(out, x, y, fb->At(x, y));
  return out;
}

Pixels ReadScreenPixels() {
  platform::Desktop& d = platform::TheDesktop();
  Pixels out;
  out.width = d.mode.width;
  out.height = d.mode.height;
  out.bgr.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  if (d.exclusiveScreen) {
    platform::ClientFramebuffer screen;
    screen.Resize(out.width, out.height);
    if (!screen.Allocate()) return out;
    d.exclusiveScreen(screen);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) PutPixel(out, x, y, screen.At(x, y));
    return out;
  }
  for (HWND h : d.zOrder) {
    auto w = platform::LookupWindow(h);
    if (!w || !w->Visible()) continue;
    POINT origin = w->ClientOrigin();
    for (int y = 0; y < w->client.height; ++y) {
      int sy = origin.y + y;
      if (sy < 0 || sy >= out.height) continue;
      for (int x = 0; x < w->client.width; ++x) {
        int sx = origin.x + x;
        if (sx >= 0 && sx < out.width) PutPixel(out, sx, sy, w->client.At(x, y));
      }
    }
  }
  return out;
}

std::uint64_t PresentCount(HWND window) { return Host().WindowPresents(window); }

void FailNext(const std::string& name, int count, std::int64_t result, DWORD lastError) {
  platform::ArmFaultCount(name, count, platform::Fault{result, lastError});
}

void FailWhile(const std::string& name, std::function<bool(const Call&)> predicate, std::int64_t result,
               DWORD lastError) {
  platform::ArmFaultWhile(
      name, [predicate = std::move(predicate)](const platform::TracedCall& call) { return predicate(FromTraced(call)); },
      platform::Fault{result, lastError});
}

void ClearFaults() { platform::ClearFaults(); }

std::string Call::ToString() const {
  std::string s = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += texts[i].empty() ? std::to_string(args[i]) : "\"" + texts[i] + "\"";
  }
  return s + ")";
}

void EnableTrace(bool enabled) { platform::SetTraceEnabled(enabled); }
void ClearTrace() { platform::ClearTrace(); }

std::vector<Call> Trace() {
  std::vector<Call> out;
  for (const platform::TracedCall& traced : platform::TraceSnapshot()) out.push_back(FromTraced(traced));
  return out;
}

std::vector<Call> Trace(const std::string& name) {
  std::vector<Call> out;
  for (const platform::TracedCall& traced : platform::TraceSnapshot())
    if (traced.name == name) out.push_back(FromTraced(traced));
  return out;
}

std::string TraceText() {
  std::string text;
  for (const Call& call : Trace()) text += call.ToString() + "\n";
  return text;
}

LiveObjects Live() {
  platform::Desktop& d = platform::TheDesktop();
  LiveObjects live;
  live.kernelHandles = platform::LiveKernelHandles();
  live.mappedViews = platform::LiveMappedViews();
  live.windows = static_cast<int>(d.windows.size());
  live.windowClasses = static_cast<int>(d.classes.size());
  live.gdiObjects = platform::LiveGdiObjects();
  live.timerPeriods = d.timerPeriods;
  return live;
}

}  // namespace kelm::testing
