// INTERNAL to the platform layer. The SDL2 host: the real machine. An SDL
// window mirrors each visible top-level window and shows its client area
// pixel for pixel; in exclusive full screen the DirectDraw front buffer fills
// the display, scaled with its aspect kept. SDL events become the desktop's
// input; DirectSound and a FluidSynth synthesiser share one SDL audio device.
//
// The pieces below that need no display (key translation, pixel conversion,
// the full-screen fit, text conversion) are declared here for the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <SDL.h>

#include "host/host.h"

namespace kelm::platform {

// Creates the SDL2 host when SDL's video starts (a display is there); else null.
std::unique_ptr<Host> CreateSdlHost();

// A key as the desktop wants it: virtual-key code, set-1 scan code, extended flag.
struct HostKey {
  UINT vk = 0;
  UINT scanCode = 0;
  bool extended = false;
};

// The key at a physical position; vk 0 for a key the desktop has no code for.
HostKey TranslateScancode(SDL_Scancode scancode);

// The streaming texture a frame is uploaded into, in the frame's own format.
struct FrameTexture {
  SDL_Texture* texture = nullptr;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  int width = 0;
  int height = 0;
};

// The SDL pixel format whose memory layout is the frame's (8 bits: the
// format its palette expands to); SDL_PIXELFORMAT_UNKNOWN for a depth it does
// not know, a frame without pixels or rows that overlap.
Uint32 FrameFormat(const HostFrame& frame);

// Puts the frame into `texture`, made (again) on `renderer` when its size or
// format changed: copied row for row as it is, without a pass over its
// pixels, except at 8 bits, which go through a table made from the palette
// (without a palette an indexed frame shows black, as an unset palette
// would). False, the texture left as it was, for a frame it cannot show.
bool UploadFrame(SDL_Renderer* renderer, FrameTexture& texture, const HostFrame& frame);

// Destroys the texture and forgets it.
void DestroyFrameTexture(FrameTexture& texture);

// Where a picture of width × height goes inside an area of areaWidth ×
// areaHeight: as large as fits with its aspect kept, centred.
SDL_Rect FitRect(int width, int height, int areaWidth, int areaHeight);

// A point of the area shown through FitRect, as a pixel of the picture
// (outside the picture it is outside 0..width-1, 0..height-1).
SDL_Point UnfitPoint(const SDL_Rect& fit, int width, int height, int x, int y);

// The General MIDI soundfont FluidSynth plays with: KELM_SOUNDFONT when it
// names a file, else the first of the usual Debian places that exists; empty
// when there is none.
std::string FindSoundfont();

}  // namespace kelm::platform
