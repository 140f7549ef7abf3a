// The full-screen blits against the references a user would pick, side by
// side on the same 640 x 480 frame: memcpy of the frame's bytes, SDL2's pixel
// conversion and scaled blit, and pixman's SRC composite.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "blit.h"
#include "image.h"

namespace {

using kelmidsp::Image24;
using kelmidsp::Point;
using kelmidsp::Rect;
using namespace kelmwdsp;

constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

Image24 MakeFrame(int width, int height) {
    Image24 image;
    image.Resize(Point(width, height));
    std::uint32_t seed = 12345;
    for (auto& byte : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return image;
}

const Image24& Frame() {
    static const Image24 frame = MakeFrame(frameWidth, frameHeight);
    return frame;
}

const Image24& SmallFrame() {
    static const Image24 frame = MakeFrame(frameWidth / 2, frameHeight / 2);
    return frame;
}

// A screen buffer as a lock describes it, rows packed at four-byte pitch like
// the references' own surfaces.
struct Screen {
    std::vector<std::uint8_t> bytes;
    SurfaceLock lock;

    explicit Screen(int bytesPerPixel) {
        const int pitch = (frameWidth * bytesPerPixel + 3) / 4 * 4;
        bytes.assign(static_cast<std::size_t>(pitch) * frameHeight, 0);
        lock.desc.dwSize = sizeof(lock.desc);
        lock.desc.dwWidth = frameWidth;
        lock.desc.dwHeight = frameHeight;
        lock.desc.lPitch = pitch;
        lock.desc.lpSurface = bytes.data();
    }
};

MaskShifts Shifts565() {
    MaskShifts s;
    s.blue = 0, s.green = 5, s.red = 11;
    s.blueBits = 5, s.greenBits = 6, s.redBits = 5;
    return s;
}

const Rect frameRect(0, 0, frameWidth, frameHeight);
const Rect smallRect(0, 0, frameWidth / 2, frameHeight / 2);

void Memcpy(benchmark::State& state) {
    const Image24& frame = Frame();
    std::vector<std::uint8_t> to(frame.pixels.size());
    for (auto _ : state) {
        std::memcpy(to.data(), frame.pixels.data(), frame.pixels.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memcpy);

// The same bytes a row at a time, as any copy into a buffer whose pitch
// differs from the image's must go.
void Memcpy_Rows(benchmark::State& state) {
    const Image24& frame = Frame();
    Screen screen(3);
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
    for (auto _ : state) {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(screen.bytes.data() + static_cast<std::size_t>(y) * screen.lock.desc.lPitch, frame.rows[y],
                        rowBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memcpy_Rows);

template <class Blit, class... Converter>
void KelmCopy(benchmark::State& state, int bytesPerPixel, Converter... converter) {
    Screen screen(bytesPerPixel);
    for (auto _ : state) {
        Blit::BlitImage(screen.lock, frameRect, Frame(), frameRect, converter...);
        benchmark::ClobberMemory();
    }
}

void Kelm_Copy24To32(benchmark::State& state) { KelmCopy<Blit24To32>(state, 4); }
void Kelm_Copy24To24(benchmark::State& state) { KelmCopy<Blit24To24>(state, 3); }
void Kelm_Copy24To16(benchmark::State& state) { KelmCopy<Blit24To16>(state, 2, Shifts565()); }
BENCHMARK(Kelm_Copy24To32);
BENCHMARK(Kelm_Copy24To24);
BENCHMARK(Kelm_Copy24To16);

template <class Blit>
void KelmScale(benchmark::State& state, int bytesPerPixel) {
    Screen screen(bytesPerPixel);
    for (auto _ : state) {
        Blit::BlitImage(screen.lock, frameRect, SmallFrame(), smallRect);
        benchmark::ClobberMemory();
    }
}

void Kelm_Scale24To32(benchmark::State& state) { KelmScale<Blit24To32>(state, 4); }
void Kelm_Scale24To24(benchmark::State& state) { KelmScale<Blit24To24>(state, 3); }
BENCHMARK(Kelm_Scale24To32);
BENCHMARK(Kelm_Scale24To24);

void SdlConvert(benchmark::State& state, Uint32 format, int bytesPerPixel) {
    const Image24& frame = Frame();
    Screen screen(bytesPerPixel);
    for (auto _ : state) {
        if (SDL_ConvertPixels(frameWidth, frameHeight, SDL_PIXELFORMAT_BGR24, frame.pixels.data(), frame.stride,
                              format, screen.bytes.data(), screen.lock.desc.lPitch) != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::ClobberMemory();
    }
}

void SDL_ConvertPixels_BGR24_XRGB8888(benchmark::State& s) { SdlConvert(s, SDL_PIXELFORMAT_XRGB8888, 4); }
void SDL_ConvertPixels_BGR24_BGR24(benchmark::State& s) { SdlConvert(s, SDL_PIXELFORMAT_BGR24, 3); }
void SDL_ConvertPixels_BGR24_RGB565(benchmark::State& s) { SdlConvert(s, SDL_PIXELFORMAT_RGB565, 2); }
BENCHMARK(SDL_ConvertPixels_BGR24_XRGB8888);
BENCHMARK(SDL_ConvertPixels_BGR24_BGR24);
BENCHMARK(SDL_ConvertPixels_BGR24_RGB565);

void SdlBlitScaled(benchmark::State& state, Uint32 format) {
    const Image24& small = SmallFrame();
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(small.pixels.data()), small.width,
                                                           small.height, 24, small.stride, SDL_PIXELFORMAT_BGR24);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, frameWidth, frameHeight, 32, format);
    if (from == nullptr || to == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_Rect target{0, 0, frameWidth, frameHeight};
        for (auto _ : state) {
            SDL_BlitScaled(from, nullptr, to, &target);
            benchmark::ClobberMemory();
        }
    }
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
}

void SDL_BlitScaled_BGR24_XRGB8888(benchmark::State& s) { SdlBlitScaled(s, SDL_PIXELFORMAT_XRGB8888); }
void SDL_BlitScaled_BGR24_BGR24(benchmark::State& s) { SdlBlitScaled(s, SDL_PIXELFORMAT_BGR24); }
BENCHMARK(SDL_BlitScaled_BGR24_XRGB8888);
BENCHMARK(SDL_BlitScaled_BGR24_BGR24);

void PixmanSrc(benchmark::State& state, pixman_format_code_t format, int bytesPerPixel) {
    const Image24& frame = Frame();
    Screen screen(bytesPerPixel);
    pixman_image_t* from =
        pixman_image_create_bits(PIXMAN_r8g8b8, frameWidth, frameHeight,
                                 reinterpret_cast<uint32_t*>(const_cast<std::uint8_t*>(frame.pixels.data())),
                                 frame.stride);
    pixman_image_t* to = pixman_image_create_bits(format, frameWidth, frameHeight,
                                                  reinterpret_cast<uint32_t*>(screen.bytes.data()),
                                                  screen.lock.desc.lPitch);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, frameWidth, frameHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(to);
    pixman_image_unref(from);
}

void Pixman_Src_r8g8b8_x8r8g8b8(benchmark::State& s) { PixmanSrc(s, PIXMAN_x8r8g8b8, 4); }
void Pixman_Src_r8g8b8_r5g6b5(benchmark::State& s) { PixmanSrc(s, PIXMAN_r5g6b5, 2); }
BENCHMARK(Pixman_Src_r8g8b8_x8r8g8b8);
BENCHMARK(Pixman_Src_r8g8b8_r5g6b5);

}  // namespace

BENCHMARK_MAIN();
