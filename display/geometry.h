// The small value types that travel with images: positions and sizes,
// rectangles and colours.
#pragma once

#include <cstdint>

namespace kelmidsp {

// A position, or a size (x the width, y the height).
struct Point {
    int x = 0;
    int y = 0;

    Point() = default;
    Point(int x, int y) : x(x), y(y) {}

    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point& other) const { return !(*this == other); }
};

// right and bottom are exclusive: (0, 0, 640, 480) covers 640 x 480 pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    Rect() = default;
    Rect(int left, int top, int right, int bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    Rect(const Point& origin, const Point& size)
        : Rect(origin.x, origin.y, origin.x + size.x, origin.y + size.y) {}

    // Negative along an axis given right-to-left or bottom-to-top. Worked
    // unsigned so that a span wider than an int wraps instead of overflowing.
    Point GetSize() const { return Point(Span(left, right), Span(top, bottom)); }

    // Becomes the overlap of a and b (each normalised first) and returns true,
    // or becomes (0, 0, 0, 0) and returns false; touching edges do not overlap.
    bool Intersect(Rect a, Rect b);

    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }

private:
    static int Span(int from, int to) {
        return static_cast<int>(static_cast<unsigned>(to) - static_cast<unsigned>(from));
    }
};

// The layout of a DIB colour-table entry; its first three bytes are the
// bytes of an Image24 pixel of the same colour.
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;

    bool operator==(const PaletteEntry& o) const {
        return blue == o.blue && green == o.green && red == o.red && reserved == o.reserved;
    }
    bool operator!=(const PaletteEntry& o) const { return !(*this == o); }
};

static_assert(sizeof(PaletteEntry) == 4, "a palette entry is a DIB colour-table entry");

}  // namespace kelmidsp
