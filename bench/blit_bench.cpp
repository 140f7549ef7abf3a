// The full-screen blits against the references a user would pick, side by
// side on the same 640 x 480 frame: memcpy of the frame's bytes, SDL2's pixel
// conversion and scaled blit, and pixman's SRC composite. The seven members
// run with the row loops the processor's best level gives them, and once
// more with the one-pixel loops. The 32-bit Windows build has the blits and
// memcpy only (no SDL2 or pixman for it), to be set beside the native build.
#include <benchmark/benchmark.h>

#if KELM_BENCH_REFERENCES
#include <SDL.h>
#include <pixman.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "blit.h"
#include "blit_rows.h"
#include "image.h"

namespace {

using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::PaletteEntry;
using kelmidsp::Point;
using kelmidsp::Rect;
using namespace kelmwdsp;

constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

// Noise, so that no conversion can shortcut runs of equal pixels.
template <class Image>
Image MakeFrame(int width, int height, std::uint32_t seed) {
    Image image;
    image.Resize(Point(width, height));
    for (auto& byte : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return image;
}

const Image24& Frame() {
    static const Image24 frame = MakeFrame<Image24>(frameWidth, frameHeight, 12345);
    return frame;
}

const Image8& IndexedFrame() {
    static const Image8 frame = MakeFrame<Image8>(frameWidth, frameHeight, 54321);
    return frame;
}

const Image24& SmallFrame() {
    static const Image24 frame = MakeFrame<Image24>(frameWidth / 2, frameHeight / 2, 12345);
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

MaskShifts Shifts888() {
    MaskShifts s;
    s.blue = 0, s.green = 8, s.red = 16;
    s.blueBits = s.greenBits = s.redBits = 8;
    return s;
}

ColourTable Table(const MaskShifts& shifts) {
    ColourTable table;
    table.entries.resize(256);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table.entries[i] = PaletteEntry{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 3), 0};
    }
    table.shifts = shifts;
    return table;
}

template <class Blit, class Source, class... Converter>
void KelmCopy(benchmark::State& state, const Source& frame, int bytesPerPixel, Converter... converter) {
    Screen screen(bytesPerPixel);
    for (auto _ : state) {
        Blit::BlitImage(screen.lock, frameRect, frame, frameRect, converter...);
        benchmark::ClobberMemory();
    }
}

void Kelm_Copy24To32(benchmark::State& state) { KelmCopy<Blit24To32>(state, Frame(), 4); }
void Kelm_Copy24To24(benchmark::State& state) { KelmCopy<Blit24To24>(state, Frame(), 3); }
void Kelm_Copy24To16(benchmark::State& state) { KelmCopy<Blit24To16>(state, Frame(), 2, Shifts565()); }
void Kelm_Copy8To32(benchmark::State& state) { KelmCopy<Blit8To32>(state, IndexedFrame(), 4, Table(Shifts888())); }
void Kelm_Copy8To24(benchmark::State& state) { KelmCopy<Blit8To24>(state, IndexedFrame(), 3, Table(Shifts888())); }
void Kelm_Copy8To16(benchmark::State& state) { KelmCopy<Blit8To16>(state, IndexedFrame(), 2, Table(Shifts565())); }
void Kelm_Copy8To8(benchmark::State& state) { KelmCopy<Blit8To8>(state, IndexedFrame(), 1); }
BENCHMARK(Kelm_Copy24To32);
BENCHMARK(Kelm_Copy24To24);
BENCHMARK(Kelm_Copy24To16);
BENCHMARK(Kelm_Copy8To32);
BENCHMARK(Kelm_Copy8To24);
BENCHMARK(Kelm_Copy8To16);
BENCHMARK(Kelm_Copy8To8);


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

// The members once more on the one-pixel loops, what the processor's
// shuffles are worth.
void OnePixel(benchmark::State& state, void (*copy)(benchmark::State&)) {
    using namespace kelmwdsp::blit_rows;
    UseLevel(Level::onePixel);
    copy(state);
    UseLevel(BestLevel());
}

struct OnePixelRegistration {
    OnePixelRegistration() {
        const struct {
            const char* name;
            void (*copy)(benchmark::State&);
        } members[] = {{"Kelm_Copy24To32", Kelm_Copy24To32}, {"Kelm_Copy24To24", Kelm_Copy24To24},
                       {"Kelm_Copy24To16", Kelm_Copy24To16}, {"Kelm_Copy8To32", Kelm_Copy8To32},
                       {"Kelm_Copy8To24", Kelm_Copy8To24},   {"Kelm_Copy8To16", Kelm_Copy8To16},
                       {"Kelm_Copy8To8", Kelm_Copy8To8},     {"Kelm_Scale24To32", Kelm_Scale24To32},
                       {"Kelm_Scale24To24", Kelm_Scale24To24}};
        for (const auto& m : members) {
            auto copy = m.copy;
            const std::string name = std::string(m.name) + "/one_pixel";
            benchmark::RegisterBenchmark(name.c_str(), [copy](benchmark::State& state) { OnePixel(state, copy); });
        }
    }
} onePixelRegistration;

#if KELM_BENCH_REFERENCES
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
#endif

}  // namespace

BENCHMARK_MAIN();
