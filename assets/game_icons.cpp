// Draws the two games' icons and writes them as Windows icon files, each
// holding the picture at 16, 32 and 48 pixels in 32-bit colour with an alpha
// channel: Ambleton.ico, the demo's tortoise as its pictures show it, and
// Orchard.ico, a basket of the game's fruit. The Windows build runs it and
// compiles the icons into the programs.
//
// Usage: game_icons [output folder]   (default: the working directory)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tortoise_drawing.h"

namespace {

constexpr int kSizes[] = {16, 32, 48};
// Subsamples per pixel along each axis: the pictures are drawn at several
// times the icon's size and averaged down.
constexpr int kSubsamples = 6;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba Opaque(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

Rgba Mix(Rgba x, Rgba y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// One icon picture, rows top down, colour not premultiplied.
struct Image {
    int size;
    std::vector<Rgba> pixels;
};

// The colour at a point of the unit square (x right, y down); transparent
// where nothing is drawn.
using Painting = std::function<Rgba(double x, double y)>;

// Averages kSubsamples squared points of each pixel, weighting colour by
// coverage so that the edges blend into transparency without a dark fringe.
Image Render(const Painting& paint, int size) {
    Image image{size, std::vector<Rgba>(std::size_t(size) * size)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    const Rgba c = paint((x + (sx + 0.5) / kSubsamples) / size, (y + (sy + 0.5) / kSubsamples) / size);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            Rgba& out = image.pixels[std::size_t(y) * size + x];
            if (sum.a > 0) out = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (kSubsamples * kSubsamples)};
        }
    }
    return image;
}

// The demo's tortoise: the first walking picture, its key colour transparent.
Painting Tortoise() {
    const tortoise_art::Canvas picture = tortoise_art::Draw(0);
    return [picture](double x, double y) {
        const int px = std::min(int(x * tortoise_art::kSize), tortoise_art::kSize - 1);
        const int py = std::min(int(y * tortoise_art::kSize), tortoise_art::kSize - 1);
        const tortoise_art::Rgb c = picture.pixels[std::size_t(py) * tortoise_art::kSize + px];
        if (c == tortoise_art::kKey) return Rgba{};
        return Opaque(c.r, c.g, c.b);
    };
}

// A round fruit lit from the upper left, with a darker rim that keeps it
// apart from its neighbours at 16 pixels.
bool Fruit(double x, double y, double cx, double cy, double radius, Rgba base, Rgba light, Rgba& out) {
    const double d = std::hypot(x - cx, y - cy) / radius;
    if (d > 1) return false;
    if (d > 0.86) {
        out = Mix(base, Opaque(0, 0, 0), 0.45);
        return true;
    }
    const double shine = 1 - std::hypot(x - (cx - 0.35 * radius), y - (cy - 0.35 * radius)) / (0.7 * radius);
    out = Mix(Mix(base, Opaque(0, 0, 0), d * d * 0.35), light, shine * 0.7);
    return true;
}

// Orchard: an apple, a pear and a plum in the game's woven basket. Later
// layers cover earlier ones.
Painting Basket() {
    return [](double x, double y) {
        Rgba c;
        // The plum at the back, the pear (two rounds) and the apple before it.
        Fruit(x, y, 0.50, 0.30, 0.17, Opaque(96, 40, 120), Opaque(210, 170, 230), c);
        Fruit(x, y, 0.70, 0.41, 0.17, Opaque(186, 196, 60), Opaque(250, 250, 180), c);
        Fruit(x, y, 0.72, 0.25, 0.11, Opaque(186, 196, 60), Opaque(250, 250, 180), c);
        Fruit(x, y, 0.33, 0.39, 0.21, Opaque(200, 30, 36), Opaque(255, 170, 150), c);
        // The apple's stalk and leaf.
        if (std::fabs(x - 0.34) < 0.025 && y > 0.12 && y < 0.2) c = Opaque(92, 60, 30);
        if (std::hypot((x - 0.42) / 0.08, (y - 0.15) / 0.04) <= 1) c = Opaque(60, 150, 50);
        // The body narrows towards the bottom; its weave alternates in bands.
        const double top = 0.56, bottom = 0.93;
        if (y >= top && y <= bottom) {
            const double t = (y - top) / (bottom - top);
            const double left = 0.10 + 0.10 * t, right = 0.90 - 0.10 * t;
            if (x >= left && x <= right) {
                const int band = int(t * 5);
                const int column = int((x - left) / (right - left) * 7);
                c = (band + column) % 2 ? Opaque(196, 146, 78) : Opaque(160, 110, 56);
                if (x - left < 0.035 || right - x < 0.035 || bottom - y < 0.035) c = Opaque(110, 72, 34);
            }
        }
        // The rim across the top of the basket, outlined.
        if (y >= 0.50 && y <= 0.60 && x >= 0.05 && x <= 0.95) {
            const bool edge = y < 0.525 || y > 0.575 || x < 0.075 || x > 0.925;
            c = edge ? Opaque(110, 72, 34) : Opaque(210, 164, 96);
        }
        return c;
    };
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint8_t Byte(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// One image of an icon file: a BITMAPINFOHEADER of twice the height (the
// colour rows and the mask below them), the BGRA rows bottom up, then the
// one-bit mask, set where the picture is fully transparent, for the programs
// that draw icons without their alpha.
std::vector<std::uint8_t> IconImage(const Image& image) {
    const int size = image.size;
    const std::uint32_t maskStride = (size + 31) / 32 * 4;
    const std::uint32_t colourBytes = std::uint32_t(size) * size * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    Put32(out, 2 * size);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);  // no compression
    Put32(out, colourBytes + maskStride * size);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = image.pixels[std::size_t(y) * size + x];
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
            out.push_back(Byte(p.a));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (Byte(image.pixels[std::size_t(y) * size + x].a) == 0) row[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The icon file: its directory, one entry per size, then the images.
std::vector<std::uint8_t> EncodeIcon(const Painting& paint) {
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : kSizes) images.push_back(IconImage(Render(paint, size)));
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, unsigned(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(std::uint8_t(kSizes[i]));
        out.push_back(std::uint8_t(kSizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, std::uint32_t(images[i].size()));
        Put32(out, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string();
    const struct {
        const char* name;
        Painting paint;
    } icons[] = {{"Ambleton.ico", Tortoise()}, {"Orchard.ico", Basket()}};
    for (const auto& icon : icons) {
        const std::string path = folder + icon.name;
        if (!WriteFile(path, EncodeIcon(icon.paint))) {
            std::fprintf(stderr, "game_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
