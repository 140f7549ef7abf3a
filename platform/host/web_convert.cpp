// The web host's translations that need no browser: keys by physical
// position (KeyboardEvent.code) and frames of every depth into RGBA.
#include <cstring>

#include "host/web_host.h"

namespace kelm::platform {
namespace {

// The punctuation keys' codes of a US layout, which the layer's headers do not name.
enum : UINT {
  kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD, kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE,
};

struct CodeEntry {
  const char* code;
  WebKey key;
};

// Set-1 scan codes; the extended flag where the key is one of the grey
// block's or the right-hand modifiers, as a keyboard sends them.
const CodeEntry kCodes[] = {
    {"Enter", {VK_RETURN, 0x1C, false}},        {"Escape", {VK_ESCAPE, 0x01, false}},
    {"Backspace", {VK_BACK, 0x0E, false}},      {"Tab", {VK_TAB, 0x0F, false}},
    {"Space", {VK_SPACE, 0x39, false}},         {"Minus", {kVkOemMinus, 0x0C, false}},
    {"Equal", {kVkOemPlus, 0x0D, false}},       {"BracketLeft", {kVkOem4, 0x1A, false}},
    {"BracketRight", {kVkOem6, 0x1B, false}},   {"Backslash", {kVkOem5, 0x2B, false}},
    {"Semicolon", {kVkOem1, 0x27, false}},      {"Quote", {kVkOem7, 0x28, false}},
    {"Backquote", {kVkOem3, 0x29, false}},      {"Comma", {kVkOemComma, 0x33, false}},
    {"Period", {kVkOemPeriod, 0x34, false}},    {"Slash", {kVkOem2, 0x35, false}},
    {"CapsLock", {VK_CAPITAL, 0x3A, false}},    {"F11", {VK_F11, 0x57, false}},
    {"F12", {VK_F12, 0x58, false}},             {"ScrollLock", {VK_SCROLL, 0x46, false}},
    {"Pause", {VK_PAUSE, 0x45, false}},         {"Insert", {VK_INSERT, 0x52, true}},
    {"Home", {VK_HOME, 0x47, true}},            {"PageUp", {VK_PRIOR, 0x49, true}},
    {"Delete", {VK_DELETE, 0x53, true}},        {"End", {VK_END, 0x4F, true}},
    {"PageDown", {VK_NEXT, 0x51, true}},        {"ArrowRight", {VK_RIGHT, 0x4D, true}},
    {"ArrowLeft", {VK_LEFT, 0x4B, true}},       {"ArrowDown", {VK_DOWN, 0x50, true}},
    {"ArrowUp", {VK_UP, 0x48, true}},           {"NumLock", {VK_NUMLOCK, 0x45, true}},
    {"NumpadDivide", {VK_DIVIDE, 0x35, true}},  {"NumpadMultiply", {VK_MULTIPLY, 0x37, false}},
    {"NumpadSubtract", {VK_SUBTRACT, 0x4A, false}}, {"NumpadAdd", {VK_ADD, 0x4E, false}},
    {"NumpadEnter", {VK_RETURN, 0x1C, true}},   {"Numpad1", {VK_NUMPAD1, 0x4F, false}},
    {"Numpad2", {VK_NUMPAD2, 0x50, false}},     {"Numpad3", {VK_NUMPAD3, 0x51, false}},
    {"Numpad4", {VK_NUMPAD4, 0x4B, false}},     {"Numpad5", {VK_NUMPAD5, 0x4C, false}},
    {"Numpad6", {VK_NUMPAD6, 0x4D, false}},     {"Numpad7", {VK_NUMPAD7, 0x47, false}},
    {"Numpad8", {VK_NUMPAD8, 0x48, false}},     {"Numpad9", {VK_NUMPAD9, 0x49, false}},
    {"Numpad0", {VK_NUMPAD0, 0x52, false}},     {"NumpadDecimal", {VK_DECIMAL, 0x53, false}},
    {"ContextMenu", {VK_APPS, 0x5D, true}},     {"ControlLeft", {VK_CONTROL, 0x1D, false}},
    {"ShiftLeft", {VK_SHIFT, 0x2A, false}},     {"AltLeft", {VK_MENU, 0x38, false}},
    {"MetaLeft", {VK_LWIN, 0x5B, true}},        {"ControlRight", {VK_CONTROL, 0x1D, true}},
    {"ShiftRight", {VK_SHIFT, 0x36, false}},    {"AltRight", {VK_MENU, 0x38, true}},
    {"MetaRight", {VK_RWIN, 0x5C, true}},
};

// Set-1 scan codes of A to Z, in alphabetical order.
const UINT kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool StartsWith(const std::string& text, const char* prefix, std::size_t& rest) {
  rest = std::strlen(prefix);
  return text.compare(0, rest, prefix) == 0;
}

std::uint32_t Rgba(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16 | 0xFF000000u; }

}  // namespace

WebKey TranslateKeyCode(const std::string& code) {
  std::size_t at;
  if (StartsWith(code, "Key", at) && code.size() == at + 1 && code[at] >= 'A' && code[at] <= 'Z') {
    const int letter = code[at] - 'A';
    return {static_cast<UINT>('A' + letter), kLetterScanCodes[letter], false};
  }
  // The digit row's scan codes run 1 to 9, then 0.
  if (StartsWith(code, "Digit", at) && code.size() == at + 1 && code[at] >= '0' && code[at] <= '9') {
    const int digit = code[at] - '0';
    return {static_cast<UINT>('0' + digit), static_cast<UINT>(digit == 0 ? 0x0B : 0x01 + digit), false};
  }
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
    const int n = code.size() == 2 ? code[1] - '0' : code[2] >= '0' && code[2] <= '9' ? (code[1] - '0') * 10 + code[2] - '0' : 0;
    if (n >= 1 && n <= 10) return {static_cast<UINT>(VK_F1 + n - 1), static_cast<UINT>(0x3B + n - 1), false};
  }
  for (const CodeEntry& entry : kCodes)
    if (code == entry.code) return entry.key;
  return {};
}

bool ConvertFrameToRgba(const HostFrame& frame, std::uint8_t* out) {
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
  const int bytesPerPixel = frame.bitsPerPixel / 8;
  if ((frame.bitsPerPixel != 8 && frame.bitsPerPixel != 16 && frame.bitsPerPixel != 24 &&
       frame.bitsPerPixel != 32) ||
      frame.pitch < frame.width * bytesPerPixel)
    return false;
  std::uint32_t palette[256];
  if (frame.bitsPerPixel == 8)
    for (int i = 0; i < 256; ++i)
      palette[i] = frame.palette ? Rgba(frame.palette[i].rgbRed, frame.palette[i].rgbGreen, frame.palette[i].rgbBlue)
                                 : Rgba(0, 0, 0);
  const auto* rows = static_cast<const std::uint8_t*>(frame.pixels);
  // Whole words out, so that each row loop is one the compiler vectorises.
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* src = rows + std::size_t(y) * frame.pitch;
    std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(out) + std::size_t(y) * frame.width;
    const int width = frame.width;
    switch (frame.bitsPerPixel) {
      case 8:
        for (int x = 0; x < width; ++x) dst[x] = palette[src[x]];
        break;
      case 16:
        for (int x = 0; x < width; ++x) {
          const unsigned p = src[2 * x] | src[2 * x + 1] << 8;
          const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
          dst[x] = Rgba(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
        }
        break;
      case 24:
        for (int x = 0; x < width; ++x) dst[x] = Rgba(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        break;
      default:
        for (int x = 0; x < width; ++x) {
          std::uint32_t p;
          std::memcpy(&p, src + 4 * x, 4);
          dst[x] = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16 | 0xFF000000u;
        }
    }
  }
  return true;
}

}  // namespace kelm::platform
