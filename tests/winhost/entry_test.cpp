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

TEST_F(EntryPoint, NormalRunWritesNoLogAndReturnsZero) {
    EXPECT_EQ(RunOnce(Failure::None), 0);
    EXPECT_FALSE(std::ifstream("error.log").good());
}

TEST_F(EntryPoint, EachFailingRunAppendsOneLineOldestFirst) {
    EXPECT_EQ(RunOnce(Failure::Standard), 0);
    EXPECT_EQ(ReadLog(), "standard failure\n");
    EXPECT_EQ(RunOnce(Failure::Framework), 0);
    EXPECT_EQ(ReadLog(), std::string("standard failure\n") + "ファイルが見つかりません: Tortoise1.bmp\n");
    // The game was destroyed in an orderly way: nothing of the desktop is left.
    EXPECT_EQ(kt::Live().windowClasses, 1);
    EXPECT_EQ(kt::Live().timerPeriods, 0);
}
