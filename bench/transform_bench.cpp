// The tortoise's sprite blit against pixman, side by side: a 64 x 64 sprite
// (the tortoise picture on its key colour) turned by 37 degrees about its
// centre onto a 640 x 480 frame of 24-bit pixels, nearest neighbour.
//
// TransformBlit keys out the sprite's key colour. pixman composites the same
// sprite as a8r8g8b8, its keyed pixels transparent (alpha 0) and all others
// opaque, with PIXMAN_OP_OVER, PIXMAN_FILTER_NEAREST and a rotation transform
// onto an r8g8b8 image over the frame's own bytes (the same B, G, R layout).
// Both draw into the same destination rectangle, in two sizes:
//   Tortoise: 64 x 64, the unturned picture's rectangle (what the demo draws);
//   Bounds:   90 x 90, the whole turned sprite.
// pixman samples each destination pixel at its centre, TransformBlit at its
// top-left corner plus half a source pixel; pixman's transform carries that
// shift, so that both draw the same pixels. The counter "differing" is the
// number of frame pixels in which the two results disagree.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "transform_blit.h"

namespace {

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmidsp::Rect;

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kSprite = 64;
constexpr double kAngle = 37.0 * 3.14159265358979323846 / 180.0;
const Point kPosition(300, 200);  // the sprite's top-left corner, unturned

// The tortoise picture (a bottom-up 24-bit BMP) centred on a 64 x 64 sprite
// of its key colour.
bool LoadSprite(Image24& sprite) {
    const std::string path = std::string(KELM_ASSET_DIR) + "/Tortoise1.bmp";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<std::uint8_t> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    if (bytes.size() < 54) return false;
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    const std::uint32_t offset = le32(10);
    const int width = static_cast<int>(le32(18));
    const int height = static_cast<int>(le32(22));
    const int stride = (width * 24 + 31) / 32 * 4;
    if (width <= 0 || height <= 0 || width > kSprite || height > kSprite ||
        offset + std::size_t(stride) * height > bytes.size()) {
        return false;
    }
    sprite.Resize(Point(kSprite, kSprite));
    const std::uint8_t* key = bytes.data() + offset + std::size_t(stride) * (height - 1);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x)
            for (int c = 0; c < 3; ++c) sprite.PixelAt(Point(x, y))[c] = key[c];
    const int left = (kSprite - width) / 2;
    const int top = (kSprite - height) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + offset + std::size_t(stride) * (height - 1 - y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) sprite.PixelAt(Point(left + x, top + y))[c] = row[3 * x + c];
    }
    return true;
}

Image24 BlackFrame() {
    Image24 frame;
    frame.Resize(Point(kFrameWidth, kFrameHeight));
    return frame;
}

Rect DestinationRect(int size) {
    const int centreX = kPosition.x + kSprite / 2;
    const int centreY = kPosition.y + kSprite / 2;
    return Rect(centreX - size / 2, centreY - size / 2, centreX - size / 2 + size, centreY - size / 2 + size);
}

void DrawTransformBlit(Image24& frame, const Image24& sprite, const Rect& area) {
    const Point half(kSprite / 2, kSprite / 2);
    const Point pivot(kPosition.x + half.x, kPosition.y + half.y);
    TransformBlit(frame, pivot, area, sprite, half, sprite.GetRect(),
                  Colour24::FromPixel(sprite.PixelAt(Point(0, 0))), kAngle, 1.0, 1.0);
}

// The sprite as premultiplied a8r8g8b8, the key colour transparent.
struct PixmanSprite {
    std::vector<std::uint32_t> argb;
    pixman_image_t* image = nullptr;

    explicit PixmanSprite(const Image24& sprite) : argb(kSprite * kSprite) {
        const std::uint8_t* key = sprite.PixelAt(Point(0, 0));
        for (int y = 0; y < kSprite; ++y) {
            for (int x = 0; x < kSprite; ++x) {
                const std::uint8_t* p = sprite.PixelAt(Point(x, y));
                const bool keyed = p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
                argb[y * kSprite + x] =
                    keyed ? 0u : 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            }
        }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, argb.data(), kSprite * 4);
        // Frame coordinates (of a pixel centre, d + 1/2) to sprite coordinates:
        // s = R(-angle) (d - pivot) + centre + 1/2, TransformBlit's mapping.
        const double c = std::cos(kAngle);
        const double s = std::sin(kAngle);
        const double px = kPosition.x + kSprite / 2 + 0.5;
        const double py = kPosition.y + kSprite / 2 + 0.5;
        const double centre = kSprite / 2 + 0.5;
        pixman_transform_t t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = pixman_double_to_fixed(c);
        t.matrix[0][1] = pixman_double_to_fixed(s);
        t.matrix[0][2] = pixman_double_to_fixed(centre - (c * px + s * py));
        t.matrix[1][0] = pixman_double_to_fixed(-s);
        t.matrix[1][1] = pixman_double_to_fixed(c);
        t.matrix[1][2] = pixman_double_to_fixed(centre - (-s * px + c * py));
        pixman_image_set_transform(image, &t);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    ~PixmanSprite() { pixman_image_unref(image); }
    PixmanSprite(const PixmanSprite&) = delete;
    PixmanSprite& operator=(const PixmanSprite&) = delete;
};

pixman_image_t* WrapFrame(Image24& frame) {
    return pixman_image_create_bits(PIXMAN_r8g8b8, frame.width, frame.height,
                                    reinterpret_cast<std::uint32_t*>(frame.pixels.data()), frame.stride);
}

void DrawPixman(pixman_image_t* frame, const PixmanSprite& sprite, const Rect& area) {
    // The transform takes frame coordinates, so the source origin is the
    // destination's.
    pixman_image_composite32(PIXMAN_OP_OVER, sprite.image, nullptr, frame, area.left, area.top, 0, 0,
                             area.left, area.top, area.right - area.left, area.bottom - area.top);
}

double DifferingPixels(const Image24& sprite, const Rect& area) {
    Image24 ours = BlackFrame();
    Image24 theirs = BlackFrame();
    DrawTransformBlit(ours, sprite, area);
    PixmanSprite pixmanSprite(sprite);
    pixman_image_t* wrapped = WrapFrame(theirs);
    DrawPixman(wrapped, pixmanSprite, area);
    pixman_image_unref(wrapped);
    int differing = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            for (int c = 0; c < 3; ++c)
                if (ours.PixelAt(Point(x, y))[c] != theirs.PixelAt(Point(x, y))[c]) {
                    ++differing;
                    break;
                }
    return differing;
}

void BM_TransformBlit(benchmark::State& state) {
    Image24 sprite;
    if (!LoadSprite(sprite)) {
        state.SkipWithError("cannot read Tortoise1.bmp");
        return;
    }
    Image24 frame = BlackFrame();
    const Rect area = DestinationRect(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DrawTransformBlit(frame, sprite, area);
        benchmark::ClobberMemory();
    }
    state.counters["differing"] = DifferingPixels(sprite, area);
}

void BM_PixmanNearestOver(benchmark::State& state) {
    Image24 sprite;
    if (!LoadSprite(sprite)) {
        state.SkipWithError("cannot read Tortoise1.bmp");
        return;
    }
    Image24 frame = BlackFrame();
    PixmanSprite pixmanSprite(sprite);
    pixman_image_t* wrapped = WrapFrame(frame);
    const Rect area = DestinationRect(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DrawPixman(wrapped, pixmanSprite, area);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(wrapped);
}

}  // namespace

BENCHMARK(BM_TransformBlit)->ArgName("Tortoise")->Arg(64);
BENCHMARK(BM_PixmanNearestOver)->ArgName("Tortoise")->Arg(64);
BENCHMARK(BM_TransformBlit)->ArgName("Bounds")->Arg(90);
BENCHMARK(BM_PixmanNearestOver)->ArgName("Bounds")->Arg(90);

BENCHMARK_MAIN();
