// The main window, its window procedure and the message loop, run for real on
// the test host with a virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "kelmgame.h"
#include "kelmwapp.h"
#include "recording.h"

namespace kt = kelm::testing;
using kelmtest::SharedLog;
using kelmwapp::WindowsApplication;
using kelmwapp::WindowsMMDirector;
using Log = std::vector<std::string>;

namespace {

constexpr char kDisplay[] = "display", kInput[] = "input", kSound[] = "sound", kMusic[] = "music";
using Display = kelmtest::SharedRecordingManager<kDisplay>;

// The framework's Windows producer and director with four recording managers.
class TestGame : public kelmgame::Game<WindowsApplication, WindowsMMDirector, Display,
                                       kelmtest::SharedRecordingManager<kInput>,
                                       kelmtest::SharedRecordingManager<kSound>,
                                       kelmtest::SharedRecordingManager<kMusic>> {
public:
    WindowsApplication& app() { return *application_; }
    WindowsMMDirector& director() { return *director_; }
    Display& display() { return *displayManager_; }
};

class WindowsApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        SharedLog().Clear();
    }
    void TearDown() override { SharedLog().Clear(); }

    // Runs the game until F12 at `endMs` and returns Run's result.
    static int RunUntilF12(TestGame& game, std::uint64_t endMs) {
        kt::InjectKeyPress(endMs, VK_F12);
        return game.app().Run();
    }
    static std::size_t Count(const std::string& entry) { return SharedLog().Matching(entry).size(); }

    // A pop-up window created at the default place has no size until the
    // display manager gives it one; these tests give it 640 x 480 at 1 ms and
    // then run `then` with the window, to schedule input at client coordinates.
    static void WithSizedWindow(TestGame& game, std::function<void(HWND)> then = nullptr) {
        kt::InjectCall(1, [&game, then] {
            HWND window = game.app().windowHandle;
            SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOZORDER);
            if (then) then(window);
        });
    }
};

}  // namespace

TEST_F(WindowsApplicationTest, CreatesTheKelmWindowWindowedAndFullScreen) {
    struct Case {
        bool fullScreen;
        LONG style;
        RECT windowRect;
    };
    for (const Case& c : {Case{false, LONG(0x90C80000), {0, 0, 0, 0}}, Case{true, LONG(0x90080000), {0, 0, 0, 0}}}) {
        kt::ResetDesktop({1280, 1024, 32});
        kt::EnableTrace();
        TestGame game;
        game.app().SetFullScreen(c.fullScreen);
        HWND window = nullptr;
        kt::InjectCall(5, [&] { window = game.app().windowHandle; });
        EXPECT_EQ(RunUntilF12(game, 10), 0);

        const auto classes = kt::Trace("RegisterClassA");
        ASSERT_EQ(classes.size(), 1u);
        const auto created = kt::Trace("CreateWindowExA");
        ASSERT_EQ(created.size(), 1u) << kt::TraceText();
        EXPECT_EQ(created[0].Text(1), "KELMClass");
        EXPECT_EQ(created[0].Text(2), "KELM");
        EXPECT_EQ(static_cast<LONG>(created[0].Arg(3)), c.style) << "full screen " << c.fullScreen;
        if (c.fullScreen) {
            EXPECT_EQ(created[0].Arg(4), 0);
            EXPECT_EQ(created[0].Arg(5), 0);
            EXPECT_EQ(created[0].Arg(6), 1280);
            EXPECT_EQ(created[0].Arg(7), 1024);
        } else {
            for (int i = 4; i < 8; ++i) EXPECT_EQ(created[0].Arg(i), std::int64_t(CW_USEDEFAULT));
        }
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(kt::Trace("ImmAssociateContext").size(), 1u);
    }
}

TEST_F(WindowsApplicationTest, AGameNamesItsWindowBeforeItIsMadeAndRetitlesItWhileItRuns) {
    TestGame game;
    game.app().SetTitle("ゲーム");
    kt::EnableTrace();
    char shown[64] = {};
    kt::InjectCall(20, [&] {
        game.app().SetTitle("Second");
        SendMessageA(game.app().windowHandle, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    });
    EXPECT_EQ(RunUntilF12(game, 30), 0);
    const auto created = kt::Trace("CreateWindowExA");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].Text(2), "ゲーム") << "the window is made with the game's title";
    EXPECT_STREQ(shown, "Second");
    EXPECT_EQ(game.app().GetTitle(), "Second");
}

TEST_F(WindowsApplicationTest, CreationReachesManagersBeforeTheyStartAndF12EndsTheRunInOrder) {
    TestGame game;
    EXPECT_EQ(RunUntilF12(game, 100), 0);
    const Log& log = SharedLog().entries;
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Log(log.begin(), log.begin() + 4),
              (Log{"display.OnCreate", "input.OnCreate", "sound.OnCreate", "music.OnCreate"}));
    auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    EXPECT_LT(at("display.OnCreate"), at("display.Initialize"));
    EXPECT_LT(at("display.OnDestroy"), at("display.OnEndLoop"));
    EXPECT_LT(at("display.OnEndLoop"), at("display.Terminate"));
    EXPECT_EQ(Count("display.OnBeginLoop"), 1u);
    EXPECT_EQ(Count("display.OnEndLoop"), 1u);
    EXPECT_EQ(Count("display.OnDestroy"), 1u);
    EXPECT_EQ(log.back(), "music.Terminate");
    EXPECT_FALSE(game.app().initialized);
    EXPECT_FALSE(game.director().initialized);
}

TEST_F(WindowsApplicationTest, TenVirtualSecondsGive600UpdatesAtAMeasuredRateOf60) {
    TestGame game;
    EXPECT_EQ(RunUntilF12(game, 10000), 0);
    EXPECT_EQ(game.director().startTime, 0u);
    EXPECT_EQ(Count("display.Update"), 600u);
    EXPECT_EQ(game.director().measuredRate, 60);
}

TEST_F(WindowsApplicationTest, FramesStepOnlyWhileActiveAndCatchUpIsBoundedAfterwards) {
    TestGame game;
    game.director().maxCatchUp = 4;
    std::size_t updatesAtDeactivation = 0, updatesAtReactivation = 0, firstStepAfter = 0;
    std::size_t deactivations = 0;
    WithSizedWindow(game, [&](HWND window) {
        kt::InjectActivation(1000, false);
        kt::InjectCall(1001, [&] { updatesAtDeactivation = Count("display.Update"); });
        kt::InjectCall(5000, [&] { updatesAtReactivation = Count("display.Update"); });
        // The user clicks back into the window: activation, then the click.
        kt::InjectActivation(5000, true);
        kt::InjectMouseMove(5000, window, 100, 100);
        // The first step after reactivation runs at once, before 1 ms has passed.
        kt::InjectCall(5001, [&] {
            firstStepAfter = Count("display.Update") - updatesAtReactivation;
            deactivations = Count("display.OnDeactivate");
        });
    });
    EXPECT_EQ(RunUntilF12(game, 6000), 0);
    EXPECT_EQ(updatesAtDeactivation, updatesAtReactivation);
    EXPECT_EQ(firstStepAfter, 5u);
    EXPECT_EQ(deactivations, 1u);
    EXPECT_EQ(Count("display.OnActivate"), 2u);  // at creation, then again
}

TEST_F(WindowsApplicationTest, WindowMessagesFanOutToTheManagers) {
    TestGame game;
    kt::EnableTrace();
    LRESULT setCursor = 0;
    kt::InjectKeyPress(100, VK_F4);
    kt::InjectKeyPress(110, VK_F11);
    kt::InjectKeyPress(120, 'A');
    kt::InjectCall(130, [&] {
        setCursor = SendMessageA(game.app().windowHandle, WM_SETCURSOR,
                                 reinterpret_cast<WPARAM>(game.app().windowHandle), HTCLIENT);
    });
    WithSizedWindow(game, [](HWND window) { kt::InjectMouseMove(200, window, 10, 20); });
    EXPECT_EQ(RunUntilF12(game, 1000), 0);
    EXPECT_EQ(Count("display.OnKeyF4"), 1u);
    EXPECT_EQ(Count("display.OnKeyF11"), 1u);
    EXPECT_EQ(setCursor, 1);
    EXPECT_GE(Count("display.OnSetCursor"), 1u);
    EXPECT_EQ(game.display().lastPoint.x, 10);
    EXPECT_EQ(game.display().lastPoint.y, 20);
    // F4 and F11 go on to default processing; F12 does not.
    int defaultF4 = 0, defaultF11 = 0, defaultF12 = 0;
    for (const kt::Call& call : kt::Trace("DefWindowProcA")) {
        if (call.Arg(1) != WM_KEYDOWN) continue;
        defaultF4 += call.Arg(2) == VK_F4;
        defaultF11 += call.Arg(2) == VK_F11;
        defaultF12 += call.Arg(2) == VK_F12;
    }
    EXPECT_EQ(defaultF4, 1);
    EXPECT_EQ(defaultF11, 1);
    EXPECT_EQ(defaultF12, 0);
}

TEST_F(WindowsApplicationTest, CapturedMouseLeftOfTheWindowArrivesAsLargePositiveCoordinates) {
    TestGame game;
    WithSizedWindow(game, [](HWND window) {
        kt::InjectMouseButton(100, window, 5, 5, kt::MouseButton::Left, true);
        kt::InjectMouseMove(110, window, -1, -2);
        kt::InjectCall(115, [window] { EXPECT_EQ(GetCapture(), window); });
        kt::InjectMouseButton(120, window, -1, -2, kt::MouseButton::Left, false);
    });
    EXPECT_EQ(RunUntilF12(game, 1000), 0);
    EXPECT_EQ(Count("display.OnLButtonDown"), 1u);
    EXPECT_EQ(Count("display.OnLButtonUp"), 1u);
    EXPECT_EQ(game.display().lastPoint.x, 65535);
    EXPECT_EQ(game.display().lastPoint.y, 65534);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowsApplicationTest, FailureDuringTheLoopShutsTheTreeDownAndLeavesRun) {
    struct Case {
        const char* operation;
        void (*schedule)(HWND window);
    };
    const Case cases[] = {
        {"Update", [](HWND) {}},
        {"OnKeyF4", [](HWND) { kt::InjectKeyPress(100, VK_F4); }},
        {"OnLButtonDown", [](HWND w) { kt::InjectMouseButton(100, w, 1, 1, kt::MouseButton::Left, true); }},
    };
    for (const Case& c : cases) {
        kt::ResetDesktop();
        SharedLog().Clear();
        TestGame game;
        const std::string operation = c.operation;
        game.display().hook = [&](const std::string& op) {
            if (op == operation && kt::Now() >= 100) throw kelm_exception("manager failed");
        };
        WithSizedWindow(game, c.schedule);
        kt::InjectKeyPress(5000, VK_F12);
        try {
            game.app().Run();
            ADD_FAILURE() << "Run returned although " << operation << " threw";
        } catch (const kelm_exception& e) {
            EXPECT_EQ(e.message(), "manager failed");
        }
        EXPECT_LT(kt::Now(), 5000u) << operation;
        EXPECT_FALSE(game.app().initialized || game.director().initialized || game.display().initialized)
            << operation;
        EXPECT_EQ(Count("music.Terminate"), 1u) << operation;
    }
}

TEST_F(WindowsApplicationTest, RegistrationAndCreationFailuresHaveTheirTexts) {
    struct Case {
        const char* entryPoint;
        const char* text;
    };
    for (const Case& c : {Case{"RegisterClassA", "ウィンドウクラスを登録できません"},
                          Case{"CreateWindowExA", "メインウィンドウを生成できません"}}) {
        kt::ResetDesktop();
        SharedLog().Clear();
        kt::FailNext(c.entryPoint, 1, 0);
        TestGame game;
        try {
            game.app().Run();
            ADD_FAILURE() << c.entryPoint << " failed but Run returned";
        } catch (const kelm_exception& e) {
            EXPECT_EQ(e.message(), c.text);
        }
        // Thrown from inside the start-up: nothing of the tree has started.
        EXPECT_TRUE(game.app().initializing);
        EXPECT_TRUE(SharedLog().Matching("display.Initialize").empty());
    }
}

TEST_F(WindowsApplicationTest, DirectorFindsTheWindowThroughItsProducer) {
    WindowsMMDirector director;
    EXPECT_EQ(director.GetWindowHandle(), nullptr);
    kelmtest::RecordingProducer other;
    other.Add(&director);
    EXPECT_EQ(director.GetWindowHandle(), nullptr);
    other.Remove(&director);

    WindowsApplication app;
    app.Add(&director);
    EXPECT_EQ(director.GetWindowHandle(), nullptr);
    app.Initialize();
    EXPECT_NE(app.windowHandle, nullptr);
    EXPECT_EQ(director.GetWindowHandle(), app.windowHandle);
    app.Remove(&director);
}

TEST_F(WindowsApplicationTest, TimerPeriodIsBracketedOncePerDirectorStart) {
    kt::EnableTrace();
    WindowsMMDirector director;
    for (int run = 0; run < 2; ++run) {
        director.Startup();
        EXPECT_EQ(kt::Live().timerPeriods, 1);
        director.Shutdown();
        EXPECT_EQ(kt::Live().timerPeriods, 0);
    }
    const auto begins = kt::Trace("timeBeginPeriod"), ends = kt::Trace("timeEndPeriod");
    ASSERT_EQ(begins.size(), 2u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(begins[0].Arg(0), 1);
    EXPECT_EQ(ends[1].Arg(0), 1);
}

// The first step is due at once; at 60 frames per second the next falls due
// 17 ms later. A step before then reads the clock once and sleeps once: 1 ms
// while 2 ms or more remain, else only a yield. At no frames per second
// nothing ever falls due, so the step only sleeps.
TEST_F(WindowsApplicationTest, StepWithNoFrameDueReadsTheClockOnceAndSleepsTowardsTheNextFrame) {
    const struct {
        int frameRate;
        std::uint64_t atMs;
        const char* sleep;
    } cases[] = {{60, 0, "Sleep(1)"}, {60, 15, "Sleep(1)"}, {60, 16, "Sleep(0)"}, {0, 5000, "Sleep(1)"}};
    for (const auto& c : cases) {
        kt::ResetDesktop();
        WindowsMMDirector director;
        director.frameRate = c.frameRate;
        director.Startup();
        const std::uint64_t start = kt::Now();
        director.Step();
        kt::SetClock(start + c.atMs);
        kt::EnableTrace();
        kt::ClearTrace();
        director.Step();
        const auto trace = kt::Trace();
        kt::EnableTrace(false);
        ASSERT_EQ(trace.size(), 2u) << c.atMs << " ms: " << kt::TraceText();
        EXPECT_EQ(trace[0].ToString(), "timeGetTime()") << c.atMs << " ms";
        EXPECT_EQ(trace[1].ToString(), c.sleep) << c.atMs << " ms";
        director.Shutdown();
    }
}

// Stepping as the loop does, with nothing else to do: the sleeps fill the
// frame period and end at the moment each frame is due, never after it, a
// second into the run as well as at its start.
TEST_F(WindowsApplicationTest, IdleStepsSleepUntilEachFrameIsDue) {
    Display display;
    WindowsMMDirector director;
    director.Add(&display);
    director.Startup();
    const std::uint64_t start = kt::Now();
    director.Step();
    std::vector<std::uint64_t> drawnAt;
    int sleeps1 = 0, sleeps0 = 0;
    kt::EnableTrace();
    while (drawnAt.size() < 61) {
        kt::ClearTrace();
        const std::size_t draws = Count("display.Draw");
        director.Step();
        if (Count("display.Draw") > draws) drawnAt.push_back(kt::Now() - start);
        sleeps1 += static_cast<int>(kt::Trace("Sleep").size() == 1 && kt::Trace("Sleep")[0].Arg(0) == 1);
        sleeps0 += static_cast<int>(kt::Trace("Sleep").size() == 1 && kt::Trace("Sleep")[0].Arg(0) == 0);
    }
    kt::EnableTrace(false);
    // Frame k + 1 falls due at the first millisecond k periods of 1000/60 ms reach.
    for (std::size_t k = 0; k < drawnAt.size(); ++k)
        ASSERT_EQ(drawnAt[k], ((k + 1) * 1000 + 59) / 60) << "frame " << k + 1;
    EXPECT_EQ(director.measuredRate, 60);
    // Of the 1017 ms, the last millisecond before each frame is yielded.
    EXPECT_EQ(sleeps0, 61);
    EXPECT_EQ(sleeps1, 1017 - 61);
    director.Shutdown();
    director.Remove(&display);
}
