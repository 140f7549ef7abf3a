// One whole frame of the demo as GameMain composes it: the field cleared, the
// tortoise drawn turned to its heading, and the frame handed to a window of a
// 32-bit desktop through the window surface. Beside it, memcpy of the frame's
// bytes; the frame budget at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "game_main.h"
#include "kelm_testing.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "tortoise.h"

namespace {

using kelmidsp::Image24;
using kelmidsp::Point;

void DemoFrame(benchmark::State& state) {
    kelm::testing::ResetDesktop({1280, 1024, 32});
    kelmwapp::WindowsApplication app;
    kelmwapp::WindowsMMDirector director;
    kelmwdsp::WindowsDisplayManager display;
    app.Add(&director);
    director.Add(&display);
    display.SetMode(640, 480, 24);
    app.Startup();

    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(KELM_ASSET_DIR);
    Tortoise tortoise(nullptr, nullptr);
    tortoise.Initialize();
    std::filesystem::current_path(home);
    // Somewhere along its first walk, turned by its heading.
    for (int i = 0; i < 200; ++i) tortoise.Update(nullptr);

    Image24 frame;
    frame.Resize(Point(640, 480));
    FieldView field(nullptr, nullptr);
    for (auto _ : state) {
        field.Paint(frame);
        tortoise.Paint(frame);
        display.surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
        benchmark::ClobberMemory();
    }
    // Seconds per frame over 16.7 ms, in per cent.
    state.counters["budget_percent"] = benchmark::Counter(
        16.7e-3 / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    app.Shutdown();
    director.Remove(&display);
    app.Remove(&director);
}
BENCHMARK(DemoFrame)->Unit(benchmark::kMicrosecond);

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
