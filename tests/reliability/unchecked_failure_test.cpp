// Every entry point the demo calls, made to fail once, whether or not the
// framework checks its result: at start-up, in a window and in full screen.
// A failure the framework does not look at may change what is shown, but the
// run still ends with 0, with at most one line in error.log, and gives back
// what it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "demo_harness.h"
#include "kelmwentry.h"
#include "kelmwmid.h"

namespace {

using namespace reliability;

// The music manager's stream, closed by the test when the run could not.
HMIDISTRM openedStream = nullptr;

// A click in a window, F4, a click in full screen, F4 back, F12; the clicks
// are aimed at the window once it exists.
Step Tour() {
    kt::InjectKeyPress(1000, VK_F4);
    kt::InjectKeyPress(2000, VK_F4);
    kt::InjectKeyPress(2500, VK_F12);
    return At(1, [](Ambleton& game) {
        HWND window = static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
        openedStream = dynamic_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager())->stream;
        for (std::uint64_t t : {500, 1500}) {
            kt::InjectMouseButton(t, window, 100, 100, kt::MouseButton::Left, true);
            kt::InjectMouseButton(t + 1, window, 100, 100, kt::MouseButton::Left, false);
        }
    });
}

// The value that means failure for the entry point's kind of result.
std::int64_t FailureOf(const std::string& name) {
    const bool com = name.find("::") != std::string::npos || name == "DirectDrawCreate" ||
                     name == "DirectInputCreateA" || name == "DirectSoundCreate";
    if (com) return E_FAIL;
    if (name.rfind("midi", 0) == 0 || name.rfind("timeBegin", 0) == 0 || name.rfind("timeEnd", 0) == 0)
        return MMSYSERR_ERROR;
    if (name == "CreateFileA") return -1;  // INVALID_HANDLE_VALUE
    return 0;
}

std::vector<std::string> NamesTheDemoCalls() {
    kt::ResetDesktop();
    RunFolder folder("unchecked-trace");
    kt::EnableTrace();
    CurrentScenario() = {Tour()};
    kelmwapp::RunGame<ExercisedAmbleton>();
    CurrentScenario().clear();
    std::set<std::string> names;
    for (const kt::Call& call : kt::Trace()) {
        // Reference counts cannot fail; a refused Release is a leak by definition.
        const bool counting = call.name.size() > 8 && (call.name.find("::AddRef") != std::string::npos ||
                                                       call.name.find("::Release") != std::string::npos);
        if (!counting) names.insert(call.name);
    }
    kt::EnableTrace(false);
    return {names.begin(), names.end()};
}

}  // namespace

// Calls that give something back: refused, that object stays (a stream
// whose close is refused also keeps both timer periods, see the sweep).
const std::set<std::string> kGivesBack = {"CloseHandle", "UnmapViewOfFile", "ReleaseDC", "EndPaint", "DeleteObject",
                                          "midiStreamClose", "midiOutUnprepareHeader", "timeEndPeriod"};
// Refused, F12 never reaches the program: the close request is not posted, or
// the window never learns its application and handles nothing itself. The
// test host stops the run.
const std::set<std::string> kLosesF12 = {"PostMessageA", "SetWindowLongPtrA"};

TEST(UncheckedFailures, EveryCallTheDemoMakesFailingOnceEndsTheRunInOrder) {
    const std::vector<std::string> names = NamesTheDemoCalls();
    ASSERT_GT(names.size(), 40u);
    // Update 1: the first frame; 40: in the window; 75: in full screen.
    const int moments[] = {0, 1, 40, 75};
    std::vector<std::string> logged;
    for (const std::string& name : names) {
        for (int at : moments) {
            SCOPED_TRACE(name + " at update " + std::to_string(at));
            kt::ResetDesktop();
            kt::SetRunawayLimit(10000);
            RunFolder folder("unchecked");
            // The layer counts DirectDraw and media objects across resets.
            const Objects before = Objects::Now();
            CurrentScenario() = {Tour()};
            if (at == 0) {
                kt::FailNext(name, 1, FailureOf(name));
            } else {
                CurrentScenario().push_back(At(at, [&name](Ambleton&) { kt::FailNext(name, 1, FailureOf(name)); }));
            }
            openedStream = nullptr;
            const int exitCode = kelmwapp::RunGame<ExercisedAmbleton>();
            kt::ClearFaults();
            CurrentScenario().clear();
            const Objects after = Objects::Now();
            if (after.media.midiStreams > before.media.midiStreams && openedStream) midiStreamClose(openedStream);
            const std::string log = ReadFile("error.log");

            EXPECT_EQ(exitCode, log.empty() ? 0 : 1) << log;
            EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log;
            if (!log.empty()) logged.push_back(name + " at update " + std::to_string(at) + ": " + log);
            if (kGivesBack.count(name)) {
                EXPECT_LE(after.Released() - before.Released(), 3) << after.ToString();
            } else {
                // Only the director's timer period stays after a failed start.
                EXPECT_LE(after.live.timerPeriods, 1);
                EXPECT_EQ(after.Released() - after.live.timerPeriods, before.Released()) << after.ToString();
            }
            if (!kLosesF12.count(name)) {
                EXPECT_EQ(kt::Hangs(), 0);
                EXPECT_EQ(kt::RunawayStops(), 0);
            }
        }
    }
    std::printf("\n%zu entry points, each failing once at 4 moments; the runs that logged:\n", names.size());
    for (const std::string& line : logged) std::printf("  %s", line.c_str());
}
