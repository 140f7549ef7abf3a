// The tortoise as the demo's pictures show it: seen from above, facing
// right, 48 pixels square, on a magenta key colour that the tortoise itself
// never uses. tortoise_pictures writes its two walking frames as the demo's
// bitmaps; game_icons makes the demo's icon of the first.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tortoise_art {

inline constexpr int kSize = 48;
inline constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline constexpr Rgb kKey{255, 0, 255};
inline constexpr Rgb kSkin{150, 158, 86};
inline constexpr Rgb kClaw{70, 64, 40};
inline constexpr Rgb kEye{16, 16, 16};
inline constexpr Rgb kShellSeam{28, 72, 30};
inline constexpr Rgb kShellRim{44, 98, 42};
inline constexpr Rgb kPlate{92, 148, 68};
inline constexpr Rgb kPlateCentre{124, 176, 88};

struct Canvas {
    std::vector<Rgb> pixels = std::vector<Rgb>(kSize * kSize, kKey);

    Rgb& at(int x, int y) { return pixels[y * kSize + x]; }

    // Pixels whose centre lies inside the ellipse.
    template <class Paint>
    void Ellipse(double cx, double cy, double rx, double ry, Paint paint) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double ex = (x + 0.5 - cx) / rx;
                const double ey = (y + 0.5 - cy) / ry;
                const double r = std::sqrt(ex * ex + ey * ey);
                if (r <= 1.0) paint(x, y, r);
            }
        }
    }

    void FillEllipse(double cx, double cy, double rx, double ry, Rgb colour) {
        Ellipse(cx, cy, rx, ry, [&](int x, int y, double) { at(x, y) = colour; });
    }
};

inline Rgb Darker(Rgb c) {
    return {static_cast<std::uint8_t>(c.r * 3 / 5), static_cast<std::uint8_t>(c.g * 3 / 5),
            static_cast<std::uint8_t>(c.b * 3 / 5)};
}

// A leg reaching out sideways from under the shell, side -1 the tortoise's
// left (up on the screen), +1 its right; stride moves it along the heading.
inline void Leg(Canvas& c, double x, double side, double stride) {
    const double cx = x + stride;
    const double cy = 24 + side * 10.5;
    c.FillEllipse(cx, cy, 3.2, 5.2, kSkin);
    const int tipY = static_cast<int>(cy + side * 4.4);
    for (int dx = -1; dx <= 1; dx += 2) c.at(static_cast<int>(cx) + dx, tipY) = kClaw;
}

// Scutes as the cells around their centres: a pixel well inside a cell is
// plate, one near the border between two cells is seam.
inline void Shell(Canvas& c) {
    struct Centre {
        double x, y;
    };
    static const Centre scutes[] = {
        {13.5, 24}, {22, 24}, {30.5, 24},            // along the spine
        {17.5, 16}, {26.5, 16}, {17.5, 32}, {26.5, 32},  // the flanks
    };
    c.Ellipse(22, 24, 13.5, 11.5, [&](int x, int y, double r) {
        if (r > 0.8) {
            // The marginal ring, cut into plates by radial seams.
            const double a = std::atan2((y + 0.5 - 24) / 11.5, (x + 0.5 - 22) / 13.5);
            const double sector = std::fmod(a + 7 * kPi, kPi / 7);
            c.at(x, y) = (sector < 0.09 || r > 0.95) ? kShellSeam : kShellRim;
            return;
        }
        double nearest = 1e9;
        double second = 1e9;
        for (const Centre& s : scutes) {
            const double d = std::hypot(x + 0.5 - s.x, y + 0.5 - s.y);
            if (d < nearest) {
                second = nearest;
                nearest = d;
            } else if (d < second) {
                second = d;
            }
        }
        if (second - nearest < 1.3) {
            c.at(x, y) = kShellSeam;
        } else if (nearest < 1.6) {
            c.at(x, y) = kPlateCentre;
        } else {
            c.at(x, y) = kPlate;
        }
    });
}

// Every drawn pixel next to the key gets a darker edge.
inline void Outline(Canvas& c) {
    Canvas edged = c;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (c.at(x, y) == kKey) continue;
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1 ||
                              c.at(x - 1, y) == kKey || c.at(x + 1, y) == kKey ||
                              c.at(x, y - 1) == kKey || c.at(x, y + 1) == kKey;
            if (edge) edged.at(x, y) = Darker(c.at(x, y));
        }
    }
    c = edged;
}

// frame 0 steps with the front left and back right legs, frame 1 with the
// other pair.
inline Canvas Draw(int frame) {
    Canvas c;
    const double forward = 2.5;
    const double back = -2.0;
    const double a = frame == 0 ? forward : back;
    const double b = frame == 0 ? back : forward;
    Leg(c, 31, -1, a);  // front left
    Leg(c, 31, +1, b);  // front right
    Leg(c, 13, -1, b);  // back left
    Leg(c, 13, +1, a);  // back right

    // The tail, a short taper behind the shell.
    for (int x = 5; x <= 9; ++x) {
        const int half = (x - 5) / 2;
        for (int y = 24 - half; y <= 23 + half + 1; ++y) c.at(x, y) = kSkin;
    }

    // The neck and head, turned a little with the stride.
    const double headY = 24 + (frame == 0 ? -0.5 : 0.5);
    c.FillEllipse(36, 24, 4.0, 3.2, kSkin);
    c.FillEllipse(40.5, headY, 4.6, 3.8, kSkin);
    Shell(c);
    Outline(c);
    const int eyeX = 42;
    c.at(eyeX, static_cast<int>(headY) - 2) = kEye;
    c.at(eyeX, static_cast<int>(headY) + 1) = kEye;
    return c;
}

}  // namespace tortoise_art
