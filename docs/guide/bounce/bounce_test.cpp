// Bounce on the test host: its real message loop runs on the virtual clock,
// the window's pixels show where the square is, the sound's mix shows when
// it bounced, and the whole program ends at F12 or with its error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bounce.h"
#include "kelm_testing.h"
#include "kelmwentry.h"
#include "media_testing.h"

namespace kt = kelm::testing;

namespace {

constexpr std::uint32_t kSquareColour = 0xFFE040;  // bounce.lsc's (255 224 64), as Pixels::At gives it

struct Corner {
    int x = -1, y = -1;
};

// Where the square's top-left corner is in the window, or (-1, -1).
Corner SquareIn(Bounce& game) {
    HWND window = static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
    const kt::Pixels shown = kt::ReadClientPixels(window);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.At(x, y) == kSquareColour) return {x, y};
    return {};
}

// The loudest sample of the next 50 ms of the game's sound.
int Loudest() {
    int loudest = 0;
    for (std::int16_t sample : kt::MixAudio(2205)) loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

}  // namespace

TEST(Bounce, TheSquareFliesDiagonallyAndBouncesOffTheBottomWithItsSound) {
    kt::ResetDesktop();
    Bounce game;
    Corner flying, bounced;
    int quiet = -1, loud = -1;
    kt::InjectCall(500, [&] {
        flying = SquareIn(game);
        quiet = Loudest();
    });
    // 4 pixels a frame from (304, 224): the bottom edge (480 less the side) at about 930 ms.
    kt::InjectCall(960, [&] { loud = Loudest(); });
    kt::InjectCall(1200, [&] { bounced = SquareIn(game); });
    kt::InjectKeyPress(1300, VK_F12);

    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_GT(flying.x, 304);
    EXPECT_EQ(flying.y - flying.x, 224 - 304) << "down and to the right, as fast on both axes";
    EXPECT_EQ(quiet, 0) << "no sound before the first bounce";
    EXPECT_GT(loud, 1000) << "the bounce is heard";
    EXPECT_EQ(bounced.x + bounced.y, 2 * 448 - 224 + 304) << "back up from the bottom as far as it went past";
}

TEST(Bounce, TheArrowKeysSendItTheirWay) {
    kt::ResetDesktop();
    Bounce game;
    Corner before, after;
    kt::InjectCall(290, [&] { before = SquareIn(game); });
    for (int key : {VK_LEFT, VK_UP}) {
        kt::InjectKey(300, key, true);
        kt::InjectKey(350, key, false);
    }
    kt::InjectCall(500, [&] { after = SquareIn(game); });
    kt::InjectKeyPress(600, VK_F12);

    EXPECT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_LT(after.x, before.x);
    EXPECT_LT(after.y, before.y);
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

TEST(Bounce, TheProgramEndsWithF12AndLeavesNoErrorLog) {
    kt::ResetDesktop();
    kt::InjectKeyPress(500, VK_F12);
    EXPECT_EQ(ErrorLogAfterARun(0), "");
    EXPECT_TRUE(kt::MessageBoxes().empty()) << "bounce.lsc read without an error";
}

TEST(Bounce, ASettingOutOfRangeOrOfAnotherKindEndsTheProgramWithALineInErrorLog) {
    kelmwapp::EnterProgramFolder();
    std::ifstream settings("bounce.lsc");
    const std::string original((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    settings.close();
    const struct {
        const char* script;
        const char* logged;
    } cases[] = {
        {"(define speed 40) (define colour '(255 224 64))", "bounce.lsc の speed は 1 から 16 までです\n"},
        {"(define speed 'fast) (define colour '(255 224 64))", "bounce.lsc の speed は 1 から 16 までです\n"},
        {"(define speed 4) (define colour '(255 224))", "bounce.lsc の colour は 0 から 255 までです\n"},
    };
    for (const auto& c : cases) {
        kt::ResetDesktop();
        std::ofstream("bounce.lsc") << c.script;
        EXPECT_EQ(ErrorLogAfterARun(1), c.logged) << c.script;
    }
    std::ofstream("bounce.lsc") << original;
}
