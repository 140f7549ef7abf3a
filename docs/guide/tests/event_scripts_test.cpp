// The guide's event scripts in a running game on the test host: a click
// walks the walker through the event, the scripts write to script.log, and
// a script changed while the game runs is used from the next event on (the
// event under way finishes on the old text; a text that does not load shows
// one error box and changes nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "event_scripts.h"
#include "first_game.h"
#include "kelm_testing.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;

namespace {

class ScriptedGame : public FirstGame {
public:
    void Initialize() override {
        FirstGame::Initialize();
        walker = new Walker;
        AddActor(walker);
        AddActor(new EventScripts(walker));
    }

    Walker* walker = nullptr;
};

void WriteFile(const fs::path& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string ReadFile(const fs::path& name) {
    std::ostringstream text;
    text << std::ifstream(name, std::ios::binary).rdbuf();
    return text.str();
}

class EventScriptsInAGame : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        home_ = fs::current_path();
        const fs::path dir = fs::absolute(fs::path("guide-runs") / testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(ATSYS_LSC, dir / "atsys.lsc");
        fs::copy_file(EVENT_LSC, dir / "event.lsc");
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(home_); }

    static void Click(std::uint64_t atMs, ScriptedGame& game) {
        kt::InjectCall(atMs, [&game, atMs] {
            HWND window = static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
            kt::InjectMouseButton(atMs, window, 10, 10, kt::MouseButton::Left, true);
            kt::InjectMouseButton(atMs + 1, window, 10, 10, kt::MouseButton::Left, false);
        });
    }

    fs::path home_;
};

}  // namespace

TEST_F(EventScriptsInAGame, AClickWalksRoundTheSquareAndTheEventWritesToTheLog) {
    ScriptedGame game;
    Click(1000, game);
    int x = -1, y = -1;
    bool waiting = true;
    // 20 + 40 + 40 + 40 frames of walking: about 2.4 s.
    kt::InjectCall(4000, [&] {
        x = game.walker->x;
        y = game.walker->y;
        waiting = game.walker->listener != nullptr;
    });
    kt::InjectKeyPress(4100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 300);
    EXPECT_FALSE(waiting) << "the event should be over";
    EXPECT_EQ(ReadFile("script.log"), "round done\n");
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(EventScriptsInAGame, AChangedScriptCountsFromTheNextEventAndOneThatFailsKeepsTheOld) {
    // Each leg is 60 frames, a second: the event runs from 1 s to about 5 s.
    WriteFile("event.lsc", "(define (leg) (walk 300 0))\n"
                           "(define event (lambda () (leg) (walk 0 0) (leg) (walk 0 0)))\n");
    ScriptedGame game;
    Click(1000, game);
    kt::InjectCall(1100, [] {
        WriteFile("event.lsc", "(define (leg) (walk 0 100))\n"
                               "(define event (lambda () (walk 50 50) (walk 80 80)))\n");
    });
    int secondLegX = -1, secondLegY = -1;
    kt::InjectCall(3500, [&] {
        secondLegX = game.walker->targetX;
        secondLegY = game.walker->targetY;
    });
    Click(6000, game);
    int x = -1, y = -1;
    kt::InjectCall(7500, [&] {
        x = game.walker->x;
        y = game.walker->y;
    });
    kt::InjectCall(8000, [] { WriteFile("event.lsc", "(define event (lambda () (walk 1 1))\n"); });
    Click(10000, game);
    int afterFailureX = -1, afterFailureY = -1;
    // Before it reaches (50, 50), 30 pixels and 6 frames away.
    kt::InjectCall(10040, [&] {
        afterFailureX = game.walker->targetX;
        afterFailureY = game.walker->targetY;
    });
    kt::InjectKeyPress(10200, VK_F12);

    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(secondLegX, 300) << "the event under way should go on with the old leg";
    EXPECT_EQ(secondLegY, 0);
    EXPECT_EQ(x, 80) << "the next event should be the new one";
    EXPECT_EQ(y, 80);
    EXPECT_EQ(afterFailureX, 50) << "a script that fails to load should leave the last good one";
    EXPECT_EQ(afterFailureY, 50);
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
}
