// The entry point's body: run the game, log failures to "error.log", end
// normally whatever happened.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwentry.h"
#include "recording.h"

namespace kt = kelm::testing;

namespace {

enum class Failure { None, Standard, Framework };
Failure g_failure = Failure::None;

constexpr char kDisplay[] = "display", kOther[] = "other";

// Fails in its first Update as the test asks.
struct FailingManager : kelmtest::SharedRecordingManager<kDisplay> {
    void Update(kelmiapp::IDirector*) override {
        if (g_failure == Failure::Standard) throw std::runtime_error("standard failure");
        if (g_failure == Failure::Framework) throw kelm_exception("ファイルが見つかりません: Tortoise1.bmp");
    }
};

using Other = kelmtest::SharedRecordingManager<kOther>;
using TestGame = kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, FailingManager, Other,
                                Other, Other>;

std::string ReadLog() {
    std::ifstream in("error.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EntryPoint : public testing::Test {
protected:
    void SetUp() override { std::remove("error.log"); }
    void TearDown() override {
        std::remove("error.log");
        kelmtest::SharedLog().Clear();
    }
    static int RunOnce(Failure failure) {
        kt::ResetDesktop();
        g_failure = failure;
        kt::InjectKeyPress(1000, VK_F12);
        return kelmwapp::RunGame<TestGame>();
    }
};

}  // namespace

TEST_F(EntryPoint, NormalRunWritesNoLogShowsNoBoxAndReturnsZero) {
    EXPECT_EQ(RunOnce(Failure::None), 0);
    EXPECT_FALSE(std::ifstream("error.log").good());
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(EntryPoint, EachFailingRunAppendsOneLineOldestFirstShowsItAndEndsWithOne) {
    EXPECT_EQ(RunOnce(Failure::Standard), 1);
    EXPECT_EQ(ReadLog(), "standard failure\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunOnce(Failure::Framework), 1);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadLog(), std::string("standard failure\n") + "ファイルが見つかりません: Tortoise1.bmp\n");
    // The same text in a box of no window, and on standard error in UTF-8
    // (the test host's copy of the box follows it).
    const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルが見つかりません: Tortoise1.bmp");
    EXPECT_EQ(boxes[0].caption, "KELM");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(written.rfind(reinterpret_cast<const char*>(u8"ファイルが見つかりません: Tortoise1.bmp\n"), 0), 0u)
        << written;
    // The game was destroyed in an orderly way: nothing of the desktop is left.
    EXPECT_EQ(kt::Live().windowClasses, 1);
    EXPECT_EQ(kt::Live().timerPeriods, 0);
}

// The box comes once the game is gone; its own loop, which serves the
// window the failed start left, finds no application behind it and closes it.
TEST_F(EntryPoint, TheFailureBoxServesTheWindowLeftBehindWithoutTheGame) {
    kt::ResetDesktop();
    kt::ServeMessagesInBoxes(true);
    g_failure = Failure::Framework;
    EXPECT_EQ(kelmwapp::RunGame<TestGame>(), 1);
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::Live().windows, 0);
}
