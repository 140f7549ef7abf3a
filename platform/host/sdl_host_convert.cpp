// The SDL host's translations that need no display: keys by physical
// position, frames of every depth into a texture of their own format, the
// full-screen fit and its inverse for the mouse, and where the soundfont is.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "host/sdl_host.h"

namespace kelm::platform {
namespace {

// The punctuation keys' codes of a US layout, which the layer's headers do not name.
enum : UINT {
  kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD, kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE,
};

struct KeyEntry {
  SDL_Scancode scancode;
  HostKey key;
};

const KeyEntry kKeys[] = {
    {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},     {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},
    {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},    {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},
    {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},       {SDL_SCANCODE_MINUS, {kVkOemMinus, 0x0C, false}},
    {SDL_SCANCODE_EQUALS, {kVkOemPlus, 0x0D, false}},    {SDL_SCANCODE_LEFTBRACKET, {kVkOem4, 0x1A, false}},
    {SDL_SCANCODE_RIGHTBRACKET, {kVkOem6, 0x1B, false}}, {SDL_SCANCODE_BACKSLASH, {kVkOem5, 0x2B, false}},
    {SDL_SCANCODE_SEMICOLON, {kVkOem1, 0x27, false}},    {SDL_SCANCODE_APOSTROPHE, {kVkOem7, 0x28, false}},
    {SDL_SCANCODE_GRAVE, {kVkOem3, 0x29, false}},        {SDL_SCANCODE_COMMA, {kVkOemComma, 0x33, false}},
    {SDL_SCANCODE_PERIOD, {kVkOemPeriod, 0x34, false}},  {SDL_SCANCODE_SLASH, {kVkOem2, 0x35, false}},
    {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A, false}},  {SDL_SCANCODE_F11, {VK_F11, 0x57, false}},
    {SDL_SCANCODE_F12, {VK_F12, 0x58, false}},           {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46, false}},
    {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, false}},       {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},
    {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},          {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},
    {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},      {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
    {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},      {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},
    {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},          {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},
    {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},              {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, 0x45, true}},
    {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, 0x35, true}},   {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37, false}},
    {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A, false}}, {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E, false}},
    {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},    {SDL_SCANCODE_KP_1, {VK_NUMPAD1, 0x4F, false}},
    {SDL_SCANCODE_KP_2, {VK_NUMPAD2, 0x50, false}},      {SDL_SCANCODE_KP_3, {VK_NUMPAD3, 0x51, false}},
    {SDL_SCANCODE_KP_4, {VK_NUMPAD4, 0x4B, false}},      {SDL_SCANCODE_KP_5, {VK_NUMPAD5, 0x4C, false}},
    {SDL_SCANCODE_KP_6, {VK_NUMPAD6, 0x4D, false}},      {SDL_SCANCODE_KP_7, {VK_NUMPAD7, 0x47, false}},
    {SDL_SCANCODE_KP_8, {VK_NUMPAD8, 0x48, false}},      {SDL_SCANCODE_KP_9, {VK_NUMPAD9, 0x49, false}},
    {SDL_SCANCODE_KP_0, {VK_NUMPAD0, 0x52, false}},      {SDL_SCANCODE_KP_PERIOD, {VK_DECIMAL, 0x53, false}},
    {SDL_SCANCODE_APPLICATION, {VK_APPS, 0x5D, true}},   {SDL_SCANCODE_LCTRL, {VK_CONTROL, 0x1D, false}},
    {SDL_SCANCODE_LSHIFT, {VK_SHIFT, 0x2A, false}},      {SDL_SCANCODE_LALT, {VK_MENU, 0x38, false}},
    {SDL_SCANCODE_LGUI, {VK_LWIN, 0x5B, true}},          {SDL_SCANCODE_RCTRL, {VK_CONTROL, 0x1D, true}},
    {SDL_SCANCODE_RSHIFT, {VK_SHIFT, 0x36, false}},      {SDL_SCANCODE_RALT, {VK_MENU, 0x38, true}},
    {SDL_SCANCODE_RGUI, {VK_RWIN, 0x5C, true}},
};

// Set-1 scan codes of A to Z, in alphabetical order.
const UINT kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

bool IsFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

HostKey TranslateScancode(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    int letter = scancode - SDL_SCANCODE_A;
    return {static_cast<UINT>('A' + letter), kLetterScanCodes[letter], false};
  }
  // SDL numbers the digit row 1 to 9, then 0, as the scan codes run.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    int index = scancode - SDL_SCANCODE_1;
    return {static_cast<UINT>(index == 9 ? '0' : '1' + index), static_cast<UINT>(0x02 + index), false};
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    int index = scancode - SDL_SCANCODE_F1;
    return {static_cast<UINT>(VK_F1 + index), static_cast<UINT>(0x3B + index), false};
  }
  for (const KeyEntry& entry : kKeys)
    if (entry.scancode == scancode) return entry.key;
  return {};
}

Uint32 FrameFormat(const HostFrame& frame) {
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return SDL_PIXELFORMAT_UNKNOWN;
  struct Depth {
    int bits;
    Uint32 format;
  };
  // Memory order: 16 bits are 5-6-5 words, 24 bits blue, green, red bytes,
  // 32 bits 0x00RRGGBB words; 8 bits expand to the 32-bit format.
  static const Depth depths[] = {{8, SDL_PIXELFORMAT_RGB888},
                                 {16, SDL_PIXELFORMAT_RGB565},
                                 {24, SDL_PIXELFORMAT_BGR24},
                                 {32, SDL_PIXELFORMAT_RGB888}};
  for (const Depth& depth : depths)
    if (depth.bits == frame.bitsPerPixel)
      return frame.pitch >= frame.width * (depth.bits / 8) ? depth.format : Uint32(SDL_PIXELFORMAT_UNKNOWN);
  return SDL_PIXELFORMAT_UNKNOWN;
}

void DestroyFrameTexture(FrameTexture& texture) {
  if (texture.texture) SDL_DestroyTexture(texture.texture);
  texture = FrameTexture{};
}

bool UploadFrame(SDL_Renderer* renderer, FrameTexture& texture, const HostFrame& frame) {
  const Uint32 format = FrameFormat(frame);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return false;
  if (!texture.texture || texture.format != format || texture.width != frame.width ||
      texture.height != frame.height) {
    DestroyFrameTexture(texture);
    texture.texture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    if (!texture.texture) return false;
    texture = FrameTexture{texture.texture, format, frame.width, frame.height};
  }
  if (frame.bitsPerPixel != 8)
    return SDL_UpdateTexture(texture.texture, nullptr, frame.pixels, frame.pitch) == 0;
  std::uint32_t colours[256] = {};
  if (frame.palette)
    for (int i = 0; i < 256; ++i)
      colours[i] = Rgb(frame.palette[i].rgbRed, frame.palette[i].rgbGreen, frame.palette[i].rgbBlue);
  void* memory = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture.texture, nullptr, &memory, &pitch) != 0) return false;
  for (int y = 0; y < frame.height; ++y) {
    const auto* src = static_cast<const std::uint8_t*>(frame.pixels) + static_cast<std::size_t>(y) * frame.pitch;
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + static_cast<std::size_t>(y) * pitch);
    for (int x = 0; x < frame.width; ++x) dst[x] = colours[src[x]];
  }
  SDL_UnlockTexture(texture.texture);
  return true;
}

SDL_Rect FitRect(int width, int height, int areaWidth, int areaHeight) {
  if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return {0, 0, 0, 0};
  // Compare width / height with areaWidth / areaHeight without rounding.
  const std::int64_t wide = std::int64_t(width) * areaHeight, tall = std::int64_t(height) * areaWidth;
  int w = areaWidth, h = areaHeight;
  if (wide > tall)
    h = static_cast<int>(std::int64_t(areaWidth) * height / width);
  else if (wide < tall)
    w = static_cast<int>(std::int64_t(areaHeight) * width / height);
  return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

SDL_Point UnfitPoint(const SDL_Rect& fit, int width, int height, int x, int y) {
  if (fit.w <= 0 || fit.h <= 0) return {x, y};
  auto scale = [](int v, int origin, int shown, int size) {
    // Floor division, so points left of or above the picture stay negative.
    std::int64_t n = std::int64_t(v - origin) * size;
    std::int64_t q = n / shown;
    if (n % shown != 0 && n < 0) --q;
    return static_cast<int>(q);
  };
  return {scale(x, fit.x, fit.w, width), scale(y, fit.y, fit.h, height)};
}

std::string FindSoundfont() {
  if (const char* chosen = std::getenv("KELM_SOUNDFONT")) return IsFile(chosen) ? chosen : std::string();
  static const char* const places[] = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf3/default-GM.sf3",
  };
  for (const char* place : places)
    if (IsFile(place)) return place;
  return {};
}

}  // namespace kelm::platform
