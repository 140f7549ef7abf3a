// The SDL2 host's translations, which need no display (keys, frame uploads
// through SDL's software renderer, the full-screen fit, texts), and the choice of host, which does: run under
// with_xvfb.sh the SDL2 host must be chosen when asked for, and a test
// program must still get the test host when nothing is asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl_host.h"
#include "kernel/codepage_internal.h"
#include "kelm_testing.h"

namespace kp = kelm::platform;
namespace kt = kelm::testing;

namespace {

struct KeyCase {
  SDL_Scancode scancode;
  UINT vk;
  UINT scanCode;
  bool extended;
};

const KeyCase kKeyCases[] = {
    {SDL_SCANCODE_F4, VK_F4, 0x3E, false},        {SDL_SCANCODE_F11, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false},      {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},           {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},           {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},     {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
};

TEST(SdlHostKeys, KeysArriveWithTheirVirtualKeyAndScanCodes) {
  for (const KeyCase& c : kKeyCases) {
    const kp::HostKey key = kp::TranslateScancode(c.scancode);
    EXPECT_EQ(key.vk, c.vk) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key.scanCode, c.scanCode) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key.extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
  EXPECT_EQ(kp::TranslateScancode(SDL_SCANCODE_AUDIOMUTE).vk, 0u) << "a key the desktop has no code for";
}

// A 2 × 2 frame whose rows are `pitch` bytes apart, padding filled with 0xEE
// so that reading past a row shows.
std::vector<std::uint8_t> Frame(int bytesPerPixel, int pitch, const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch) * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    std::memcpy(memory.data() + y * pitch, rows.data() + y * 2 * bytesPerPixel, 2 * bytesPerPixel);
  return memory;
}

// A software renderer drawing into a 2 × 2 surface: the host's upload and
// SDL's own drawing, without a display.
class SurfaceRenderer {
 public:
  SurfaceRenderer()
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGB888)),
        renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
  ~SurfaceRenderer() {
    kp::DestroyFrameTexture(texture);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  SDL_Renderer* renderer() const { return renderer_; }

  // The frame uploaded into `texture` and drawn over the surface, as 0x00RRGGBB pixels.
  std::vector<std::uint32_t> Show(const kp::HostFrame& frame) {
    if (!kp::UploadFrame(renderer_, texture, frame)) return {};
    SDL_RenderCopy(renderer_, texture.texture, nullptr, nullptr);
    SDL_RenderFlush(renderer_);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        pixels.push_back(static_cast<const std::uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x] & 0xFFFFFF);
    return pixels;
  }

  kp::FrameTexture texture;

 private:
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
};

struct DepthCase {
  int bits;
  Uint32 format;                   // the texture's format: the frame's own memory layout
  std::vector<std::uint8_t> rows;  // 2 × 2 pixels, top row first
  std::vector<std::uint32_t> shown;
  int slack = 0;  // per channel: SDL widens 5 and 6 bits by its own rounding
};

// Whether every channel of every pixel is within `slack` of the expected one.
bool Near(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& expected, int slack) {
  if (got.size() != expected.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(int(got[i] >> shift & 0xFF) - int(expected[i] >> shift & 0xFF)) > slack) return false;
  return true;
}

std::string Hex(const std::vector<std::uint32_t>& pixels) {
  std::string text;
  char buffer[12];
  for (std::uint32_t p : pixels) text += (std::snprintf(buffer, sizeof buffer, "%06X ", p), buffer);
  return text;
}

TEST(SdlHostFrames, EveryDepthIsUploadedInItsOwnFormatAndShowsAsRgbAcrossAWidePitch) {
  RGBQUAD palette[256] = {};
  palette[1] = {0x30, 0x20, 0x10, 0};
  palette[255] = {0xFF, 0xFF, 0xFF, 0};
  const DepthCase cases[] = {
      {8, SDL_PIXELFORMAT_RGB888, {0, 1, 255, 1}, {0x000000, 0x102030, 0xFFFFFF, 0x102030}},
      // 5-6-5: red 31 and green 63 widen to 255, blue 16 to 0x84.
      {16, SDL_PIXELFORMAT_RGB565, {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x00, 0xFF, 0xFF}, {0xFF0000, 0x00FF00, 0x000084, 0xFFFFFF}, 1},
      {24, SDL_PIXELFORMAT_BGR24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
      {32, SDL_PIXELFORMAT_RGB888, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
  };
  SurfaceRenderer target;
  ASSERT_NE(target.renderer(), nullptr) << SDL_GetError();
  // One texture for all of them in turn: a frame of another depth makes it again.
  for (const DepthCase& c : cases) {
    const int bytes = c.bits / 8, pitch = 2 * bytes + 5;
    std::vector<std::uint8_t> memory = Frame(bytes, pitch, c.rows);
    kp::HostFrame frame{memory.data(), 2, 2, pitch, c.bits, palette};
    EXPECT_EQ(kp::FrameFormat(frame), c.format) << c.bits << " bits: " << SDL_GetPixelFormatName(kp::FrameFormat(frame));
    const std::vector<std::uint32_t> shown = target.Show(frame);
    EXPECT_TRUE(Near(shown, c.shown, c.slack)) << c.bits << " bits: " << Hex(shown) << "expected " << Hex(c.shown);
    EXPECT_EQ(target.texture.format, c.format) << c.bits << " bits";
  }
}

TEST(SdlHostFrames, FramesThatCannotBeShownAreRefusedAndLeaveTheTexture) {
  std::vector<std::uint8_t> memory(64, 0);
  SurfaceRenderer target;
  ASSERT_NE(target.renderer(), nullptr) << SDL_GetError();
  kp::HostFrame good{memory.data(), 2, 2, 8, 32, nullptr};
  ASSERT_FALSE(target.Show(good).empty());
  SDL_Texture* before = target.texture.texture;
  const kp::HostFrame refused[] = {
      {memory.data(), 2, 2, 8, 12, nullptr},   // no such depth
      {memory.data(), 4, 2, 8, 32, nullptr},   // rows overlap: pitch below the row
      {nullptr, 2, 2, 8, 32, nullptr},         // no pixels
      {memory.data(), 0, 2, 8, 32, nullptr},   // empty
  };
  for (const kp::HostFrame& frame : refused) {
    EXPECT_EQ(kp::FrameFormat(frame), Uint32(SDL_PIXELFORMAT_UNKNOWN));
    EXPECT_FALSE(kp::UploadFrame(target.renderer(), target.texture, frame))
        << frame.width << "x" << frame.height << " at " << frame.bitsPerPixel;
    EXPECT_EQ(target.texture.texture, before) << "a refused frame leaves the texture as it was";
  }
  kp::HostFrame noPalette{memory.data(), 2, 2, 8, 8, nullptr};
  memory[0] = 7;
  EXPECT_EQ(target.Show(noPalette)[0], 0u) << "an indexed frame without a palette shows black";
}

TEST(SdlHostFullScreen, TheFieldFitsTheScreenWithItsAspectAndMouseMapsBack) {
  struct Case {
    int width, height, areaWidth, areaHeight;
    SDL_Rect fit;
  };
  const Case cases[] = {
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},   // bars above and below
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}}, // bars left and right
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {640, 480, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SDL_Rect fit = kp::FitRect(c.width, c.height, c.areaWidth, c.areaHeight);
    EXPECT_TRUE(fit.x == c.fit.x && fit.y == c.fit.y && fit.w == c.fit.w && fit.h == c.fit.h)
        << c.areaWidth << "x" << c.areaHeight << ": got " << fit.x << "," << fit.y << " " << fit.w << "x" << fit.h;
  }
  const SDL_Rect fit = kp::FitRect(640, 480, 1280, 1024);
  const SDL_Point centre = kp::UnfitPoint(fit, 640, 480, 641, 513);
  EXPECT_EQ(centre.x, 320);
  EXPECT_EQ(centre.y, 240);
  const SDL_Point inBar = kp::UnfitPoint(fit, 640, 480, 0, 0);
  EXPECT_EQ(inBar.x, 0);
  EXPECT_EQ(inBar.y, -16) << "a point in the bar above the field is above the screen";
}

TEST(SdlHostTexts, Cp932TextsBecomeUtf8) {
  // This literal is compiled to CP932, as the program's own texts are.
  EXPECT_EQ(kp::Cp932ToUtf8("Lumo エラー"), std::string(reinterpret_cast<const char*>(u8"Lumo エラー")));
  EXPECT_EQ(kp::Cp932ToUtf8(std::string("a\x81", 2)), "a\xEF\xBF\xBD") << "a lead byte at the end";
  EXPECT_EQ(kp::Cp932ToUtf8(std::string("\xFF" "b", 2)), "\xEF\xBF\xBD" "b") << "a byte that is no character";
  EXPECT_EQ(kp::Cp932ToUtf8(""), "");
}

TEST(SdlHostChoice, ATestProgramGetsTheTestHostUnlessItAsks) {
  EXPECT_EQ(kt::HostChosenFor(nullptr), "test");
  EXPECT_EQ(kt::HostChosenFor("test"), "test");
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    EXPECT_EQ(kt::HostChosenFor("sdl2"), "test") << "no display: SDL's video cannot start";
    GTEST_SKIP() << "no display: the SDL2 host itself is chosen only under with_xvfb.sh";
  }
  EXPECT_EQ(kt::HostChosenFor("sdl2"), "sdl2") << "DISPLAY=" << display;
}

}  // namespace
