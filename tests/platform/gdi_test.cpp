// The GDI: brushes and FillRect, device contexts and presenting, device
// capabilities, and StretchDIBits into a window's client framebuffer.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class GdiTest : public PlatformTest {
 protected:
  // A pop-up without a frame whose client area is width × height.
  HWND Window(int width, int height, HBRUSH background = nullptr) {
    RegisterTestClass(0, background);
    return CreateWindowExA(0, "TestClass", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
  }
};

// A picture as one letter per pixel, rows separated by '|'.
std::string Picture(const kt::Pixels& pixels, const std::vector<std::pair<char, std::uint32_t>>& legend) {
  std::string out;
  for (int y = 0; y < pixels.height; ++y) {
    if (y) out += '|';
    for (int x = 0; x < pixels.width; ++x) {
      char c = '?';
      for (auto& [letter, colour] : legend)
        if (pixels.At(x, y) == colour) c = letter;
      out += c;
    }
  }
  return out;
}

const std::vector<std::pair<char, std::uint32_t>> kLegend = {
    {'.', 0x000000}, {'R', 0xFF0000}, {'G', 0x00FF00}, {'B', 0x0000FF}, {'W', 0xFFFFFF}, {'Y', 0xFFFF00}, {'C', 0x00FFFF}};

}  // namespace

TEST_F(GdiTest, FillRectPaintsTheBrushColourClippedToTheClientArea) {
  HWND window = Window(6, 3);
  HDC dc = GetDC(window);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{-10, -10, 2, 2};
  EXPECT_EQ(FillRect(dc, &r, blue), 1);
  RECT right{4, 1, 100, 100};
  EXPECT_EQ(FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  RECT inverted{5, 2, 3, 0};
  EXPECT_EQ(FillRect(dc, &inverted, blue), 1) << "an empty rectangle fills nothing";
  RECT all{0, 0, 6, 3};
  EXPECT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
  EXPECT_EQ(FillRect(dc, &all, reinterpret_cast<HBRUSH>(0x7777)), 0) << "not a brush";
  ReleaseDC(window, dc);
  DeleteObject(blue);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), "BB....|BB..WW|....WW");
  EXPECT_EQ(kt::Live().gdiObjects, 0);
}

TEST_F(GdiTest, ReleasingAContextThatDrewPresentsTheWindowOnce) {
  HWND window = Window(4, 4);
  std::uint64_t before = kt::PresentCount(window);
  HDC dc = GetDC(window);
  EXPECT_EQ(kt::Live().gdiObjects, 1);
  ReleaseDC(window, dc);
  EXPECT_EQ(kt::PresentCount(window), before) << "nothing was drawn";
  dc = GetDC(window);
  RECT r{0, 0, 1, 1};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(kt::PresentCount(window), before + 1);
  EXPECT_EQ(ReleaseDC(window, dc), 0) << "already released";
  EXPECT_EQ(kt::Live().gdiObjects, 0);
}

TEST_F(GdiTest, StockObjectsSurviveDeleteObjectAndBrushesDoNot) {
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(kt::Live().gdiObjects, 1);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(GetStockObject(9999), nullptr);
}

TEST_F(GdiTest, DefaultEraseUsesTheClassBrush) {
  HWND window = Window(3, 2, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  UpdateWindow(window);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), "WWW|WWW");
}

struct CapsCase {
  int bits;
  int sizePalette;
  bool rasterPalette;
};

class DeviceCapsTest : public GdiTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(DeviceCapsTest, CapabilitiesFollowTheDesktopMode) {
  const CapsCase& c = GetParam();
  kt::ResetDesktop({800, 600, c.bits});
  for (HWND window : {static_cast<HWND>(nullptr), Window(10, 10)}) {
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.sizePalette);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.rasterPalette);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
    ReleaseDC(window, dc);
  }
  EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(0x5555), BITSPIXEL), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, DeviceCapsTest,
                         ::testing::Values(CapsCase{8, 256, true}, CapsCase{16, 0, false}, CapsCase{24, 0, false},
                                           CapsCase{32, 0, false}));

namespace {

// A DIB with its colour table, rows padded to four bytes as the format wants.
struct Dib {
  std::vector<BYTE> header;  // BITMAPINFOHEADER and colour table
  std::vector<BYTE> bits;

  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

// 24-bit from rows of letters (top row first), stored bottom-up or top-down.
Dib Dib24(const std::vector<std::string>& rows, bool topDown) {
  int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
  Dib dib;
  dib.header.assign(sizeof(BITMAPINFOHEADER), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::memcpy(dib.header.data(), &h, sizeof h);
  std::size_t stride = (width * 3 + 3) / 4 * 4;
  dib.bits.assign(stride * height, 0xEE);  // padding that must never be shown
  for (int y = 0; y < height; ++y) {
    int stored = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      std::uint32_t colour = 0;
      for (auto& [letter, c] : kLegend)
        if (letter == rows[y][x]) colour = c;
      BYTE* p = dib.bits.data() + stored * stride + x * 3;
      p[0] = static_cast<BYTE>(colour);
      p[1] = static_cast<BYTE>(colour >> 8);
      p[2] = static_cast<BYTE>(colour >> 16);
    }
  }
  return dib;
}

struct StretchCase {
  const char* name;
  bool topDown;
  int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
  const char* expected;  // the 8 × 4 client area afterwards
};

class StretchTest : public GdiTest, public ::testing::WithParamInterface<StretchCase> {};

}  // namespace

// The source picture, 3 × 2:  R G B
//                             Y W C
TEST_P(StretchTest, DrawsTheSourceRectangleIntoTheDestination) {
  const StretchCase& c = GetParam();
  HWND window = Window(8, 4);
  Dib dib = Dib24({"RGB", "YWC"}, c.topDown);
  HDC dc = GetDC(window);
  int lines = StretchDIBits(dc, c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth, c.srcHeight,
                            dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(lines, std::abs(c.srcHeight));
  ReleaseDC(window, dc);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchTest,
    ::testing::Values(
        StretchCase{"TopDownUnscaled", true, 1, 1, 3, 2, 0, 0, 3, 2, "........|.RGB....|.YWC....|........"},
        StretchCase{"BottomUpUnscaled", false, 1, 1, 3, 2, 0, 0, 3, 2, "........|.RGB....|.YWC....|........"},
        StretchCase{"Doubled", true, 0, 0, 6, 4, 0, 0, 3, 2, "RRGGBB..|RRGGBB..|YYWWCC..|YYWWCC.."},
        StretchCase{"MirroredByNegativeDestWidth", true, 3, 0, -3, 2, 0, 0, 3, 2, "BGR.....|CWY.....|........|........"},
        StretchCase{"FlippedByNegativeDestHeight", true, 0, 2, 3, -2, 0, 0, 3, 2, "YWC.....|RGB.....|........|........"},
        StretchCase{"ShrunkToOneColumn", true, 0, 0, 1, 2, 0, 0, 3, 2, "G.......|W.......|........|........"},
        StretchCase{"TopDownSubRectangle", true, 0, 0, 2, 1, 1, 1, 2, 1, "WC......|........|........|........"},
        // A bottom-up bitmap counts ySrc from its bottom row.
        StretchCase{"BottomUpSubRectangle", false, 0, 0, 2, 1, 1, 1, 2, 1, "GB......|........|........|........"},
        StretchCase{"SourceBeyondTheBitmapDrawsOnlyWhatExists", true, 0, 0, 8, 4, 0, 0, 4, 4,
                    "RRGGBB..|YYWWCC..|........|........"},
        StretchCase{"ClippedAtTheClientEdges", true, 6, 3, 3, 2, 0, 0, 3, 2, "........|........|........|......RG"},
        StretchCase{"EntirelyOutside", true, -10, 0, 3, 2, 0, 0, 3, 2, "........|........|........|........"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, EightBitDibsReadOnlyTheColourTableTheyDeclare) {
  HWND window = Window(4, 1);
  // Two colours declared; index 5 has no entry and paints black.
  std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = 4;
  info->bmiHeader.biHeight = -1;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biClrUsed = 2;
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
  table[0] = {0, 0, 255, 0};    // red
  table[1] = {255, 0, 0, 99};   // blue; the reserved byte does not matter
  BYTE bits[4] = {1, 0, 5, 1};
  HDC dc = GetDC(window);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, bits, info, DIB_RGB_COLORS, SRCCOPY), 1);
  ReleaseDC(window, dc);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), "BR.B");
}

TEST_F(GdiTest, UnsupportedDibsAndArgumentsDrawNothing) {
  HWND window = Window(4, 4);
  Dib dib = Dib24({"RG"}, true);
  HDC dc = GetDC(window);
  auto draw = [&](const BITMAPINFO* info, UINT usage, DWORD rop) {
    return StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits.data(), info, usage, rop);
  };
  EXPECT_EQ(draw(dib.Info(), DIB_PAL_COLORS, SRCCOPY), 0);
  EXPECT_EQ(draw(dib.Info(), DIB_RGB_COLORS, 0x00EE0086 /* SRCPAINT */), 0);
  BITMAPINFO rle{};
  rle.bmiHeader = dib.Info()->bmiHeader;
  rle.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(draw(&rle, DIB_RGB_COLORS, SRCCOPY), 0);
  BITMAPINFO zeroWidth{};
  zeroWidth.bmiHeader = dib.Info()->bmiHeader;
  zeroWidth.bmiHeader.biWidth = 0;
  EXPECT_EQ(draw(&zeroWidth, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(draw(nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 0, 1, 0, 0, 2, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
  ReleaseDC(window, dc);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), "....|....|....|....");
}

namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

struct GoldenCase {
  int desktopBits;
  int dibBits;
  std::uint64_t hash;
};

class StretchGoldenTest : public GdiTest, public ::testing::WithParamInterface<GoldenCase> {};

}  // namespace

// A 37 × 23 gradient (rows padded: 37 is not a multiple of four) stretched,
// then mirrored and shrunk, into a 64 × 40 client area; pinned per depth.
TEST_P(StretchGoldenTest, GradientPicturesMatchTheirHash) {
  const GoldenCase& c = GetParam();
  kt::ResetDesktop({1024, 768, c.desktopBits});
  HWND window = Window(64, 40);
  const int width = 37, height = 23;
  std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
  info->bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(c.dibBits), BI_RGB, 0, 0, 0, 0, 0};
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
  for (int i = 0; i < 256; ++i)
    table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
  int bytesPerPixel = c.dibBits / 8;
  std::size_t stride = (width * bytesPerPixel + 3) / 4 * 4;
  std::vector<BYTE> bits(stride * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytesPerPixel; ++b)
        bits[y * stride + x * bytesPerPixel + b] = static_cast<BYTE>(x * 7 + y * 11 + b * 85);
  HDC dc = GetDC(window);
  StretchDIBits(dc, 3, 2, 50, 31, 0, 0, width, height, bits.data(), info, DIB_RGB_COLORS, SRCCOPY);
  StretchDIBits(dc, 63, 39, -20, -12, 5, 4, 30, 18, bits.data(), info, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(window, dc);
  EXPECT_EQ(Fnv1a(kt::ReadClientPixels(window).bgr), c.hash)
      << "desktop " << c.desktopBits << " bits, DIB " << c.dibBits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Depths, StretchGoldenTest,
                         ::testing::Values(GoldenCase{32, 24, 13789430176165895199ull},
                                           GoldenCase{24, 24, 13789430176165895199ull},
                                           GoldenCase{16, 24, 15677638824244324659ull},
                                           // Colours are kept at full precision on an 8-bit desktop.
                                           GoldenCase{8, 24, 13789430176165895199ull},
                                           GoldenCase{32, 8, 9836986558459538015ull},
                                           GoldenCase{16, 8, 5527960309864203770ull}));

TEST_F(GdiTest, SixteenBitDesktopsHoldFiveSixFiveColours) {
  kt::ResetDesktop({640, 480, 16});
  HWND window = Window(1, 1);
  HDC dc = GetDC(window);
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  RECT r{0, 0, 1, 1};
  FillRect(dc, &r, brush);
  ReleaseDC(window, dc);
  DeleteObject(brush);
  // Each channel truncated to its bits, then widened by repeating its top bits.
  EXPECT_EQ(kt::ReadClientPixels(window).At(0, 0), 0x103452u);
}

TEST_F(GdiTest, ExtremeCoordinatesAreClippedWithoutOverflow) {
  HWND window = Window(4, 4);
  Dib dib = Dib24({"RG", "BW"}, false);
  HDC dc = GetDC(window);
  const int big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  const int calls[][8] = {
      {big, big, big, big, 0, 0, 2, 2},      {small, small, big, big, 0, 0, big, big},
      {0, 0, small, small, big, big, 2, 2},  {big, 0, small, 4, small, 0, small, 2},
      {0, 0, 4, 4, small, small, big, big},  {-1, -1, big, big, 1, 1, small, small},
  };
  for (const auto& c : calls)
    StretchDIBits(dc, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], dib.bits.data(), dib.Info(), DIB_RGB_COLORS,
                  SRCCOPY);
  RECT huge{small, small, big, big};
  EXPECT_EQ(FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  ReleaseDC(window, dc);
  EXPECT_EQ(Picture(kt::ReadClientPixels(window), kLegend), "WWWW|WWWW|WWWW|WWWW");
}
