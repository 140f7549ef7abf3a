// The first game on the test host: its real message loop runs on the
// virtual clock, injected keys steer the square, and the window's pixels
// show where it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "first_game.h"
#include "kelm_testing.h"
#include "kelmwentry.h"

namespace kt = kelm::testing;

namespace {

constexpr std::uint32_t kSquareColour = 0xFFE040;  // 0xRRGGBB, as Pixels::At gives it

HWND WindowOf(FirstGame& game) {
    return static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
}

// Where the square's left edge is on the picture, or -1.
int SquareLeft(const kt::Pixels& shown) {
    for (int x = 0; x < shown.width; ++x)
        if (shown.At(x, Square::kTop) == kSquareColour) return x;
    return -1;
}

}  // namespace

struct Steering {
    int key;        // 0: no key
    int holdMs;
    int expectedLeft;
};

std::ostream& operator<<(std::ostream& out, const Steering& s) {
    return out << "key " << s.key << " held " << s.holdMs << " ms";
}

class FirstGameSteering : public testing::TestWithParam<Steering> {};

TEST_P(FirstGameSteering, TheSquareMoves4PixelsPerFrameWhileAKeyIsHeld) {
    kt::ResetDesktop();
    FirstGame game;
    const Steering& steering = GetParam();
    if (steering.key) {
        kt::InjectKey(1000, steering.key, true);
        kt::InjectKey(1000 + steering.holdMs, steering.key, false);
    }
    int before = -1, after = -1;
    kt::InjectCall(990, [&] { before = SquareLeft(kt::ReadClientPixels(WindowOf(game))); });
    kt::InjectCall(3500, [&] { after = SquareLeft(kt::ReadClientPixels(WindowOf(game))); });
    kt::InjectKeyPress(3600, VK_F12);

    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(before, 300);
    // 60 frames a second: a key held for 500 ms is down for 30 frames, give
    // or take the frame it went down or up in.
    EXPECT_NEAR(after, steering.expectedLeft, 4);
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstGameSteering,
                         testing::Values(Steering{0, 0, 300},              // left alone, it stays
                                         Steering{VK_RIGHT, 500, 420},     // 30 frames of 4 pixels
                                         Steering{VK_LEFT, 250, 240},      // 15 frames
                                         Steering{VK_LEFT, 2000, 0},       // stopped by the edge
                                         Steering{VK_RIGHT, 2000, 600}));  // 640 less its side

TEST(FirstGame, FullScreenShowsTheFrameAndBackInTheWindowItSteersOn) {
    kt::ResetDesktop();
    FirstGame game;
    kt::InjectKeyPress(1000, VK_F4);
    kt::Pixels fullScreen;
    kt::InjectCall(1500, [&] { fullScreen = kt::ReadScreenPixels(); });
    kt::InjectKeyPress(2000, VK_F4);
    kt::InjectKey(2500, VK_RIGHT, true);
    kt::InjectKey(3000, VK_RIGHT, false);
    int after = -1;
    kt::InjectCall(3500, [&] { after = SquareLeft(kt::ReadClientPixels(WindowOf(game))); });
    kt::InjectKeyPress(3600, VK_F12);

    EXPECT_EQ(game.GetApplication()->Run(), 0);
    ASSERT_FALSE(fullScreen.Empty());
    EXPECT_NE(SquareLeft(fullScreen), -1) << "no square on the full screen";
    EXPECT_NEAR(after, 420, 4);
}

namespace {

// The whole program, entry point and all. RunProgram works in the program's
// folder, and so does the test, to find error.log there.
std::string ErrorLogAfterARun(int status) {
    kelmwapp::EnterProgramFolder();
    std::remove("error.log");
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), status);
    std::ifstream log("error.log");
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FirstGame, TheProgramEndsWithF12AndLeavesNoErrorLog) {
    kt::ResetDesktop();
    kt::InjectKeyPress(500, VK_F12);
    EXPECT_EQ(ErrorLogAfterARun(0), "");
}

TEST(FirstGame, AWindowTheSystemRefusesEndsTheProgramWithALineInErrorLog) {
    kt::ResetDesktop();
    kt::FailNext("CreateWindowExA", 1, 0);
    EXPECT_EQ(ErrorLogAfterARun(1), "メインウィンドウを生成できません\n");
}
