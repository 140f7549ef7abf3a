#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "blit.h"
#include "blit_rows.h"
#include "image.h"

using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::PaletteEntry;
using kelmidsp::Point;
using kelmidsp::Rect;
using namespace kelmwdsp;

namespace {

constexpr std::uint8_t untouched = 0xCD;

// A locked buffer as DirectDraw hands it over: the pitch is wider than the
// row, and not a multiple of the pixel size, so that a blit that confuses the
// two, or writes past a row, shows it. Every byte starts as a sentinel.
struct Screen {
    int width, height, bytesPerPixel, pitch;
    std::vector<std::uint8_t> bytes;
    SurfaceLock lock;

    Screen(int width, int height, int bytesPerPixel)
        : width(width), height(height), bytesPerPixel(bytesPerPixel), pitch(width * bytesPerPixel + 10),
          bytes(static_cast<std::size_t>(pitch) * height, untouched) {
        lock.desc.dwSize = sizeof(lock.desc);
        lock.desc.dwWidth = static_cast<DWORD>(width);
        lock.desc.dwHeight = static_cast<DWORD>(height);
        lock.desc.lPitch = pitch;
        lock.desc.lpSurface = bytes.data();
    }

    const std::uint8_t* At(int x, int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * pitch + x * bytesPerPixel;
    }
    std::uint32_t Pixel(int x, int y) const {
        std::uint32_t v = 0;
        for (int i = 0; i < bytesPerPixel; ++i) v |= std::uint32_t{At(x, y)[i]} << (8 * i);
        return v;
    }
    bool Untouched(int x, int y) const {
        return std::all_of(At(x, y), At(x, y) + bytesPerPixel, [](std::uint8_t b) { return b == untouched; });
    }
    bool PaddingUntouched() const {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* end = At(width, y);
            if (!std::all_of(end, end + (pitch - width * bytesPerPixel), [](std::uint8_t b) { return b == untouched; }))
                return false;
        }
        return true;
    }
};

// Every pixel different from its neighbours, so a wrong sample shows.
Image24 Pattern24(int width, int height) {
    Image24 image;
    image.Resize(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.PixelAt(Point(x, y));
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
    return image;
}

Image8 Pattern8(int width, int height) {
    Image8 image;
    image.Resize(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *image.PixelAt(Point(x, y)) = static_cast<std::uint8_t>(x + 31 * y);
    return image;
}

std::uint32_t Bgr(const Image24& image, int x, int y) {
    const std::uint8_t* p = image.PixelAt(Point(x, y));
    return p[0] | p[1] << 8 | p[2] << 16;
}

DDPIXELFORMAT Format(DWORD red, DWORD green, DWORD blue) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    return f;
}

const DDPIXELFORMAT format565 = Format(0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT format888 = Format(0xFF0000, 0x00FF00, 0x0000FF);

// --- The cases that pin the rules, pixel by pixel ------------------------------

// Which source pixel lands on destination pixel (X, Y), if any.
using Sampling = std::function<std::optional<Point>(int X, int Y)>;

struct BlitCase {
    const char* name;
    Point image, buffer;
    Rect dst, src;
    Sampling sample;
};

std::optional<Point> Inside(bool inside, int x, int y) { return inside ? std::optional<Point>(Point(x, y)) : std::nullopt; }

const BlitCase blitCases[] = {
    {"TheFrameCopiesOneToOne", {640, 480}, {640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480},
     [](int X, int Y) { return Inside(true, X, Y); }},
    {"ACopyHangingOffTheTopLeftStartsAtSourcePixel10", {640, 480}, {640, 480}, {-10, -10, 630, 470}, {0, 0, 640, 480},
     [](int X, int Y) { return Inside(X < 630 && Y < 470, X + 10, Y + 10); }},
    {"ACopyPastTheImageEdgeMovesTheDestinationWithIt", {20, 10}, {30, 12}, {5, 1, 25, 11}, {-3, -1, 17, 9},
     [](int X, int Y) { return Inside(X >= 8 && X < 25 && Y >= 2 && Y < 11, X - 8, Y - 2); }},
    {"ACopyPastTheBufferEdgeIsCut", {20, 10}, {16, 8}, {10, 4, 30, 14}, {0, 0, 20, 10},
     [](int X, int Y) { return Inside(X >= 10 && Y >= 4, X - 10, Y - 4); }},
    {"DoublingSamplesEveryPixelTwice", {100, 100}, {200, 200}, {0, 0, 200, 200}, {0, 0, 100, 100},
     [](int X, int Y) { return Inside(true, X / 2, Y / 2); }},
    {"HalvingSamplesEveryOtherPixel", {40, 40}, {20, 20}, {0, 0, 20, 20}, {0, 0, 40, 40},
     [](int X, int Y) { return Inside(true, 2 * X, 2 * Y); }},
    {"ColumnsSamplingPastTheImageAreTrimmed", {4, 1}, {20, 1}, {0, 0, 16, 1}, {0, 0, 8, 1},
     [](int X, int) { return Inside(X < 8, X / 2, 0); }},
    {"RowsAndColumnsSamplingBeforeTheImageAreTrimmed", {10, 10}, {20, 20}, {0, 0, 20, 20}, {-5, -5, 5, 5},
     [](int X, int Y) { return Inside(X >= 10 && Y >= 10, X / 2 - 5, Y / 2 - 5); }},
    {"ARightToLeftDestinationMirrorsTheStretch", {100, 100}, {200, 100}, {200, 0, 0, 100}, {0, 0, 100, 100},
     [](int X, int Y) { return Inside(true, 99 - X / 2, Y); }},
    {"ABottomToTopSourceMirrorsVertically", {10, 10}, {10, 20}, {0, 0, 10, 20}, {0, 10, 10, 0},
     [](int X, int Y) { return Inside(true, X, 9 - Y / 2); }},
    {"AScaleHangingOffTheTopLeftKeepsItsSampling", {100, 100}, {150, 150}, {-50, -20, 150, 180}, {0, 0, 100, 100},
     [](int X, int Y) { return Inside(true, (X + 50) / 2, (Y + 20) / 2); }},
    {"SourcePositionsPast32768PixelsDoNotWrap", {40000, 1}, {8, 1}, {0, 0, 8, 1}, {35000, 0, 35004, 1},
     [](int X, int) { return Inside(true, 35000 + X / 2, 0); }},
    {"AScaleStartingPastTheBufferDrawsNothing", {10, 10}, {20, 20}, {20, 0, 40, 20}, {0, 0, 10, 10},
     [](int, int) { return std::optional<Point>(); }},
    {"AnEmptySourceDrawsNothing", {10, 10}, {20, 20}, {0, 0, 20, 20}, {3, 0, 3, 10},
     [](int, int) { return std::optional<Point>(); }},
    {"AnEmptyDestinationDrawsNothing", {10, 10}, {20, 20}, {5, 0, 5, 20}, {0, 0, 10, 10},
     [](int, int) { return std::optional<Point>(); }},
    {"AnEmptyCopyDrawsNothing", {10, 10}, {20, 20}, {0, 4, 10, 4}, {0, 4, 10, 4},
     [](int, int) { return std::optional<Point>(); }},
};

void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class BlitCases : public testing::TestWithParam<BlitCase> {};

template <class Blit>
void ExpectSampling(const BlitCase& c, int bytesPerPixel) {
    const Image24 image = Pattern24(c.image.x, c.image.y);
    Screen screen(c.buffer.x, c.buffer.y, bytesPerPixel);
    Blit::BlitImage(screen.lock, c.dst, image, c.src);
    int wrong = 0;
    for (int Y = 0; Y < screen.height && wrong < 5; ++Y)
        for (int X = 0; X < screen.width && wrong < 5; ++X) {
            const std::optional<Point> from = c.sample(X, Y);
            if (!from) {
                if (!screen.Untouched(X, Y)) ++wrong, ADD_FAILURE() << "(" << X << ", " << Y << ") was drawn";
            } else if (screen.Pixel(X, Y) != Bgr(image, from->x, from->y)) {
                ++wrong;
                ADD_FAILURE() << "(" << X << ", " << Y << "): expected source (" << from->x << ", " << from->y
                              << ") = 0x" << std::hex << Bgr(image, from->x, from->y) << ", got 0x"
                              << screen.Pixel(X, Y) << std::dec;
            }
        }
    EXPECT_TRUE(screen.PaddingUntouched()) << "a row was written past its end";
}

TEST_P(BlitCases, At24Bits) { ExpectSampling<Blit24To24>(GetParam(), 3); }
TEST_P(BlitCases, At32Bits) { ExpectSampling<Blit24To32>(GetParam(), 4); }

INSTANTIATE_TEST_SUITE_P(Cases, BlitCases, testing::ValuesIn(blitCases),
                         [](const testing::TestParamInfo<BlitCase>& info) { return std::string(info.param.name); });

TEST(Blit, TheFrameArrivesByteForByteOnA24BitScreen) {
    const Image24 frame = Pattern24(640, 480);
    Screen screen(640, 480, 3);
    Blit24To24::BlitImage(screen.lock, frame.GetRect(), frame, frame.GetRect());
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(std::memcmp(screen.At(0, y), frame.rows[y], 640 * 3), 0) << "row " << y;
}

TEST(Blit, ScreensKeepTheTopBitsOfEachChannel) {
    Image24 image;
    image.Resize(Point(3, 1));
    const std::uint8_t colours[] = {255, 255, 255, 0, 0, 0, 0x18, 0x0C, 0x08};
    std::memcpy(image.pixels.data(), colours, sizeof colours);
    Screen screen(3, 1, 2);
    Blit24To16::BlitImage(screen.lock, image.GetRect(), image, image.GetRect(), MakeMaskShifts(format565));
    EXPECT_EQ(screen.Pixel(0, 0), 0xFFFFu);
    EXPECT_EQ(screen.Pixel(1, 0), 0u);
    EXPECT_EQ(screen.Pixel(2, 0), 0x0863u);

    // A mask wider than a channel gets the channel in its top eight bits.
    Image8 indexed;
    indexed.Resize(Point(2, 1));
    indexed.pixels[1] = 1;
    ColourTable table;
    table.entries = {{255, 255, 255, 0}, {0x18, 0x0C, 0x08, 0}};
    table.shifts = MakeMaskShifts(Format(0x3FF00000, 0x000FFC00, 0x000003FF));
    Screen wide(2, 1, 4);
    Blit8To32::BlitImage(wide.lock, indexed.GetRect(), indexed, indexed.GetRect(), table);
    EXPECT_EQ(wide.Pixel(0, 0), 0x3FCFF3FCu);
    EXPECT_EQ(wide.Pixel(1, 0), 0x0200C060u);
}

TEST(Blit, MaskShiftsComeFromTheLowestBitAndWidthOfEachMask) {
    const MaskShifts s = MakeMaskShifts(format565);
    EXPECT_EQ((std::vector<int>{s.blue, s.green, s.red, s.blueBits, s.greenBits, s.redBits}),
              (std::vector<int>{0, 5, 11, 5, 6, 5}));
    const MaskShifts empty = MakeMaskShifts(Format(0, 0, 0));
    EXPECT_EQ((std::vector<int>{empty.blue, empty.blueBits}), (std::vector<int>{32, 0}));
}

TEST(Blit, IndexedImagesTakeTheirColoursFromTheTable) {
    Image8 image;
    image.Resize(Point(3, 1));
    image.pixels[0] = 1, image.pixels[1] = 2, image.pixels[2] = 200;
    ColourTable table;
    table.entries = {{0, 0, 0, 0}, {0x18, 0x0C, 0x08, 0}, {255, 255, 255, 0}};  // shorter than 256
    table.shifts = MakeMaskShifts(format565);
    Screen screen16(3, 1, 2);
    Blit8To16::BlitImage(screen16.lock, image.GetRect(), image, image.GetRect(), table);
    EXPECT_EQ(screen16.Pixel(0, 0), 0x0863u);
    EXPECT_EQ(screen16.Pixel(1, 0), 0xFFFFu);
    EXPECT_EQ(screen16.Pixel(2, 0), 0u) << "an index past the table's end is black";

    table.shifts = MakeMaskShifts(format888);
    Screen screen32(3, 1, 4);
    Blit8To32::BlitImage(screen32.lock, image.GetRect(), image, image.GetRect(), table);
    EXPECT_EQ(screen32.Pixel(0, 0), 0x00080C18u);
    Screen screen8(3, 1, 1);
    Blit8To8::BlitImage(screen8.lock, image.GetRect(), image, image.GetRect());
    EXPECT_EQ(screen8.Pixel(2, 0), 200u) << "an 8-bit screen gets the index itself";
}

// --- Each processor level's row loops ------------------------------------------

using kelmwdsp::blit_rows::Level;

// Runs a test with the row loops of one level, where the processor has it,
// and gives the blits their best level back afterwards.
class BlitAtLevel : public testing::TestWithParam<Level> {
protected:
    void SetUp() override {
        if (!kelmwdsp::blit_rows::UseLevel(GetParam()))
            GTEST_SKIP() << "this processor has no " << kelmwdsp::blit_rows::LevelName(GetParam());
    }
    void TearDown() override { kelmwdsp::blit_rows::UseLevel(kelmwdsp::blit_rows::BestLevel()); }
};

std::string LevelTestName(const testing::TestParamInfo<Level>& info) {
    return kelmwdsp::blit_rows::LevelName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Levels, BlitAtLevel, testing::ValuesIn(kelmwdsp::blit_rows::allLevels), LevelTestName);

TEST(BlitLevels, TheBlitsStartWithTheBestLevelTheProcessorHas) {
    EXPECT_EQ(kelmwdsp::blit_rows::ActiveLevel(), kelmwdsp::blit_rows::BestLevel());
    EXPECT_TRUE(kelmwdsp::blit_rows::Supported(Level::onePixel)) << "every processor runs the one-pixel loops";
}

// --- Every member against a plain model of the rules -------------------------

// The rules written out pixel by pixel, with every test in the inner loop that
// the blits hoist out of it.
template <class Image, class Value>
void ModelBlit(Screen& screen, Rect dst, const Image& image, Rect src, Value value) {
    auto put = [&](std::int64_t X, std::int64_t Y, int sx, int sy) {
        if (X < 0 || Y < 0 || X >= screen.width || Y >= screen.height) return;
        if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) return;
        const std::uint32_t v = value(image, sx, sy);
        std::uint8_t* p = screen.bytes.data() + Y * screen.pitch + X * screen.bytesPerPixel;
        for (int i = 0; i < screen.bytesPerPixel; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    if (std::int64_t{dst.right} - dst.left == std::int64_t{src.right} - src.left &&
        std::int64_t{dst.bottom} - dst.top == std::int64_t{src.bottom} - src.top) {
        if (src.left == src.right || src.top == src.bottom) return;
        const std::int64_t l = std::min(src.left, src.right), r = std::max(src.left, src.right);
        const std::int64_t t = std::min(src.top, src.bottom), b = std::max(src.top, src.bottom);
        // Only image pixels can be drawn, so the walk may skip the rest.
        for (std::int64_t j = std::max<std::int64_t>(t, 0); j < std::min<std::int64_t>(b, image.height); ++j)
            for (std::int64_t i = std::max<std::int64_t>(l, 0); i < std::min<std::int64_t>(r, image.width); ++i)
                put(dst.left + (i - l), dst.top + (j - t), static_cast<int>(i), static_cast<int>(j));
        return;
    }
    std::int64_t L = dst.left, T = dst.top, R = dst.right, B = dst.bottom;
    std::int64_t l = src.left, t = src.top, r = src.right, b = src.bottom;
    if (R == L || B == T || r == l || b == t) return;
    if (R < L) std::swap(L, R), std::swap(l, r);
    if (B < T) std::swap(T, B), std::swap(t, b);
    const std::int64_t du = (r - l) * 65536 / (R - L), dv = (b - t) * 65536 / (B - T);
    const std::int64_t u0 = l * 65536 - (r < l), v0 = t * 65536 - (b < t);
    // Only buffer pixels can be drawn, so the walk may skip the rest.
    for (std::int64_t Y = std::max<std::int64_t>(T, 0); Y < std::min<std::int64_t>(B, screen.height); ++Y)
        for (std::int64_t X = std::max<std::int64_t>(L, 0); X < std::min<std::int64_t>(R, screen.width); ++X) {
            const std::int64_t u = u0 + (X - L) * du, v = v0 + (Y - T) * dv;
            // Floor division, so that positions just left of 0 stay outside.
            put(X, Y, static_cast<int>(u >> 16), static_cast<int>(v >> 16));
        }
}

std::uint32_t Build(const MaskShifts& s, std::uint32_t blue, std::uint32_t green, std::uint32_t red) {
    auto channel = [](std::uint32_t c, int shift, int bits) { return bits == 0 ? 0 : (c >> (8 - bits)) << shift; };
    return channel(blue, s.blue, s.blueBits) | channel(green, s.green, s.greenBits) | channel(red, s.red, s.redBits);
}

ColourTable RandomTable(std::mt19937& random, const DDPIXELFORMAT& format) {
    ColourTable table;
    table.entries.resize(256);
    for (PaletteEntry& e : table.entries) {
        e.blue = static_cast<std::uint8_t>(random());
        e.green = static_cast<std::uint8_t>(random());
        e.red = static_cast<std::uint8_t>(random());
    }
    table.shifts = MakeMaskShifts(format);
    return table;
}

Rect RandomRect(std::mt19937& random) {
    std::uniform_int_distribution<int> coordinate(-40, 80);
    return Rect(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
}

// Random rectangles in every direction around a 37 x 23 image and a 50 x 30
// buffer; half the cases have equal sizes and take the copy path.
template <class Blit, class Source, class Converter, class Value>
void ExpectModel(const char* member, int bytesPerPixel, const Source& image, const Converter& converter, Value value) {
    std::mt19937 random(1234);
    for (int n = 0; n < 400; ++n) {
        const Rect src = RandomRect(random);
        Rect dst = RandomRect(random);
        if (n % 2 == 0) dst = Rect(dst.left, dst.top, dst.left + src.GetSize().x, dst.top + src.GetSize().y);
        Screen actual(50, 30, bytesPerPixel), expected(50, 30, bytesPerPixel);
        Blit::BlitImage(actual.lock, dst, image, src, converter);
        ModelBlit(expected, dst, image, src, value);
        ASSERT_TRUE(actual.bytes == expected.bytes)
            << member << ": dst (" << dst.left << ", " << dst.top << ", " << dst.right << ", " << dst.bottom << ") src ("
            << src.left << ", " << src.top << ", " << src.right << ", " << src.bottom << ")";
    }
}

TEST_P(BlitAtLevel, EveryMemberDrawsWhatThePixelRulesSay) {
    std::mt19937 random(99);
    const Image24 image24 = Pattern24(37, 23);
    const Image8 image8 = Pattern8(37, 23);
    const auto bgr = [](const Image24& image, int x, int y) { return Bgr(image, x, y); };
    const auto index = [](const Image8& image, int x, int y) { return std::uint32_t{*image.PixelAt(Point(x, y))}; };
    const auto masked = [](const MaskShifts& s) {
        return [s](const Image24& image, int x, int y) {
            const std::uint8_t* p = image.PixelAt(Point(x, y));
            return Build(s, p[0], p[1], p[2]);
        };
    };
    const auto tabled = [](const ColourTable& table) {
        return [table](const Image8& image, int x, int y) {
            const PaletteEntry& e = table.entries[*image.PixelAt(Point(x, y))];
            return Build(table.shifts, e.blue, e.green, e.red);
        };
    };
    const ColourTable table565 = RandomTable(random, format565), table888 = RandomTable(random, format888);
    const MaskShifts shifts565 = MakeMaskShifts(format565);
    const MaskShifts odd = MakeMaskShifts(Format(0x7C00, 0x03E0, 0x001F));  // 5-5-5

    ExpectModel<Blit8To8>("8 to 8", 1, image8, NoConversion(), index);
    ExpectModel<Blit8To16>("8 to 16", 2, image8, table565, tabled(table565));
    ExpectModel<Blit8To24>("8 to 24", 3, image8, table888, tabled(table888));
    ExpectModel<Blit8To32>("8 to 32", 4, image8, table888, tabled(table888));
    ExpectModel<Blit24To16>("24 to 16, 5-6-5", 2, image24, shifts565, masked(shifts565));
    ExpectModel<Blit24To16>("24 to 16, 5-5-5", 2, image24, odd, masked(odd));
    ExpectModel<Blit24To24>("24 to 24", 3, image24, NoConversion(), bgr);
    ExpectModel<Blit24To32>("24 to 32", 4, image24, NoConversion(), bgr);
}

TEST(BlitModel, RectanglesFarOutsideTheBufferAndImageDrawNothingAndReadNothing) {
    const Image24 image = Pattern24(8, 8);
    const int big = 2147483647, small = -2147483647 - 1;
    const Rect rects[] = {{small, small, big, big}, {big - 4, 0, big, 4}, {small, 0, small + 4, 4}, {0, 0, big, 1}};
    for (const Rect& dst : rects)
        for (const Rect& src : rects) {
            Screen actual(16, 16, 3), expected(16, 16, 3);
            Blit24To24::BlitImage(actual.lock, dst, image, src);
            ModelBlit(expected, dst, image, src, [](const Image24& i, int x, int y) { return Bgr(i, x, y); });
            EXPECT_TRUE(actual.bytes == expected.bytes);
        }
}

// --- Golden hashes per depth -----------------------------------------------

std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// A copy, a clipped copy, a stretch and a mirrored shrink into one buffer.
template <class Blit, class Source, class Converter>
std::uint32_t Scene(int bytesPerPixel, const Source& image, const Converter& converter) {
    Screen screen(64, 48, bytesPerPixel);
    Blit::BlitImage(screen.lock, Rect(0, 0, 37, 23), image, image.GetRect(), converter);
    Blit::BlitImage(screen.lock, Rect(50, 40, 87, 63), image, image.GetRect(), converter);
    Blit::BlitImage(screen.lock, Rect(-7, 20, 60, 45), image, Rect(3, 2, 30, 20), converter);
    Blit::BlitImage(screen.lock, Rect(63, 47, 40, 30), image, image.GetRect(), converter);
    return Fnv1a(screen.bytes);
}

TEST_P(BlitAtLevel, EachDepthGivesItsPinnedPicture) {
    std::mt19937 random(7);
    const Image24 image24 = Pattern24(37, 23);
    const Image8 image8 = Pattern8(37, 23);
    const ColourTable table565 = RandomTable(random, format565), table888 = RandomTable(random, format888);
    const struct {
        const char* member;
        std::uint32_t hash, golden;
    } results[] = {
        {"8 to 8", Scene<Blit8To8>(1, image8, NoConversion()), 0xE1950132u},
        {"8 to 16", Scene<Blit8To16>(2, image8, table565), 0x35171B11u},
        {"8 to 24", Scene<Blit8To24>(3, image8, table888), 0xEF7FCB3Bu},
        {"8 to 32", Scene<Blit8To32>(4, image8, table888), 0x2F6E60C7u},
        {"24 to 16", Scene<Blit24To16>(2, image24, MakeMaskShifts(format565)), 0x88FF0D78u},
        {"24 to 24", Scene<Blit24To24>(3, image24, NoConversion()), 0x274EE6BDu},
        {"24 to 32", Scene<Blit24To32>(4, image24, NoConversion()), 0x60E2CEB3u},
    };
    for (const auto& r : results)
        EXPECT_EQ(r.hash, r.golden) << r.member << std::hex << ": expected 0x" << r.golden << ", got 0x" << r.hash;
}

}  // namespace
