// One whole frame of the demo as GameMain composes it: the field cleared, the
// tortoise drawn turned to its heading, and the frame handed on, to a window
// of a 32-bit desktop through the window surface (natively, on the test
// host) and to a locked 32-bit screen buffer through the full-screen blit
// (in both builds, so the 32-bit Windows program's frame is set beside the
// native one). Beside them, memcpy of the frame's bytes; the frame budget at
// 60 Hz is 16.7 ms. The pictures are read from the working folder, or from
// the source tree's assets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "blit.h"
#include "game_main.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "tortoise.h"
#if !defined(_WIN32)
#include "kelm_testing.h"
#endif

namespace {

using kelmidsp::Image24;
using kelmidsp::Point;

// Somewhere along its first walk, turned by its heading.
void PlaceTortoise(Tortoise& tortoise) {
    const auto home = std::filesystem::current_path();
#ifdef KELM_ASSET_DIR
    if (!std::filesystem::exists("Tortoise1.bmp")) std::filesystem::current_path(KELM_ASSET_DIR);
#endif
    tortoise.Initialize();
    std::filesystem::current_path(home);
    for (int i = 0; i < 200; ++i) tortoise.Update(nullptr);
}

void BudgetCounter(benchmark::State& state) {
    // Seconds per frame over 16.7 ms, in per cent.
    state.counters["budget_percent"] = benchmark::Counter(
        16.7e-3 / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DemoFrameOnA32BitScreen(benchmark::State& state) {
    Tortoise tortoise(nullptr, nullptr);
    PlaceTortoise(tortoise);
    Image24 frame;
    frame.Resize(Point(640, 480));
    FieldView field(nullptr, nullptr);
    // A locked buffer with its pitch a little wider than the row.
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(640 * 4 + 64) * 480);
    kelmwdsp::SurfaceLock lock;
    lock.desc.dwSize = sizeof(lock.desc);
    lock.desc.dwWidth = 640;
    lock.desc.dwHeight = 480;
    lock.desc.lPitch = 640 * 4 + 64;
    lock.desc.lpSurface = screen.data();
    for (auto _ : state) {
        field.Paint(frame);
        tortoise.Paint(frame);
        kelmwdsp::Blit24To32::BlitImage(lock, frame.GetRect(), frame, frame.GetRect());
        benchmark::ClobberMemory();
    }
    BudgetCounter(state);
}
BENCHMARK(DemoFrameOnA32BitScreen)->Unit(benchmark::kMicrosecond);

// The frame's first two parts alone, to tell where a build loses time.
void FieldPaint(benchmark::State& state) {
    Image24 frame;
    frame.Resize(Point(640, 480));
    FieldView field(nullptr, nullptr);
    for (auto _ : state) {
        field.Paint(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FieldPaint)->Unit(benchmark::kMicrosecond);

void TortoisePaint(benchmark::State& state) {
    Tortoise tortoise(nullptr, nullptr);
    PlaceTortoise(tortoise);
    Image24 frame;
    frame.Resize(Point(640, 480));
    for (auto _ : state) {
        tortoise.Paint(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TortoisePaint)->Unit(benchmark::kMicrosecond);

#if !defined(_WIN32)
void DemoFrame(benchmark::State& state) {
    kelm::testing::ResetDesktop({1280, 1024, 32});
    kelmwapp::WindowsApplication app;
    kelmwapp::WindowsMMDirector director;
    kelmwdsp::WindowsDisplayManager display;
    app.Add(&director);
    director.Add(&display);
    display.SetMode(640, 480, 24);
    app.Startup();

    Tortoise tortoise(nullptr, nullptr);
    PlaceTortoise(tortoise);

    Image24 frame;
    frame.Resize(Point(640, 480));
    FieldView field(nullptr, nullptr);
    for (auto _ : state) {
        field.Paint(frame);
        tortoise.Paint(frame);
        display.surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
        benchmark::ClobberMemory();
    }
    BudgetCounter(state);
    app.Shutdown();
    director.Remove(&display);
    app.Remove(&director);
}
BENCHMARK(DemoFrame)->Unit(benchmark::kMicrosecond);
#endif

void MemcpyOfTheFrame(benchmark::State& state) {
    std::vector<unsigned char> from(640 * 480 * 3, 1), to(640 * 480 * 3);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
