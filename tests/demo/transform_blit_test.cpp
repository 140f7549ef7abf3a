#include "transform_blit.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Colour24 kUntouched{0xEE, 0xEE, 0xEE};
constexpr Colour24 kKey{1, 2, 3};

bool Same(const std::uint8_t* p, Colour24 c) {
    return p[0] == c.blue && p[1] == c.green && p[2] == c.red;
}

void Put(Image24& image, Point p, Colour24 c) {
    std::uint8_t* px = image.PixelAt(p);
    px[0] = c.blue;
    px[1] = c.green;
    px[2] = c.red;
}

void Fill(Image24& image, Colour24 c) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) Put(image, Point(x, y), c);
}

Image24 Sized(Point size, Colour24 c) {
    Image24 image;
    image.Resize(size);
    Fill(image, c);
    return image;
}

// Every pixel a colour of its own, none of them the key or the untouched grey.
Colour24 SourceColour(Point p) {
    return {static_cast<std::uint8_t>(10 + p.x), static_cast<std::uint8_t>(10 + p.y), 0x33};
}

Image24 PatternSource(Point size) {
    Image24 image;
    image.Resize(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) Put(image, Point(x, y), SourceColour(Point(x, y)));
    return image;
}

std::string Describe(const std::uint8_t* p) {
    std::ostringstream s;
    s << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ")";
    return s.str();
}

bool Inside(Rect r, Point p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

struct MappingCase {
    const char* name;
    Point sourceSize;
    Rect sourceRect;
    Point sourcePivot;
    Point destinationSize;
    Rect destinationRect;
    Point destinationPivot;
    double angle;
    double scaleX;
    double scaleY;
    Rect drawn;                  // the only destination pixels that change
    Point (*sourceOf)(Point d);  // the source pixel that each of them shows
};

// The far edge of each row is cut one pixel short whenever the source
// positions carry a half (the rounding offset), so the last column of an
// unturned copy stays undrawn; the cases below include that cut.
const MappingCase kMappingCases[] = {
    {"UnturnedCopyIsOffsetByThePivots", {8, 6}, {0, 0, 8, 6}, {0, 0},
     {40, 30}, {15, 5, 35, 25}, {20, 10}, 0.0, 1.0, 1.0,
     {20, 10, 27, 16}, [](Point d) { return Point(d.x - 20, d.y - 10); }},
    {"TenByTenDropsItsLastColumn", {10, 10}, {0, 0, 10, 10}, {5, 5},
     {120, 120}, {100, 100, 110, 110}, {105, 105}, 0.0, 1.0, 1.0,
     {100, 100, 109, 110}, [](Point d) { return Point(d.x - 100, d.y - 100); }},
    {"CornerSwappedRectanglesAreNormalised", {8, 6}, {8, 6, 0, 0}, {0, 0},
     {40, 30}, {35, 25, 15, 5}, {20, 10}, 0.0, 1.0, 1.0,
     {20, 10, 27, 16}, [](Point d) { return Point(d.x - 20, d.y - 10); }},
    // Right along a destination row walks up the source, down a column walks
    // right; the top and bottom source rows fall to the row cuts.
    {"QuarterTurn", {5, 5}, {0, 0, 5, 5}, {2, 2},
     {20, 20}, {0, 0, 20, 20}, {10, 10}, kPi / 2, 1.0, 1.0,
     {9, 8, 12, 13}, [](Point d) { return Point(d.y - 8, 12 - d.x); }},
    {"ScaleXTwoDrawsEachColumnTwice", {4, 2}, {0, 0, 4, 2}, {0, 0},
     {30, 20}, {0, 0, 30, 20}, {10, 10}, 0.0, 2.0, 1.0,
     {9, 10, 17, 12}, [](Point d) { return Point((d.x - 9) / 2, d.y - 10); }},
    {"DestinationRectangleReachingOutAboveLeft", {8, 6}, {0, 0, 8, 6}, {0, 0},
     {10, 10}, {-3, -2, 5, 4}, {-3, -2}, 0.0, 1.0, 1.0,
     {0, 0, 4, 4}, [](Point d) { return Point(d.x + 3, d.y + 2); }},
    {"DestinationRectangleReachingOutBelowRight", {8, 6}, {0, 0, 8, 6}, {0, 0},
     {10, 10}, {6, 7, 14, 13}, {6, 7}, 0.0, 1.0, 1.0,
     {6, 7, 10, 10}, [](Point d) { return Point(d.x - 6, d.y - 7); }},
    {"SourceRectangleReachingOutBelowRight", {8, 6}, {4, 3, 12, 9}, {0, 0},
     {30, 30}, {0, 0, 30, 30}, {10, 10}, 0.0, 1.0, 1.0,
     {14, 13, 17, 16}, [](Point d) { return Point(d.x - 10, d.y - 10); }},
    {"SourceRectangleReachingOutAboveLeft", {8, 6}, {-4, -3, 3, 2}, {0, 0},
     {30, 30}, {0, 0, 30, 30}, {10, 10}, 0.0, 1.0, 1.0,
     {10, 10, 12, 12}, [](Point d) { return Point(d.x - 10, d.y - 10); }},
};

class TransformBlitMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(TransformBlitMapping, DrawsExactlyTheMappedPixels) {
    const MappingCase& c = GetParam();
    const Image24 source = PatternSource(c.sourceSize);
    Image24 destination = Sized(c.destinationSize, kUntouched);

    TransformBlit(destination, c.destinationPivot, c.destinationRect, source, c.sourcePivot,
                  c.sourceRect, kKey, c.angle, c.scaleX, c.scaleY);

    int wrong = 0;
    for (int y = 0; y < destination.height; ++y) {
        for (int x = 0; x < destination.width; ++x) {
            const Point d(x, y);
            const std::uint8_t* got = destination.PixelAt(d);
            if (Inside(c.drawn, d)) {
                const Point s = c.sourceOf(d);
                const Colour24 want = SourceColour(s);
                if (!Same(got, want) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected source pixel ("
                                  << s.x << ", " << s.y << "), got " << Describe(got);
                }
            } else if (!Same(got, kUntouched) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside the drawn area "
                              << "changed to " << Describe(got);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "wrong pixels in all";
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformBlitMapping, testing::ValuesIn(kMappingCases),
                         [](const testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

struct NothingCase {
    const char* name;
    Rect destinationRect;
    Rect sourceRect;
    double angle;
    double scaleX;
    double scaleY;
};

// On a 40 x 30 destination from an 8 x 6 source.
const NothingCase kNothingCases[] = {
    {"ScaleXZero", {0, 0, 40, 30}, {0, 0, 8, 6}, 0.0, 0.0, 1.0},
    {"ScaleYZero", {0, 0, 40, 30}, {0, 0, 8, 6}, 0.0, 1.0, 0.0},
    {"ScaleBelowOne256th", {0, 0, 40, 30}, {0, 0, 8, 6}, 0.0, 1.0 / 512, 1.0},
    {"RectangleLeftOfTheDestination", {-20, 0, 0, 30}, {0, 0, 8, 6}, 0.0, 1.0, 1.0},
    {"RectangleAboveTheDestination", {0, -20, 40, 0}, {0, 0, 8, 6}, 0.0, 1.0, 1.0},
    {"RectangleRightOfTheDestination", {40, 0, 60, 30}, {0, 0, 8, 6}, 0.0, 1.0, 1.0},
    {"RectangleBelowTheDestination", {0, 30, 40, 50}, {0, 0, 8, 6}, 0.0, 1.0, 1.0},
    {"SourceRectangleOutsideTheSource", {0, 0, 40, 30}, {8, 0, 20, 6}, 0.0, 1.0, 1.0},
    {"ScaleNotANumber", {0, 0, 40, 30}, {0, 0, 8, 6}, 0.0,
     std::numeric_limits<double>::quiet_NaN(), 1.0},
    {"ScaleBeyond24Dot8", {0, 0, 40, 30}, {0, 0, 8, 6}, 0.0, 1e12, 1.0},
    {"AngleInfinite", {0, 0, 40, 30}, {0, 0, 8, 6}, std::numeric_limits<double>::infinity(),
     1.0, 1.0},
};

class TransformBlitNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(TransformBlitNothing, LeavesTheDestinationAsItWas) {
    const NothingCase& c = GetParam();
    const Image24 source = PatternSource(Point(8, 6));
    Image24 destination = Sized(Point(40, 30), kUntouched);
    const Image24 before = destination;

    TransformBlit(destination, Point(20, 15), c.destinationRect, source, Point(4, 3), c.sourceRect,
                  kKey, c.angle, c.scaleX, c.scaleY);

    EXPECT_EQ(destination.pixels, before.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformBlitNothing, testing::ValuesIn(kNothingCases),
                         [](const testing::TestParamInfo<NothingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TransformBlitKey, SkipsOnlyPixelsEqualToTheKeyInAllThreeBytes) {
    // Five columns, as the unturned copy leaves its last one undrawn.
    Image24 source = PatternSource(Point(5, 1));
    Put(source, Point(0, 0), kKey);
    Put(source, Point(1, 0), {kKey.blue ^ 1, kKey.green, kKey.red});
    Put(source, Point(2, 0), {kKey.blue, kKey.green ^ 1, kKey.red});
    Put(source, Point(3, 0), {kKey.blue, kKey.green, kKey.red ^ 1});
    Image24 destination = Sized(Point(8, 2), kUntouched);
    const Colour24 under{7, 8, 9};
    Put(destination, Point(0, 0), under);

    TransformBlit(destination, Point(0, 0), Rect(0, 0, 5, 1), source, Point(0, 0), Rect(0, 0, 5, 1),
                  kKey, 0.0, 1.0, 1.0);

    EXPECT_TRUE(Same(destination.PixelAt(Point(0, 0)), under))
        << "keyed pixel drew " << Describe(destination.PixelAt(Point(0, 0)));
    for (int x = 1; x < 4; ++x) {
        EXPECT_TRUE(Same(destination.PixelAt(Point(x, 0)), Colour24::FromPixel(source.PixelAt(Point(x, 0)))))
            << "pixel " << x << " differs from the key in one byte and must be drawn, got "
            << Describe(destination.PixelAt(Point(x, 0)));
    }
}

// A shrunk source steps more than a pixel per destination pixel; the cut at
// the start of a row must then still land inside the source rectangle. The
// rectangle is framed by a poison colour that may never reach the
// destination, over a sweep of angles, scales and pivots that includes rows
// whose start cut a truncating 24.8 quotient would leave just outside.
TEST(TransformBlitShrunk, NeverReadsOutsideTheSourceRectangle) {
    constexpr Colour24 kPoison{0x00, 0xFF, 0x00};
    Image24 source = Sized(Point(20, 20), kPoison);
    const Rect inner(4, 4, 16, 16);
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) Put(source, Point(x, y), SourceColour(Point(x, y)));

    const double scales[] = {0.3, 0.45, 0.55, 0.71, 0.9, -0.35, -0.6, 1.0, 1.7};
    long drawn = 0;
    int failures = 0;
    Image24 destination = Sized(Point(48, 48), kUntouched);
    for (int step = 0; step < 64 && failures == 0; ++step) {
        const double angle = step * (2 * kPi / 64);
        for (double sx : scales) {
            for (double sy : scales) {
                for (int shift = 0; shift < 3; ++shift) {
                    Fill(destination, kUntouched);
                    const Point pivot(24 + shift, 23 - shift);
                    TransformBlit(destination, pivot, destination.GetRect(), source, Point(10, 10), inner,
                                  kKey, angle, sx, sy);
                    for (int y = 0; y < destination.height; ++y) {
                        for (int x = 0; x < destination.width; ++x) {
                            const std::uint8_t* p = destination.PixelAt(Point(x, y));
                            if (Same(p, kPoison) && ++failures <= 3) {
                                ADD_FAILURE() << "poison drawn at (" << x << ", " << y << ") for angle "
                                              << angle << ", scales " << sx << " x " << sy
                                              << ", pivot shift " << shift;
                            }
                            if (!Same(p, kUntouched)) ++drawn;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(drawn, 0) << "the sweep drew nothing at all";
}

// The same sweep on a source that is exactly its rectangle, so that a read
// before the first row or past the last one leaves the pixel buffer, which
// the sanitizer build reports.
TEST(TransformBlitShrunk, StaysInsideASourceWithNothingAroundIt) {
    const Image24 source = PatternSource(Point(12, 12));
    Image24 destination = Sized(Point(40, 40), kUntouched);
    const double scales[] = {0.3, 0.45, 0.55, 0.71, -0.35, -0.6};
    long drawn = 0;
    for (int step = 0; step < 64; ++step) {
        for (double sx : scales) {
            for (double sy : scales) {
                TransformBlit(destination, Point(20, 19), destination.GetRect(), source, Point(6, 6),
                              source.GetRect(), kKey, step * (2 * kPi / 64), sx, sy);
            }
        }
    }
    for (int y = 0; y < destination.height; ++y)
        for (int x = 0; x < destination.width; ++x)
            if (!Same(destination.PixelAt(Point(x, y)), kUntouched)) ++drawn;
    EXPECT_GT(drawn, 0) << "the sweep drew nothing at all";
}

}  // namespace
