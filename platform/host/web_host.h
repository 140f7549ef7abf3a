// INTERNAL to the platform layer. The web host: the program compiled to
// WebAssembly runs on a worker of its own (its loop blocks there as it does
// on the desktop), and the page's main thread shows its pictures in a canvas,
// turns the page's keys, mouse and gamepads into the desktop's input and
// shows its message boxes as a dialog (web/kelm.js is the page's half).
//
// The pieces that need no browser (key translation, pixel conversion) are
// declared here and compiled natively too, for the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"

namespace kelm::platform {

// Creates the web host; only a program built for the web has it.
std::unique_ptr<Host> CreateWebHost();

// A key as the desktop wants it: virtual-key code, set-1 scan code, extended flag.
struct WebKey {
  UINT vk = 0;
  UINT scanCode = 0;
  bool extended = false;
};

// The key at a physical position named as KeyboardEvent.code names it
// ("KeyA", "ArrowLeft", "F4"); vk 0 for a key the desktop has no code for.
// The same codes as the SDL host gives for the same positions.
WebKey TranslateKeyCode(const std::string& code);

// Converts the frame to the canvas's RGBA bytes (red first, opaque), one
// pass over its pixels; `out` holds width × height × 4 bytes. False, with
// `out` untouched, for a frame it cannot show (no pixels, an unknown depth,
// rows that overlap); an 8-bit frame without a palette shows black.
bool ConvertFrameToRgba(const HostFrame& frame, std::uint8_t* out);

}  // namespace kelm::platform
