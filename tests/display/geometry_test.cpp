#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "fixed.h"
#include "geometry.h"

namespace kelmidsp {
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace kelmidsp

using kelmidsp::Fixed;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

struct IntersectCase {
    Rect a, b;
    bool overlaps;
    Rect result;
};

class RectIntersect : public testing::TestWithParam<IntersectCase> {};

TEST_P(RectIntersect, GivesTheOverlapOrAnEmptyRectangle) {
    const IntersectCase& c = GetParam();
    for (bool swapped : {false, true}) {
        Rect result(1, 2, 3, 4);
        EXPECT_EQ(swapped ? result.Intersect(c.b, c.a) : result.Intersect(c.a, c.b), c.overlaps);
        EXPECT_EQ(result, c.result) << "arguments swapped: " << swapped;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectIntersect,
    testing::Values(IntersectCase{{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // touching
                    IntersectCase{{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},
                    IntersectCase{{10, 10, 0, 0}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},  // corner-swapped
                    IntersectCase{{0, 0, 640, 480}, {-10, -10, 630, 470}, true, {0, 0, 630, 470}},
                    IntersectCase{{0, 0, 640, 480}, {100, 50, 200, 60}, true, {100, 50, 200, 60}},
                    IntersectCase{{0, 0, 640, 480}, {700, 0, 800, 10}, false, {0, 0, 0, 0}},
                    // The rule tests only separation, so an empty rectangle inside counts.
                    IntersectCase{{0, 0, 5, 5}, {2, 2, 2, 9}, true, {2, 2, 2, 5}}));

TEST(Rect, SizesAreSignedAndTheOriginSizeFormAddsUp) {
    EXPECT_EQ(Rect(Point(3, 4), Point(10, 20)), Rect(3, 4, 13, 24));
    EXPECT_EQ(Rect(Point(3, 4), Point(10, 20)).GetSize(), Point(10, 20));
    EXPECT_EQ(Rect(200, 0, 0, 100).GetSize(), Point(-200, 100));
    EXPECT_NE(Point(1, 2), Point(2, 1));
}

TEST(Fixed, FloorAndCeilingRoundTowardsMinusAndPlusInfinity) {
    using F16 = Fixed<16>;
    struct Case {
        std::int32_t raw;
        int floor, ceil;
    };
    const Case cases[] = {
        {-1, -1, 0},          {0, 0, 0},          {65536, 1, 1}, {65537, 1, 2},
        {-65536, -1, -1},     {-65537, -2, -1},   {32768, 0, 1}, {-32768, -1, 0},
        {2147483647, 32767, 32768},  // rounds up instead of wrapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F16::FromRaw(c.raw).Floor(), c.floor) << "raw " << c.raw;
        EXPECT_EQ(F16::FromRaw(c.raw).Ceil(), c.ceil) << "raw " << c.raw;
    }
    EXPECT_EQ(F16::ONE.Raw(), 65536);
    EXPECT_EQ(Fixed<8>::ONE.Raw(), 256);
    EXPECT_EQ(Fixed<8>::FromRaw(-1).Floor(), -1);
    EXPECT_EQ(Fixed<8>::FromRaw(257).Ceil(), 2);
}

TEST(Fixed, ArithmeticFollowsTheRawDefinitions) {
    using F16 = Fixed<16>;
    EXPECT_EQ(F16(3).Raw(), 3 * 65536);
    EXPECT_EQ((F16(100) / 200).Raw(), 32768);
    EXPECT_EQ((F16(-100) / 200).Raw(), -32768);
    EXPECT_EQ((F16::FromRaw(-7) / 2).Raw(), -3) << "truncates towards zero";
    EXPECT_EQ((F16(3) / F16(2)).Raw(), 98304);
    EXPECT_EQ((F16::FromRaw(-1) / F16(2)).Raw(), 0) << "truncates towards zero";
    EXPECT_EQ((F16(3) * F16::FromRaw(32768)).Raw(), 98304);
    EXPECT_EQ((F16::FromRaw(-1) * F16::FromRaw(1)).Raw(), -1) << "shifts arithmetically";
    EXPECT_EQ((F16::FromRaw(-32768) * 3).Raw(), -98304);
    EXPECT_EQ((F16(1) - F16(3) + -F16(1)).Raw(), -3 * 65536);
    EXPECT_EQ((F16::FromRaw(2147483647) + F16::FromRaw(1)).Raw(), -2147483647 - 1) << "wraps at 32 bits";
    EXPECT_EQ((F16::FromRaw(0x40000000) * 4).Raw(), 0) << "wraps at 32 bits";
}

}  // namespace
