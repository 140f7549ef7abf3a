// Frame pacing of the director's Step, and the event fan-outs.
#include <gtest/gtest.h>

#include <functional>

#include "kelmiapp.h"
#include "recording.h"

using kelmiapp::CursorPoint;
using kelmiapp::IDirector;
using kelmtest::EventLog;
using kelmtest::FakeDirector;
using kelmtest::RecordingManager;

namespace {

struct Frame {
    int updates;
    int draws;
    int idles;
};

struct PacingCase {
    const char* name;
    int maxCatchUp;
    std::uint32_t start;
    // Clock readings relative to start, one Step each, and what each step did.
    std::vector<std::pair<std::uint32_t, Frame>> steps;
};

struct Paced {
    EventLog log;
    FakeDirector d;
    RecordingManager m{log, "M"};

    Frame StepAt(std::uint32_t clock) {
        d.clock = clock;
        const auto updates = log.Matching("M.Update").size();
        const auto draws = log.Matching("M.Draw").size();
        const int idles = d.idleCalls;
        d.Step();
        return {int(log.Matching("M.Update").size() - updates), int(log.Matching("M.Draw").size() - draws),
                d.idleCalls - idles};
    }
};

}  // namespace

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, RunsTheDueUpdatesThenOneDraw) {
    const PacingCase& c = GetParam();
    Paced p;
    p.d.maxCatchUp = c.maxCatchUp;
    p.d.clock = c.start;
    p.d.Add(&p.m);
    p.d.Startup();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const auto& [offset, expected] = c.steps[i];
        const Frame got = p.StepAt(c.start + offset);
        EXPECT_EQ(got.updates, expected.updates) << "step " << i << " at +" << offset << " ms";
        EXPECT_EQ(got.draws, expected.draws) << "step " << i << " at +" << offset << " ms";
        EXPECT_EQ(got.idles, expected.idles) << "step " << i << " at +" << offset << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Director, Pacing,
    testing::Values(
        PacingCase{"FirstStepWithoutCatchUpRunsOneUpdate", 0, 0, {{0, {1, 1, 0}}, {0, {0, 0, 1}}}},
        PacingCase{"FirstStepWithCatchUpRunsBothDueFrames", 4, 0, {{0, {2, 1, 0}}, {0, {0, 0, 1}}}},
        PacingCase{"NextFrameFallsDueAt17ms", 4, 0, {{0, {2, 1, 0}}, {16, {0, 0, 1}}, {17, {1, 1, 0}},
                                                     {33, {0, 0, 1}}, {34, {1, 1, 0}}, {50, {1, 1, 0}}}},
        PacingCase{"StallRunsAtMostCatchUpPlusOneAndDropsTheRest", 4, 0,
                   {{0, {2, 1, 0}}, {10000, {5, 1, 0}}, {10000, {0, 0, 1}}, {10016, {0, 0, 1}},
                    {10017, {1, 1, 0}}, {10034, {1, 1, 0}}}},
        PacingCase{"NegativeCatchUpDrawsWithoutUpdating", -1, 0, {{0, {0, 1, 0}}, {17, {0, 1, 0}}, {17, {0, 0, 1}}}},
        PacingCase{"ClockWrappingPast2To32KeepsTheSchedule", 4, 0xFFFFFFF0u,
                   {{0, {2, 1, 0}}, {16, {0, 0, 1}}, {17, {1, 1, 0}}, {10000, {5, 1, 0}}, {10016, {0, 0, 1}},
                    {10017, {1, 1, 0}}}}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST(Director, StallJumpsFramesDoneToTheNewTarget) {
    Paced p;
    p.d.maxCatchUp = 4;
    p.d.Add(&p.m);
    p.d.Startup();
    p.StepAt(0);
    EXPECT_EQ(p.d.framesDone, 2u);
    p.StepAt(10000);
    EXPECT_EQ(p.d.framesDone, 602u);
}

TEST(Director, SkippedCountsTheUpdatePassesOfTheStep) {
    Paced p;
    p.d.maxCatchUp = 4;
    p.d.Add(&p.m);
    p.d.Startup();
    p.StepAt(0);
    p.StepAt(10000);
    // Two updates and a draw, then five updates and a draw.
    EXPECT_EQ(p.m.skippedSeen, (std::vector<int>{-1, 0, 1, -1, 0, 1, 2, 3, 4}));
}

TEST(Director, MeasuredRateChangesOnlyAfterAWholeSecond) {
    Paced p;
    p.d.Add(&p.m);
    p.d.Startup();
    std::uint32_t t = 0;
    for (; t < 1000; t += 17) p.StepAt(t);  // 59 drawing steps
    EXPECT_EQ(p.d.measuredRate, 0);
    p.StepAt(999);
    EXPECT_EQ(p.d.measuredRate, 0);
    p.StepAt(1000);
    EXPECT_EQ(p.d.measuredRate, 59);
    EXPECT_EQ(p.d.secondStart, 1000u);
}

TEST(Director, InitializeResetsCountersAndReadsTheClockOnce) {
    FakeDirector d;
    d.framesDone = 99;
    d.skipped = 5;
    d.clock = 1234;
    d.Startup();
    EXPECT_EQ(d.beginTimingCalls, 1);
    EXPECT_EQ(d.getTimeCalls, 1);
    EXPECT_EQ(d.framesDone, 0u);
    EXPECT_EQ(d.skipped, 0);
    EXPECT_EQ(d.startTime, 1234u);
    EXPECT_EQ(d.secondStart, 1234u);
    d.Shutdown();
    EXPECT_EQ(d.endTimingCalls, 1);
}

TEST(Director, ManagerAppendedDuringAPassIsCalledInThatPass) {
    Paced p;
    RecordingManager late{p.log, "Late"};
    p.d.Add(&p.m);
    p.d.Startup();
    p.m.hook = [&](const std::string& op) {
        if (op == "Update" && late.director == nullptr) p.d.Add(&late);
    };
    p.log.Clear();
    p.StepAt(0);
    EXPECT_EQ(p.log.entries, (std::vector<std::string>{"M.Update", "Late.Initialize", "Late.Update", "M.Draw",
                                                       "Late.Draw"}));
}

namespace {

struct FanOutCase {
    const char* name;
    std::function<void(IDirector&)> fire;
    const char* operation;
    bool passesDirector;
};

}  // namespace

class FanOut : public testing::TestWithParam<FanOutCase> {};

TEST_P(FanOut, ReachesEveryManagerInListOrder) {
    const FanOutCase& c = GetParam();
    EventLog log;
    FakeDirector d;
    RecordingManager a{log, "A"}, b{log, "B"};
    d.Add(&a);
    d.Add(&b);
    c.fire(d);
    EXPECT_EQ(log.entries, (std::vector<std::string>{std::string("A.") + c.operation, std::string("B.") + c.operation}));
    EXPECT_EQ(a.lastDirector, c.passesDirector ? &d : nullptr);
    EXPECT_EQ(b.lastDirector, c.passesDirector ? &d : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Director, FanOut,
    testing::Values(FanOutCase{"OnCreate", [](IDirector& d) { d.OnCreate(); }, "OnCreate", true},
                    FanOutCase{"OnDestroy", [](IDirector& d) { d.OnDestroy(); }, "OnDestroy", true},
                    FanOutCase{"OnBeginLoop", [](IDirector& d) { d.OnBeginLoop(); }, "OnBeginLoop", true},
                    FanOutCase{"OnEndLoop", [](IDirector& d) { d.OnEndLoop(); }, "OnEndLoop", true},
                    FanOutCase{"OnActivate", [](IDirector& d) { d.OnActivate(); }, "OnActivate", true},
                    FanOutCase{"OnDeactivate", [](IDirector& d) { d.OnDeactivate(); }, "OnDeactivate", true},
                    FanOutCase{"OnSetCursor", [](IDirector& d) { d.OnSetCursor(); }, "OnSetCursor", true},
                    FanOutCase{"OnLButtonDown",
                               [](IDirector& d) {
                                   CursorPoint pt{1, 2};
                                   d.OnLButtonDown(1, &pt);
                               },
                               "OnLButtonDown", true},
                    FanOutCase{"OnLButtonUp",
                               [](IDirector& d) {
                                   CursorPoint pt{1, 2};
                                   d.OnLButtonUp(0, &pt);
                               },
                               "OnLButtonUp", true},
                    FanOutCase{"OnMouseMove",
                               [](IDirector& d) {
                                   CursorPoint pt{1, 2};
                                   d.OnMouseMove(0, &pt);
                               },
                               "OnMouseMove", true},
                    FanOutCase{"OnKeyF4", [](IDirector& d) { d.OnKeyF4(); }, "OnKeyF4", false},
                    FanOutCase{"OnKeyF11", [](IDirector& d) { d.OnKeyF11(); }, "OnKeyF11", false}),
    [](const testing::TestParamInfo<FanOutCase>& info) { return std::string(info.param.name); });

TEST(Director, MouseEventsPassFlagsAndPointUnchanged) {
    EventLog log;
    FakeDirector d;
    RecordingManager m{log, "M"};
    d.Add(&m);
    CursorPoint pt{65535, 7};
    d.OnLButtonDown(0x0001, &pt);
    EXPECT_EQ(m.lastFlags, 0x0001u);
    EXPECT_EQ(m.lastPoint.x, 65535);
    EXPECT_EQ(m.lastPoint.y, 7);
}

TEST(Producer, SetFullScreenTellsEveryManagerOfEveryDirectorWithoutADirector) {
    EventLog log;
    kelmtest::RecordingProducer p;
    FakeDirector d1, d2;
    RecordingManager a{log, "A"}, b{log, "B"}, c{log, "C"};
    p.Add(&d1);
    p.Add(&d2);
    d1.Add(&a);
    d1.Add(&b);
    d2.Add(&c);
    p.SetFullScreen(true);
    EXPECT_TRUE(p.IsFullScreen());
    p.SetFullScreen(true);  // told again although nothing changed
    EXPECT_EQ(log.entries, (std::vector<std::string>{"A.OnFullScreen", "B.OnFullScreen", "C.OnFullScreen",
                                                     "A.OnFullScreen", "B.OnFullScreen", "C.OnFullScreen"}));
    EXPECT_TRUE(c.lastFullScreen);
    EXPECT_EQ(c.lastDirector, nullptr);
}
