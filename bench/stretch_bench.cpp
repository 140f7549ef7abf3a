// StretchDIBits of a 640 × 480 frame into a window's client framebuffer (the
// window surface's one call per frame), beside SDL2's surface blits of the
// same pixels as the reference a user would pick.
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <vector>

#include <windows.h>

#include "kelm_testing.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Frame {
  std::vector<BYTE> header = std::vector<BYTE>(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  std::vector<BYTE> bits;
  HWND window = nullptr;

  Frame(int depth, int clientWidth, int clientHeight) {
    kelm::testing::ResetDesktop();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "Bench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "Bench", "", WS_POPUP | WS_VISIBLE, 0, 0, clientWidth, clientHeight, nullptr,
                             nullptr, nullptr, nullptr);
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
    *info = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, static_cast<WORD>(depth), BI_RGB, 0, 0, 0, 0, 0};
    bits.resize(static_cast<std::size_t>((kWidth * depth / 8 + 3) / 4 * 4) * kHeight);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 31);
  }

  void Draw(int destWidth, int destHeight) {
    HDC dc = GetDC(window);
    StretchDIBits(dc, 0, 0, destWidth, destHeight, 0, 0, kWidth, kHeight, bits.data(),
                  reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
  }
};

void StretchDIBits24Unscaled(benchmark::State& state) {
  Frame frame(24, kWidth, kHeight);
  for (auto _ : state) frame.Draw(kWidth, kHeight);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void StretchDIBits24Doubled(benchmark::State& state) {
  Frame frame(24, kWidth * 2, kHeight * 2);
  for (auto _ : state) frame.Draw(kWidth * 2, kHeight * 2);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void StretchDIBits8Unscaled(benchmark::State& state) {
  Frame frame(8, kWidth, kHeight);
  for (auto _ : state) frame.Draw(kWidth, kHeight);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void SdlBlit24To32(benchmark::State& state, int scale) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 24, SDL_PIXELFORMAT_BGR24);
  SDL_Surface* target =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth * scale, kHeight * scale, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Rect to{0, 0, kWidth * scale, kHeight * scale};
  for (auto _ : state) {
    if (scale == 1)
      SDL_BlitSurface(source, nullptr, target, nullptr);
    else
      SDL_BlitScaled(source, nullptr, target, &to);
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
  SDL_FreeSurface(target);
  SDL_FreeSurface(source);
}

}  // namespace

BENCHMARK(StretchDIBits24Unscaled);
BENCHMARK(StretchDIBits24Doubled);
BENCHMARK(StretchDIBits8Unscaled);
BENCHMARK_CAPTURE(SdlBlit24To32, Unscaled, 1);
BENCHMARK_CAPTURE(SdlBlit24To32, Doubled, 2);
BENCHMARK_MAIN();
