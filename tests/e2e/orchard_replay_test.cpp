// Orchard recorded with --record while injected keys steer the basket
// through its bindings, in a window and full screen, and replayed with
// --replay on other keys: the same frames at the same steps and the same
// score, from the recorded input and seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kelm_testing.h"
#include "orchard.h"
#include "orchard_main.h"
#include "replay_session.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;

namespace {

struct Session {
    int status = -1;
    int draws = 0;
    int score = -1;
    int lives = -1;
    std::vector<std::uint64_t> hashes;
};

orchard::OrchardMain* Main(orchard::Orchard& game) {
    for (kelmgame::IActor* actor : game.actors)
        if (auto* main = dynamic_cast<orchard::OrchardMain*>(actor)) return main;
    return nullptr;
}

// Steers as a player would, with the arrow keys, from fromMs to toMs: every
// 30 ms towards the lowest fruit still above the basket. The keys it presses
// are the run's input; what it looks at is not.
void Player(orchard::Orchard& game, std::uint64_t fromMs, std::uint64_t toMs) {
    auto held = std::make_shared<int>(0);
    for (std::uint64_t t = fromMs; t < toMs; t += 30) {
        kt::InjectCall(t, [&game, held, t] {
            orchard::OrchardMain* main = Main(game);
            if (!main) return;
            const orchard::Harvest& h = main->harvest;
            const orchard::Fruit* lowest = nullptr;
            for (const orchard::Fruit& f : h.fruits)
                if (f.Top() < orchard::kBasketTop && (!lowest || f.Top() > lowest->Top())) lowest = &f;
            int wanted = 0;
            if (lowest) {
                const int gap = (lowest->x + orchard::kFruitSize / 2) - (h.basketX + orchard::kBasketWidth / 2);
                wanted = gap < -12 ? VK_LEFT : gap > 12 ? VK_RIGHT : 0;
            }
            if (wanted == *held) return;
            if (*held) kt::InjectKey(t, *held, false);
            if (wanted) kt::InjectKey(t, wanted, true);
            *held = wanted;
        });
    }
}

class OrchardReplay : public testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        const fs::path dir = fs::absolute(fs::path("replay-runs") /
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {orchard::kFieldPicture, orchard::kBasketPicture, orchard::kFruitPicture,
                                 orchard::kCatchSound, orchard::kMissSound, orchard::kTune})
            fs::copy_file(fs::path(KELM_ORCHARD_ASSET_DIR) / name, dir / name);
        fs::copy_file(KELM_ORCHARD_LEVELS, dir / orchard::kLevelScript);
        fs::current_path(dir);
    }
    void TearDown() override {
        replaytest::SetOptions("");
        fs::current_path(home_);
    }

    // Runs Orchard with the options from the virtual time startMs; `input`
    // schedules the real input.
    template <class Input>
    static Session Play(const std::string& options, std::uint64_t startMs, Input input) {
        kt::ResetDesktop({1024, 768, 32});
        kt::SetClock(startMs);
        replaytest::SetOptions(options);
        orchard::Orchard game;
        replaytest::FrameProbe probe(20);
        game.GetDirector()->Add(&probe);
        input(game);
        Session run;
        run.status = game.GetApplication()->Run();
        run.draws = probe.draws;
        run.hashes = probe.hashes;
        if (orchard::OrchardMain* main = Main(game)) {
            run.score = main->harvest.score;
            run.lives = main->harvest.lives;
        }
        return run;
    }

    fs::path home_;
};

}  // namespace

TEST_F(OrchardReplay, ReplayDrawsTheRecordedFramesAndScoreFromTheRecordedKeys) {
    // Played with the arrows in the window, full screen after F4 and back.
    const Session recorded = Play("--record orchard.rec", 0, [](orchard::Orchard& game) {
        Player(game, 1000, 11800);
        kt::InjectKeyPress(4000, VK_F4);
        kt::InjectKeyPress(8000, VK_F4);
        kt::InjectKeyPress(12000, VK_F12);
    });
    ASSERT_EQ(recorded.status, 0);
    EXPECT_GT(recorded.score, 0) << "the session catches fruit";
    EXPECT_GT(std::set<std::uint64_t>(recorded.hashes.begin(), recorded.hashes.end()).size(), 10u);

    // Other keys and no F12: none of it reaches the game. Started at another
    // time, the clock would seed other fruit; the recorded seed is used.
    constexpr std::uint64_t kLater = 777777;
    const Session replayed = Play("--replay orchard.rec", kLater, [](orchard::Orchard&) {
        kt::InjectKey(kLater + 500, VK_RIGHT, true);
        kt::InjectKey(kLater + 9000, VK_RIGHT, false);
        kt::InjectKeyPress(kLater + 3000, VK_F4);
        kt::InjectKeyPress(kLater + 6000, VK_SPACE);
    });
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.draws, recorded.draws);
    EXPECT_EQ(replayed.hashes, recorded.hashes);
    EXPECT_EQ(replayed.score, recorded.score);
    EXPECT_EQ(replayed.lives, recorded.lives);
    EXPECT_FALSE(fs::exists("error.log"));
}
