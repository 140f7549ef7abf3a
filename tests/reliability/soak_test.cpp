// The real demo for two virtual hours on the test host: a click every three
// seconds starts a script event, F4 every ten minutes switches between window
// and full screen. The platform objects alive and the interpreter's heap are
// the same at the end as near the start, give or take a little.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo_harness.h"
#include "kelmwentry.h"
#include "script_runner.h"
#include "testing.h"
#include "tortoise.h"

namespace {

using namespace reliability;

constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond;
constexpr int kUpdatesPerMinute = 60 * 60;

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers a frame costs many times more; the same pattern of
// clicks and switches runs for half an hour there.
constexpr std::uint64_t kMinutes = 30;
#else
constexpr std::uint64_t kMinutes = 120;
#endif

struct Snapshot {
    Objects objects;
    lumo::testing::HeapStats heap{};
    long residentKb = 0;  // a diagnostic only: the allocator keeps what it freed
    int frames = 0;
    std::uint64_t timeMs = 0;
    bool eventWaiting = false;  // the tortoise walks for a script event
};

long ResidentKb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

template <class Actor>
Actor* Find(Ambleton& game) {
    for (kelmgame::IActor* actor : game.actors)
        if (auto* found = dynamic_cast<Actor*>(actor)) return found;
    return nullptr;
}

// Taken after a full collection, so that the heap figures are what the
// interpreter keeps alive, not garbage waiting for the next cycle.
Snapshot Take(Ambleton& game) {
    Snapshot s;
    const LUContext context = Find<ScriptRunner>(game)->context;
    lumo::testing::collect(context);
    s.heap = lumo::testing::heapStats(context);
    s.objects = Objects::Now();
    s.residentKb = ResidentKb();
    s.frames = Find<Tortoise>(game)->frameCount;
    s.timeMs = kt::Now();
    s.eventWaiting = Find<Tortoise>(game)->listener == Find<ScriptRunner>(game);
    return s;
}

void Print(const char* when, const Snapshot& s) {
    std::printf("%-24s frames %6d | objects %2d (%s) | heap live %zu B in %zu B, %zu handles, %zu code arenas, "
                "%llu collections | RSS %ld kB\n",
                when, s.frames, s.objects.Total(), s.objects.ToString().c_str(), s.heap.liveBytes,
                s.heap.spaceBytes, s.heap.handles, s.heap.arenas, static_cast<unsigned long long>(s.heap.collections),
                s.residentKb);
}

}  // namespace

TEST(Soak, TwoVirtualHoursOfClicksAndSwitchesKeepObjectsAndHeapBounded) {
    kt::ResetDesktop();
    RunFolder folder("soak");
    kt::SetRunawayLimit((kMinutes + 10) * kMinute);
    // F4 at 5, 15, 25 ... minutes: full screen from 5 to 15, window from 15
    // to 25, and so on. Each mode is looked at early and in its last span,
    // half a minute after the minute begins.
    auto fullScreenAt = [](int minute) { return minute >= 5 && (minute - 5) / 10 % 2 == 0; };
    auto lastMinuteIn = [&](bool fullScreen) {
        int minute = static_cast<int>(kMinutes) - 2;
        while (fullScreenAt(minute) != fullScreen) --minute;
        return minute;
    };
    auto updateAt = [](int minute) { return minute * kUpdatesPerMinute + kUpdatesPerMinute / 2; };
    const int windowLateMinute = lastMinuteIn(false), fullLateMinute = lastMinuteIn(true);
    Snapshot windowEarly, windowLate, fullEarly, fullLate;
    CurrentScenario() = {
        {1,
         [](Ambleton& game) {
             HWND window = static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
             for (std::uint64_t t = 3 * kSecond; t < kMinutes * kMinute; t += 3 * kSecond) {
                 kt::InjectMouseButton(t, window, 320, 240, kt::MouseButton::Left, true);
                 kt::InjectMouseButton(t + 50, window, 320, 240, kt::MouseButton::Left, false);
             }
             for (std::uint64_t t = 5 * kMinute; t < kMinutes * kMinute; t += 10 * kMinute)
                 kt::InjectKeyPress(t, VK_F4);
             kt::InjectKeyPress(kMinutes * kMinute, VK_F12);
         }},
        {updateAt(2), [&](Ambleton& game) { windowEarly = Take(game); }},
        {updateAt(7), [&](Ambleton& game) { fullEarly = Take(game); }},
        {updateAt(fullLateMinute), [&](Ambleton& game) { fullLate = Take(game); }},
        {updateAt(windowLateMinute), [&](Ambleton& game) { windowLate = Take(game); }},
    };
    const int exitCode = kelmwapp::RunGame<ExercisedAmbleton>();
    CurrentScenario().clear();

    std::printf("\nsoak of %llu virtual minutes\n", static_cast<unsigned long long>(kMinutes));
    Print("window, minute 2", windowEarly);
    Print("full screen, minute 7", fullEarly);
    Print(("full screen, minute " + std::to_string(fullLateMinute)).c_str(), fullLate);
    Print(("window, minute " + std::to_string(windowLateMinute)).c_str(), windowLate);

    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists("error.log")) << ReadFile("error.log");
    EXPECT_TRUE(kt::MessageBoxes().empty());
    EXPECT_EQ(kt::RunawayStops(), 0);
    EXPECT_EQ(kt::Hangs(), 0);
    // Sixty frames in every virtual second, through every switch and event.
    EXPECT_NEAR(double(windowLate.frames - windowEarly.frames), (windowLate.timeMs - windowEarly.timeMs) * 0.06, 1.0);
    EXPECT_EQ(fullEarly.objects.directDraw.directDraws, 1);
    EXPECT_EQ(fullLate.objects.directDraw.directDraws, 1);
    EXPECT_EQ(windowLate.objects.directDraw.directDraws, 0);
    // The clicks keep the scripts busy to the end.
    EXPECT_TRUE(fullLate.eventWaiting);
    EXPECT_TRUE(windowLate.eventWaiting);
    // A few handles may differ with the state of the event under way at that moment.
    for (const auto& [early, late] : {std::pair(&windowEarly, &windowLate), std::pair(&fullEarly, &fullLate)}) {
        EXPECT_EQ(late->objects.Total(), early->objects.Total()) << late->objects.ToString();
        EXPECT_LE(late->heap.handles, early->heap.handles + 8);
        EXPECT_LE(late->heap.liveBytes, early->heap.liveBytes + 64 * 1024);
        EXPECT_LE(late->heap.arenas, early->heap.arenas + 8);
        EXPECT_LE(late->heap.spaceBytes, 2 * early->heap.spaceBytes);
    }
    EXPECT_EQ(Objects::Now().Released(), 0) << Objects::Now().ToString();
}
