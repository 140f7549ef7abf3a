// The whole demo, Ambleton itself, run through the test host on the virtual
// clock: start-up, frames read back from the window and the screen, clicks
// that start script events, F4, F12 and the failures that end a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ambleton.h"
#include "ddraw_testing.h"
#include "game_main.h"
#include "kelm_testing.h"
#include "kelmwentry.h"
#include "script_runner.h"
#include "tortoise.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;
using kelmidsp::Image24;
using kelmidsp::Point;

namespace {

// The frame GameMain composes for the tortoise as it was `framesBack`
// logical frames ago on its current walk: the black field with the tortoise
// drawn on it.
Image24 ExpectedFrame(const Tortoise& tortoise, int framesBack = 0) {
    Tortoise then(nullptr, nullptr);
    then.pictures[0] = tortoise.pictures[0];
    then.pictures[1] = tortoise.pictures[1];
    then.frameCount = tortoise.frameCount - framesBack;
    then.movement = tortoise.movement;
    then.movement.x -= framesBack * then.movement.stepX;
    then.movement.y -= framesBack * then.movement.stepY;
    Image24 frame;
    frame.Resize(Point(640, 480));
    FieldView(nullptr, nullptr).Paint(frame);
    then.Paint(frame);
    return frame;
}

// Counts the pixels where the read-back picture and the frame differ.
int Differences(const kt::Pixels& shown, const Image24& frame) {
    if (shown.width != frame.width || shown.height != frame.height) return -1;
    int differing = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.PixelAt(Point(x, y));
            const std::uint32_t expected = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            differing += shown.At(x, y) != expected;
        }
    return differing;
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Demo : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        home_ = fs::current_path();
        // A run folder of its own: the program reads its files from the
        // working directory and may write error.log there.
        const fs::path dir = fs::path("runs") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {"Tortoise1.bmp", "Tortoise2.bmp", "atsys.lsc", "event.lsc"})
            fs::copy_file(fs::path(KELM_ASSET_DIR) / name, dir / name);
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(home_); }

    // The actor of that class, attached or still queued.
    template <class Actor>
    static Actor* Find(Ambleton& game) {
        for (kelmgame::IActor* actor : game.actors)
            if (auto* found = dynamic_cast<Actor*>(actor)) return found;
        for (kelmgame::IActor* actor : game.pendingAdditions)
            if (auto* found = dynamic_cast<Actor*>(actor)) return found;
        return nullptr;
    }
    static HWND Window(Ambleton& game) {
        return static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
    }
    static void Click(std::uint64_t atMs, Ambleton& game, int x = 200, int y = 100) {
        kt::InjectCall(atMs, [&game, atMs, x, y] {
            kt::InjectMouseButton(atMs, Window(game), x, y, kt::MouseButton::Left, true);
            kt::InjectMouseButton(atMs + 1, Window(game), x, y, kt::MouseButton::Left, false);
        });
    }

    fs::path home_;
};

}  // namespace

TEST_F(Demo, StartsWithTheManagersThenTheActorsInOrderAndAnEmptyFrame) {
    Ambleton game;
    std::vector<std::string> order;
    bool frameEmpty = false;
    int frameCountAtStart = -1;
    kt::InjectCall(0, [&] {
        // Before the first step: the actors are queued, the frame is sized.
        GameMain* main = Find<GameMain>(game);
        ASSERT_NE(main, nullptr);
        frameEmpty = main->frame.width == 640 && main->frame.height == 480 && main->frame.stride == 1920 &&
                     std::all_of(main->frame.pixels.begin(), main->frame.pixels.end(), [](auto b) { return b == 0; });
        frameCountAtStart = main->tortoise->frameCount;
    });
    kt::InjectCall(100, [&] {
        game.GetDirector()->children.ForEach([&](kelmiapp::IManager* m) {
            if (dynamic_cast<kelmwdsp::WindowsDisplayManager*>(m)) order.push_back("display");
            else if (dynamic_cast<kelmwinp::WindowsInputManager*>(m)) order.push_back("input");
            else if (dynamic_cast<kelmwsnd::WindowsSoundManager*>(m)) order.push_back("sound");
            else if (dynamic_cast<kelmwmid::WindowsMusicManager*>(m)) order.push_back("music");
            else if (m == &game) order.push_back("game");
            else if (dynamic_cast<SceneManager*>(m)) order.push_back("scene");
            else if (dynamic_cast<GameMain*>(m)) order.push_back("main");
            else if (dynamic_cast<FieldView*>(m)) order.push_back("field");
            else if (dynamic_cast<Tortoise*>(m)) order.push_back("tortoise");
            else if (dynamic_cast<ScriptRunner*>(m)) order.push_back("runner");
            else order.push_back(typeid(*m).name());
        });
    });
    kt::InjectKeyPress(200, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_TRUE(frameEmpty);
    EXPECT_EQ(frameCountAtStart, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"display", "input", "sound", "music", "game", "scene", "main", "field",
                                               "tortoise", "runner"}));
    EXPECT_EQ(game.GetDirector()->maxCatchUp, 4);
}

TEST_F(Demo, WindowShowsTheTortoiseWhereItsFirstWalkHasTakenIt) {
    Ambleton game;
    int frames = 0, differing = -2;
    double x = 0;
    RECT client{};
    kt::InjectCall(2000, [&] {
        Tortoise* tortoise = Find<Tortoise>(game);
        frames = tortoise->frameCount;
        x = tortoise->movement.x;
        differing = Differences(kt::ReadClientPixels(Window(game)), ExpectedFrame(*tortoise));
        GetClientRect(Window(game), &client);
    });
    kt::InjectKeyPress(2100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    // Two updates in the first step, then one per frame period.
    EXPECT_EQ(frames, 121);
    EXPECT_NEAR(x, 0.8 * 121, 1e-9);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}

TEST_F(Demo, ClickWalksTheTortoiseThroughTheFirstTourAtFivePixelsAFrame) {
    Ambleton game;
    std::vector<Point> targets;
    std::vector<double> stepLengths;
    Point last(-1, -1);
    double lastX = 0, lastY = 0;
    int lastFrame = 0;
    Click(1000, game);
    // Watch every millisecond until the tour is done; a walk moves 5 pixels
    // in each logical frame until its last step.
    for (std::uint64_t t = 1003; t < 12000; ++t) {
        kt::InjectCall(t, [&] {
            Tortoise* tortoise = Find<Tortoise>(game);
            const Movement& m = tortoise->movement;
            const Point target(int(m.targetX), int(m.targetY));
            if (target != last) {
                targets.push_back(target);
                last = target;
            } else if (tortoise->frameCount != lastFrame && (m.x != m.targetX || m.y != m.targetY)) {
                stepLengths.push_back(std::hypot(m.x - lastX, m.y - lastY) / (tortoise->frameCount - lastFrame));
            }
            lastX = m.x;
            lastY = m.y;
            lastFrame = tortoise->frameCount;
        });
    }
    bool over = false;
    kt::InjectCall(12000, [&] {
        ScriptRunner* runner = Find<ScriptRunner>(game);
        over = LUEq(runner->context, runner->continuation.value, LUMakeBoolean(runner->context, 0)) &&
               Find<Tortoise>(game)->listener == nullptr;
    });
    kt::InjectKeyPress(12100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(targets, (std::vector<Point>{{320, 240}, {100, 380}, {500, 60}, {560, 400}, {40, 40}}));
    ASSERT_FALSE(stepLengths.empty());
    for (double step : stepLengths) EXPECT_NEAR(step, 5.0, 1e-9);
    EXPECT_TRUE(over);
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(Demo, ClickDuringAWalkStartsTheNextTour) {
    Ambleton game;
    Point first, second;
    Click(1000, game);
    kt::InjectCall(1300, [&] {
        const Movement& m = Find<Tortoise>(game)->movement;
        first = Point(int(m.targetX), int(m.targetY));
    });
    Click(1400, game);
    kt::InjectCall(1500, [&] {
        const Movement& m = Find<Tortoise>(game)->movement;
        second = Point(int(m.targetX), int(m.targetY));
    });
    kt::InjectKeyPress(1600, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(first, Point(320, 240));
    EXPECT_EQ(second, Point(20, 20));
}

TEST_F(Demo, F4SwitchesToFullScreenThroughDirectDrawAndBack) {
    Ambleton game;
    std::vector<kelmidsp::PaletteEntry> after(256, kelmidsp::PaletteEntry{1, 1, 1, 1});
    int fullScreenDiffering = -2, windowDiffering = -2;
    bool exclusive = false;
    kt::InjectKeyPress(1000, VK_F4);
    kt::InjectCall(1500, [&] {
        auto* display = static_cast<kelmwdsp::WindowsDisplayManager*>(game.GetDisplayManager());
        exclusive = display->directDraw2 != nullptr && display->width == 640 && display->height == 480 &&
                    display->bits == 32;
        // The front buffer shows the frame drawn one step earlier.
        fullScreenDiffering = Differences(kt::ReadFrontBuffer(), ExpectedFrame(*Find<Tortoise>(game), 1));
    });
    kt::InjectKeyPress(2000, VK_F4);
    kt::InjectCall(2500, [&] {
        game.GetDisplayManager()->palette->CopyEntries(0, 256, after.data());
        windowDiffering = Differences(kt::ReadClientPixels(Window(game)), ExpectedFrame(*Find<Tortoise>(game)));
    });
    kt::InjectKeyPress(2600, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_TRUE(exclusive);
    EXPECT_EQ(fullScreenDiffering, 0);
    EXPECT_EQ(windowDiffering, 0);
    EXPECT_FALSE(game.GetApplication()->IsFullScreen());
    // The window's palette comes back with the colours the 32-bit screen had,
    // which is none: 256 black entries.
    for (const kelmidsp::PaletteEntry& e : after) EXPECT_EQ(e.blue | e.green | e.red | e.reserved, 0);
    EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
}

TEST_F(Demo, F12EndsTheProgramWithZeroAndNoLog) {
    kt::InjectKeyPress(500, VK_F12);
    EXPECT_EQ(kelmwapp::RunGame<Ambleton>(), 0);
    EXPECT_FALSE(fs::exists("error.log"));
    const kt::LiveObjects live = kt::Live();
    EXPECT_EQ(live.kernelHandles, 0);
    EXPECT_EQ(live.timerPeriods, 0);
}

TEST_F(Demo, MissingPictureEndsTheRunWithALogLineABoxAndOne) {
    fs::remove("Tortoise1.bmp");
    EXPECT_EQ(kelmwapp::RunGame<Ambleton>(), 1);
    EXPECT_EQ(ReadFile("error.log"), std::string("ファイルが見つかりません: Tortoise1.bmp") + "\n");
    const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルが見つかりません: Tortoise1.bmp");
    EXPECT_EQ(kt::Live().kernelHandles, 0);
    EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
}

// The box's own loop serves the window while it is up, as on the system: a
// click waiting there starts no event inside the error callback.
TEST_F(Demo, AClickWhileAScriptErrorsBoxIsUpStartsNoEventInsideIt) {
    std::ofstream("event.lsc") << "(define clicks 0)\n(define event (lambda () (set! clicks (+ clicks 1)) (car clicks)))\n";
    Ambleton game;
    kt::ServeMessagesInBoxes(true);
    // Two clicks at once: the second waits in the queue while the first's box is up.
    Click(1000, game);
    Click(1000, game, 300, 200);
    int clicksAtEnd = -1;
    kt::InjectCall(2000, [&] {
        ScriptRunner* runner = Find<ScriptRunner>(game);
        clicksAtEnd = LUGetInteger(runner->context, LUEval(runner->context, LUReadFromString(runner->context, "clicks")));
    });
    kt::InjectKeyPress(2100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(clicksAtEnd, 1) << "an event started inside the first one's error box";
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].text, "event.lsc:2: car: not a pair: 1");
    EXPECT_EQ(kt::MessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(kt::MessageBoxes()[0].type, UINT(MB_OK));
}

TEST_F(Demo, ScriptErrorShowsOneBoxAndTheDemoGoesOn) {
    std::ofstream("event.lsc") << "(define event (lambda () (walk 100 100) (vector-ref (vector) 3)))\n";
    Ambleton game;
    int framesAtBox = 0, framesLater = 0;
    std::size_t boxesAtEnd = 0;
    Click(1000, game);
    kt::InjectCall(3500, [&] { framesAtBox = Find<Tortoise>(game)->frameCount; });
    kt::InjectCall(4000, [&] {
        framesLater = Find<Tortoise>(game)->frameCount;
        boxesAtEnd = kt::MessageBoxes().size();
    });
    kt::InjectKeyPress(4100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    ASSERT_EQ(boxesAtEnd, 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
    EXPECT_GT(framesLater, framesAtBox);
}
