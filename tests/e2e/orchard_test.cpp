// Orchard, the second game: its rules stepped alone, and the game played on
// the test host on the virtual clock with injected keys and a joystick: the
// basket steered through the key bindings, fruit from the level scripts
// caught and missed, the score and lives as drawn in the window, the end of
// a game and a new one, the sounds and the looping tune, a failing script
// and its fix, full screen, a silent machine, F12.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap_font.h"
#include "crt/command_line.h"
#include "ddraw_testing.h"
#include "kelm_testing.h"
#include "kelmwuty.h"
#include "media_testing.h"
#include "orchard.h"
#include "orchard_main.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;
using kelmidsp::Image24;
using kelmidsp::Point;
using orchard::Harvest;
using orchard::OrchardMain;

namespace {

// Three fruits a level, a second and a half apart, always the same three in
// turn: the first above the basket's starting place, the second at the left
// edge, the third at the right edge; 240 pixels a second, 4 a frame.
constexpr char kThreeFruits[] = R"(
(define fruits '((304 240 2) (0 240 0) (600 240 1)))
(define (level-size level) 3)
(define (drop-interval level) 90)
(define (next-fruit level)
  (let ((fruit (car fruits)))
    (set! fruits (append (cdr fruits) (list fruit)))
    fruit))
)";

void WriteFile(const fs::path& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// Counts the pixels of rect where the picture read back and the image differ.
int Differences(const kt::Pixels& shown, const Image24& image, const kelmidsp::Rect& rect) {
    if (shown.width != image.width || shown.height != image.height) return -1;
    int differing = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const std::uint8_t* p = image.PixelAt(Point(x, y));
            differing += shown.At(x, y) != (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
    return differing;
}

class Orchard : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        home_ = fs::current_path();
        // A run folder of its own: the game reads its files from the working
        // directory and may write error.log and its script log there.
        const fs::path dir = fs::absolute(fs::path("orchard-runs") /
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {orchard::kFieldPicture, orchard::kBasketPicture, orchard::kFruitPicture,
                                 orchard::kCatchSound, orchard::kMissSound, orchard::kTune})
            fs::copy_file(fs::path(KELM_ORCHARD_ASSET_DIR) / name, dir / name);
        fs::copy_file(KELM_ORCHARD_LEVELS, dir / orchard::kLevelScript);
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(home_); }

    static OrchardMain* Main(orchard::Orchard& game) {
        for (kelmgame::IActor* actor : game.actors)
            if (auto* found = dynamic_cast<OrchardMain*>(actor)) return found;
        for (kelmgame::IActor* actor : game.pendingAdditions)
            if (auto* found = dynamic_cast<OrchardMain*>(actor)) return found;
        return nullptr;
    }
    static HWND Window(orchard::Orchard& game) {
        return static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
    }
    static void Hold(std::uint64_t fromMs, std::uint64_t toMs, int vk) {
        kt::InjectKey(fromMs, vk, true);
        kt::InjectKey(toMs, vk, false);
    }

    fs::path home_;
};

}  // namespace

// The rules alone, fed by a list of fruits instead of the scripts.
class ListedFruit : public orchard::LevelSource {
public:
    std::optional<orchard::LevelPlan> Plan(int) override {
        if (!answering) return std::nullopt;
        return orchard::LevelPlan{static_cast<int>(fruits.size()), 10};
    }
    std::optional<orchard::FruitOrder> NextFruit(int) override {
        if (!answering || next >= fruits.size()) return std::nullopt;
        return fruits[next++];
    }
    std::vector<orchard::FruitOrder> fruits;
    std::size_t next = 0;
    bool answering = true;
};

// Steps the rules with the stick at rest until the banner is over, the
// first fruit has been dropped and has landed, or 2000 frames have passed.
orchard::StepResult PlayOneFruit(Harvest& harvest, ListedFruit& source) {
    orchard::StepResult total;
    for (int frame = 0; frame < 2000 && total.caught + total.missed == 0; ++frame) {
        const orchard::StepResult r = harvest.Step(0, false, source);
        total.caught += r.caught;
        total.missed += r.missed;
    }
    return total;
}

TEST(OrchardRules, AFruitIsCaughtWhenItsCentreIsOverTheBasketAsItPassesTheRim) {
    struct Case {
        int x;      // the fruit's left edge; the basket spans 288 to 351
        int speed;  // pixels a second
        bool caught;
    };
    const Case cases[] = {
        {288 - 12, 240, true},       // centre on the basket's first column
        {351 - 12, 240, true},       // centre on its last column
        {287 - 12, 240, false},      // one column short
        {352 - 12, 240, false},      // one column past
        {304, 960, true},            // 16 pixels a frame: through the rim between two frames
        {304, 30, true},             // half a pixel a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", speed " << c.speed);
        Harvest harvest;
        harvest.Start();
        ListedFruit source;
        source.fruits = {{c.x, c.speed, 1}};
        const orchard::StepResult result = PlayOneFruit(harvest, source);
        EXPECT_EQ(result.caught, c.caught ? 1 : 0);
        EXPECT_EQ(result.missed, c.caught ? 0 : 1);
        EXPECT_EQ(harvest.score, c.caught ? 2 : 0);
        EXPECT_EQ(harvest.lives, orchard::kStartingLives - (c.caught ? 0 : 1));
    }
}

TEST(OrchardRules, TheBasketStopsAtTheEdgesAndIgnoresASmallDeflection) {
    Harvest harvest;
    harvest.Start();
    ListedFruit source;
    source.answering = false;
    for (int i = 0; i < 100; ++i) harvest.Step(-orchard::kAxisRange, false, source);
    EXPECT_EQ(harvest.basketX, 0);
    for (int i = 0; i < 10; ++i) harvest.Step(orchard::kDeadZone - 1, false, source);
    EXPECT_EQ(harvest.basketX, 0);
    // Beyond the range counts as full deflection.
    for (int i = 0; i < 100; ++i) harvest.Step(5 * orchard::kAxisRange, false, source);
    EXPECT_EQ(harvest.basketX, orchard::kFieldWidth - orchard::kBasketWidth);
}

TEST(OrchardRules, ALevelWaitsForScriptsThatCannotAnswerAndEndsOnlyWhenItsFruitIsDown) {
    Harvest harvest;
    harvest.Start();
    ListedFruit source;
    source.fruits = {{304, 240, 0}, {304, 240, 0}};
    source.answering = false;
    for (int i = 0; i < 300; ++i) harvest.Step(0, false, source);
    // No plan, no fruit, and the level goes on waiting.
    EXPECT_EQ(harvest.phase, Harvest::Phase::Playing);
    EXPECT_EQ(harvest.level, 1);
    EXPECT_FALSE(harvest.plan.has_value());
    source.answering = true;
    harvest.Step(0, false, source);
    ASSERT_TRUE(harvest.plan.has_value());
    EXPECT_EQ(harvest.fruits.size(), 1u);
    // Both dropped, ten frames apart; the level is over once both have landed.
    while (harvest.dropped < 2) harvest.Step(0, false, source);
    EXPECT_EQ(harvest.level, 1);
    for (int i = 0; i < 200 && harvest.level == 1; ++i) harvest.Step(0, false, source);
    EXPECT_EQ(harvest.score, 2);
    EXPECT_EQ(harvest.level, 2);
    EXPECT_EQ(harvest.phase, Harvest::Phase::Banner);
}

TEST_F(Orchard, CatchesScoreByKindMissesCostALifeAndTheWindowShowsTheScore) {
    WriteFile(orchard::kLevelScript, kThreeFruits);
    orchard::Orchard game;
    // The basket waits under the first fruit, then runs to the left edge for
    // the second; the third, at the right edge, falls past.
    Hold(3500, 5500, VK_LEFT);
    int score = -1, lives = -1, level = -1, basketX = -1;
    int hudDiffering = -2, hudAsZero = -2, basketDiffering = -2;
    kelmisnd::ISoundBuffer* lastSound = nullptr;
    kelmisnd::ISoundBuffer* soundAfterCatch = nullptr;
    int scoreAfterCatch = -1, loudestAfterCatch = 0;
    // The plum lands at about 3.4 s.
    kt::InjectCall(3450, [&] {
        scoreAfterCatch = Main(game)->harvest.score;
        soundAfterCatch = static_cast<kelmwsnd::WindowsSoundManager*>(game.GetSoundManager())->lastPlayed;
        for (std::int16_t sample : kt::MixAudio(2205)) loudestAfterCatch = std::max(loudestAfterCatch, std::abs(int(sample)));
    });
    char title[64] = {};
    kt::InjectCall(7500, [&] {
        SendMessageA(Window(game), WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title));
        OrchardMain* main = Main(game);
        const Harvest& h = main->harvest;
        score = h.score;
        lives = h.lives;
        level = h.level;
        basketX = h.basketX;
        lastSound = static_cast<kelmwsnd::WindowsSoundManager*>(game.GetSoundManager())->lastPlayed;
        const kt::Pixels shown = kt::ReadClientPixels(Window(game));
        // The score's corner as it should read, drawn over the field alone.
        const kelmidsp::Rect corner(0, 0, 200, 40);
        auto scoreOver = [&](const std::string& text) {
            Image24 expected;
            expected.Resize(Point(640, 480));
            orchard::DrawPicture(expected, Point(0, 0), main->field, main->field.GetRect(), false);
            orchard::PaintText(expected, Point(12, 10), text, 3, orchard::TextColour{255, 255, 255});
            return Differences(shown, expected, corner);
        };
        hudDiffering = scoreOver("SCORE 4");
        hudAsZero = scoreOver("SCORE 0");
        // The basket at the left edge, over the grass.
        Image24 basket;
        basket.Resize(Point(640, 480));
        orchard::DrawPicture(basket, Point(0, 0), main->field, main->field.GetRect(), false);
        orchard::DrawPicture(basket, Point(0, orchard::kBasketTop), main->basket, main->basket.GetRect(), true);
        basketDiffering = Differences(shown, basket, kelmidsp::Rect(0, orchard::kBasketTop, 64, orchard::kBasketTop + 32));
    });
    kt::InjectKeyPress(7600, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    // A plum (3) and an apple (1) caught, the pear missed; the level over.
    EXPECT_EQ(score, 4);
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(basketX, 0);
    EXPECT_EQ(hudDiffering, 0);
    EXPECT_GT(hudAsZero, 0);
    EXPECT_EQ(basketDiffering, 0);
    EXPECT_EQ(scoreAfterCatch, 3);
    EXPECT_EQ(soundAfterCatch, Main(game)->catchSound);
    // The effect is heard: its samples reach the mixer's output.
    EXPECT_GT(loudestAfterCatch, 1000);
    EXPECT_EQ(lastSound, Main(game)->missSound);
    EXPECT_STREQ(title, "Orchard");
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(Orchard, KeysSteerTheBasketThroughTheJoystickBindingsAndStopWhenReleased) {
    struct Case {
        int vk;
        int direction;
    };
    for (const Case c : {Case{VK_LEFT, -1}, Case{'A', -1}, Case{VK_RIGHT, 1}, Case{'D', 1}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.vk);
        kt::ResetDesktop();
        orchard::Orchard game;
        int before = -1, released = -1, later = -1;
        kt::InjectCall(900, [&] { before = Main(game)->harvest.basketX; });
        Hold(1000, 1500, c.vk);
        kt::InjectCall(1600, [&] { released = Main(game)->harvest.basketX; });
        kt::InjectCall(2500, [&] { later = Main(game)->harvest.basketX; });
        kt::InjectKeyPress(2600, VK_F12);
        EXPECT_EQ(game.GetApplication()->Run(), 0);
        EXPECT_EQ(before, 288);
        // Half a second at 7 pixels a frame.
        const int moved = (released - before) * c.direction;
        EXPECT_GE(moved, 7 * 28);
        EXPECT_LE(moved, 7 * 32);
        EXPECT_EQ(later, released);
    }
}

TEST_F(Orchard, ALostGameEndsOnItsLastLifeAndSpaceStartsANewOne) {
    WriteFile(orchard::kLevelScript, R"(
(define (level-size level) 20)
(define (drop-interval level) 10)
(define (next-fruit level) '(600 960 0))
)");
    orchard::Orchard game;
    Harvest::Phase over = Harvest::Phase::Playing;
    int fruitsWhenOver = -1, livesWhenOver = -1;
    kt::InjectCall(4000, [&] {
        const Harvest& h = Main(game)->harvest;
        over = h.phase;
        fruitsWhenOver = static_cast<int>(h.fruits.size());
        livesWhenOver = h.lives;
    });
    kt::InjectKeyPress(4500, VK_SPACE);
    Harvest again;
    kt::InjectCall(4600, [&] { again = Main(game)->harvest; });
    kt::InjectKeyPress(4700, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(over, Harvest::Phase::GameOver);
    EXPECT_EQ(livesWhenOver, 0);
    EXPECT_EQ(fruitsWhenOver, 0);
    EXPECT_EQ(again.phase, Harvest::Phase::Banner);
    EXPECT_EQ(again.lives, orchard::kStartingLives);
    EXPECT_EQ(again.score, 0);
    EXPECT_EQ(again.level, 1);
}

TEST_F(Orchard, TheShippedLevelsDropFruitOnTheFieldAndTheTuneLoopsBetweenItsMarks) {
    orchard::Orchard game;
    std::vector<orchard::Fruit> seen;
    std::optional<orchard::LevelPlan> plan;
    bool looping = false, marked = false;
    // Every fruit as it is dropped, until the idle basket has lost the game.
    int dropped = 0;
    for (std::uint64_t t = 1000; t < 12000; t += 8) {
        kt::InjectCall(t, [&] {
            const Harvest& h = Main(game)->harvest;
            if (h.plan) plan = h.plan;
            if (h.dropped > dropped && !h.fruits.empty()) seen.push_back(h.fruits.back());
            dropped = h.dropped;
        });
    }
    kt::InjectCall(1000, [&] {
        auto* music = static_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager());
        auto* tune = static_cast<kelmwmid::WindowsMusic*>(Main(game)->tune);
        looping = music->loop && music->current == tune && music->state == kelmwmid::WindowsMusicManager::Playing;
        marked = tune->loopStart != tune->buffers.end() && tune->loopEnd != tune->buffers.end();
    });
    kt::InjectKeyPress(12000, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_TRUE(kt::MessageBoxes().empty()) << kt::MessageBoxes()[0].text;
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->fruits, 10);
    EXPECT_EQ(plan->interval, 88);
    EXPECT_GE(seen.size(), 3u);
    for (const orchard::Fruit& f : seen) {
        EXPECT_GE(f.speed, 120);
        EXPECT_LT(f.speed, 160);
        EXPECT_GE(f.x, 0);
        EXPECT_LE(f.x, 616);
        EXPECT_EQ(f.x % 4, 0);
        EXPECT_GE(f.kind, 0);
        EXPECT_LT(f.kind, orchard::kFruitKinds);
    }
    EXPECT_TRUE(looping);
    EXPECT_TRUE(marked);
}

TEST_F(Orchard, AFailingScriptShowsOneBoxAndItsFixIsPlayedWithoutARestart) {
    // x 700 is off the field: the game's check refuses it.
    WriteFile(orchard::kLevelScript, R"(
(define (level-size level) 5)
(define (drop-interval level) 30)
(define (next-fruit level) '(700 200 0))
)");
    orchard::Orchard game;
    std::size_t boxesBeforeFix = 0;
    int fruitsBeforeFix = -1, fruitsAfterFix = -1;
    kt::InjectCall(6000, [&] {
        boxesBeforeFix = kt::MessageBoxes().size();
        fruitsBeforeFix = Main(game)->harvest.dropped;
        WriteFile(orchard::kLevelScript, R"(
(define (level-size level) 5)
(define (drop-interval level) 30)
(define (next-fruit level) '(100 200 0))
)");
        // A later time, so that the change shows whatever the file system's clock.
        fs::last_write_time(orchard::kLevelScript, fs::last_write_time(orchard::kLevelScript) + std::chrono::seconds(5));
    });
    kt::InjectCall(10000, [&] { fruitsAfterFix = Main(game)->harvest.dropped; });
    kt::InjectKeyPress(10100, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(boxesBeforeFix, 1u);
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
    EXPECT_NE(kt::MessageBoxes()[0].text.find("next-fruit must give"), std::string::npos) << kt::MessageBoxes()[0].text;
    EXPECT_EQ(fruitsBeforeFix, 0);
    EXPECT_GT(fruitsAfterFix, 0);
}

// The console's session holds a value of the scripts' context: it goes
// before the context does, so F12 ends the game without a box.
TEST_F(Orchard, WithTheConsoleF12EndsTheGameWithoutABox) {
    kelm::platform::SetProgramCommandLine("Orchard --console");
    {
        orchard::Orchard game;
        kt::InjectKeyPress(1000, VK_F12);
        EXPECT_EQ(game.GetApplication()->Run(), 0);
    }
    kelm::platform::SetProgramCommandLine("Orchard");
    EXPECT_TRUE(kt::MessageBoxes().empty()) << kt::MessageBoxes()[0].text;
}

TEST_F(Orchard, FullScreenSteersWithAJoystickAndWithTheKeysThroughDirectInput) {
    kt::AttachJoystick();
    orchard::Orchard game;
    kt::InjectKeyPress(500, VK_F4);
    bool directInput = false;
    int joystickRecords = -1, start = -1, afterStick = -1, afterKey = -1, backInWindow = -1;
    kt::InjectCall(900, [&] {
        auto* input = static_cast<kelmwinp::WindowsInputManager*>(game.GetInputManager());
        directInput = input->keyboardDevice != nullptr && input->GetJoystickCount() == 1;
        joystickRecords = static_cast<int>(input->joysticks.size());
        start = Main(game)->harvest.basketX;
        // The stick pushed fully left for a third of a second.
        kt::JoystickInput left;
        left.axes[0] = 0;
        kt::SetJoystickInput(0, left);
    });
    kt::InjectCall(1233, [&] {
        afterStick = Main(game)->harvest.basketX;
        kt::SetJoystickInput(0, kt::JoystickInput{});
    });
    Hold(1300, 1633, VK_RIGHT);
    kt::InjectCall(1700, [&] { afterKey = Main(game)->harvest.basketX; });
    kt::InjectKeyPress(1800, VK_F4);
    Hold(2000, 2333, VK_LEFT);
    kt::InjectCall(2400, [&] { backInWindow = Main(game)->harvest.basketX; });
    kt::InjectKeyPress(2500, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_TRUE(directInput);
    EXPECT_EQ(joystickRecords, 1);
    EXPECT_EQ(start, 288);
    // About 20 frames at 7 pixels each, every time.
    EXPECT_NEAR(afterStick, start - 140, 14);
    EXPECT_NEAR(afterKey, afterStick + 140, 14);
    EXPECT_NEAR(backInWindow, afterKey - 140, 14);
    EXPECT_FALSE(fs::exists("error.log"));
}

TEST_F(Orchard, OnASilentMachineF4ShowsTheGameFullScreenAndF12EndsItWithZeroAndNoLog) {
    WriteFile(orchard::kLevelScript, kThreeFruits);
    // A machine without a MIDI output or DirectSound: the game plays silently.
    kt::SetMidiOutputs(0);
    kt::FailNext("DirectSoundCreate", 1, DSERR_NODRIVER);
    orchard::Orchard game;
    int fullScreenDiffering = -2;
    bool fullScreen = false, silent = false;
    kt::InjectKeyPress(1000, VK_F4);
    kt::InjectCall(1500, [&] {
        silent = static_cast<kelmwsnd::WindowsSoundManager*>(game.GetSoundManager())->directSound == nullptr &&
                 static_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager())->state ==
                     kelmwmid::WindowsMusicManager::Closed;
        // The front buffer shows a frame of the field, whose hills never change.
        const kt::Pixels front = kt::ReadFrontBuffer();
        Image24 field;
        kelmwuty::file_mapping file(orchard::kFieldPicture);
        field.LoadBmp(file);
        fullScreenDiffering = Differences(front, field, kelmidsp::Rect(0, 300, 640, 440));
        fullScreen = front.width == 640 && front.height == 480;
    });
    kt::InjectKeyPress(2000, VK_F12);
    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_TRUE(silent);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(fullScreenDiffering, 0);
    EXPECT_FALSE(fs::exists("error.log"));
    EXPECT_TRUE(kt::MessageBoxes().empty());
}
