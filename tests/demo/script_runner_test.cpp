// The script runner: events started by a click, suspended while the tortoise
// walks and resumed when it arrives, and the library's errors in a box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_main.h"
#include "kelm_testing.h"
#include "recording.h"
#include "script_runner.h"
#include "tortoise.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;
using kelmidsp::Point;

namespace {

// GameMain as the requester: counts the end-of-event notices.
class Requester : public GameMain {
public:
    Requester() : GameMain(nullptr, nullptr) {}
    void OnNotify(kelmgame::IActor* sender) override {
        ++told;
        lastSender = sender;
    }
    int told = 0;
    kelmgame::IActor* lastSender = nullptr;
};

class ScriptRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        home_ = fs::current_path();
        const fs::path dir = fs::path("runner") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(KELM_ASSET_DIR) / "atsys.lsc", dir / "atsys.lsc");
        fs::current_path(dir);
        main_.tortoise = &tortoise_;
    }
    void TearDown() override {
        delete runner_;
        fs::current_path(home_);
    }

    // Loads the real atsys.lsc and an event.lsc of the test's own.
    ScriptRunner& Start(const std::string& eventScript) {
        std::ofstream("event.lsc") << eventScript;
        runner_ = new ScriptRunner(nullptr, &main_);
        runner_->Initialize();
        return *runner_;
    }
    // Lets the tortoise walk until it arrives where it is heading now, and
    // returns where it stands then (a walk started on arrival has not moved it).
    Point WalkOut(int limit = 1000) {
        const double tx = tortoise_.movement.targetX, ty = tortoise_.movement.targetY;
        for (int i = 0; i < limit; ++i) {
            tortoise_.Update(nullptr);
            if (tortoise_.movement.x == tx && tortoise_.movement.y == ty) break;
        }
        return Point(int(tortoise_.movement.x), int(tortoise_.movement.y));
    }
    Point Target() const { return Point(int(tortoise_.movement.targetX), int(tortoise_.movement.targetY)); }

    fs::path home_;
    Requester main_;
    Tortoise tortoise_{nullptr, nullptr};
    ScriptRunner* runner_ = nullptr;
};

const char* kTwoWalks = "(define event (lambda () (walk 320 240) (walk 10 20)))";

}  // namespace

TEST_F(ScriptRunnerTest, EventWalksTwiceAndTellsTheRequesterOnceAtTheEnd) {
    ScriptRunner& runner = Start(kTwoWalks);
    runner.RunEvent(&main_);
    // client-walk ran inside the click and returned at once.
    EXPECT_EQ(Target(), Point(320, 240));
    EXPECT_EQ(tortoise_.listener, &runner);
    EXPECT_DOUBLE_EQ(std::hypot(tortoise_.movement.stepX, tortoise_.movement.stepY), 5.0);
    EXPECT_EQ(main_.told, 0);

    tortoise_.Update(nullptr);
    EXPECT_NEAR(std::hypot(tortoise_.movement.x, tortoise_.movement.y), 5.0, 1e-9);
    EXPECT_EQ(WalkOut(), Point(320, 240));
    // The arrival resumed the event, which walks on.
    EXPECT_EQ(Target(), Point(10, 20));
    EXPECT_EQ(main_.told, 0);
    EXPECT_EQ(WalkOut(), Point(10, 20));
    EXPECT_EQ(main_.told, 1);
    EXPECT_EQ(main_.lastSender, &runner);
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(ScriptRunnerTest, EventWithoutAWalkEndsAtOnce) {
    ScriptRunner& runner = Start("(define event (lambda () 'nothing))");
    runner.RunEvent(&main_);
    EXPECT_EQ(main_.told, 1);
    EXPECT_EQ(tortoise_.listener, nullptr);
}

TEST_F(ScriptRunnerTest, ClickDuringAWalkReplacesTheWaitingEvent) {
    ScriptRunner& runner = Start(
        "(define n 0)"
        "(define event (lambda () (set! n (+ n 1))"
        "  (if (= n 1) (begin (walk 100 0) (walk 0 100)) (walk 50 50))))");
    runner.RunEvent(&main_);
    for (int i = 0; i < 5; ++i) tortoise_.Update(nullptr);
    runner.RunEvent(&main_);  // the second event replaces the first
    EXPECT_EQ(Target(), Point(50, 50));
    EXPECT_EQ(WalkOut(), Point(50, 50));
    EXPECT_EQ(main_.told, 1);
    // The first event's (walk 0 100) never runs.
    for (int i = 0; i < 50; ++i) tortoise_.Update(nullptr);
    EXPECT_EQ(Target(), Point(50, 50));
}

TEST_F(ScriptRunnerTest, NoticeFromAnotherActorChangesNothing) {
    ScriptRunner& runner = Start(kTwoWalks);
    runner.RunEvent(&main_);
    kelmtest::EventLog log;
    kelmtest::RecordingActor stranger(log, "stranger");
    runner.OnNotify(&stranger);
    EXPECT_EQ(Target(), Point(320, 240));
    EXPECT_EQ(main_.told, 0);
}

TEST_F(ScriptRunnerTest, ScriptErrorsShowOneBoxEachAndTheDemoGoesOn) {
    // event.lsc fails to load half-way; event is still defined before the
    // error, and client-walk is defined after the loads.
    ScriptRunner& runner = Start("(define event (lambda () (walk 7 0) (car 5)))\n(undefined-procedure)\n");
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
    EXPECT_EQ(kt::MessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(kt::MessageBoxes()[0].type, UINT(MB_OK));
    EXPECT_NE(kt::MessageBoxes()[0].text.find("event.lsc:2"), std::string::npos) << kt::MessageBoxes()[0].text;

    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(7, 0));
    WalkOut();
    // (car 5) is an error: a second box, and the event is over.
    ASSERT_EQ(kt::MessageBoxes().size(), 2u);
    EXPECT_EQ(kt::MessageBoxes()[1].caption, "Lumo エラー");
    EXPECT_EQ(main_.told, 1);

    // client-walk with a wrong argument is the library's to report.
    std::ofstream("bad.lsc") << "(client-walk 'x 10)";
    LULoad(runner.context, "bad.lsc");
    EXPECT_EQ(kt::MessageBoxes().size(), 3u);
}

TEST_F(ScriptRunnerTest, WhatTheScriptsWriteGoesToScriptLogInTheirCodePage) {
    ScriptRunner& runner = Start("(define event (lambda () (display \"歩く \") (write (list 1 \"x\")) (newline) (walk 7 0)))");
    // Nothing written yet: no file.
    EXPECT_FALSE(fs::exists("script.log"));
    runner.RunEvent(&main_);
    WalkOut();
    runner.RunEvent(&main_);
    EXPECT_TRUE(kt::MessageBoxes().empty());
    std::ifstream in("script.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "歩く (1 \"x\")\n歩く (1 \"x\")\n");
}

// Rewrites event.lsc with a file time the watcher cannot mistake for the old.
void Rewrite(const std::string& text) {
    const auto before = fs::last_write_time("event.lsc");
    std::ofstream("event.lsc", std::ios::trunc) << text;
    fs::last_write_time("event.lsc", before + std::chrono::seconds(2));
}

// About a second of frames: the watcher looks at the files once in that time.
void Frames(ScriptRunner& runner, int count = 60) {
    for (int i = 0; i < count; ++i) runner.Update(nullptr);
}

TEST_F(ScriptRunnerTest, AChangedScriptIsLoadedAgainAndTheNextClickUsesIt) {
    // The event's second walk asks a helper where to go: the event that is
    // under way when the file changes keeps the helper it began with.
    ScriptRunner& runner = Start(
        "(define (second) 11)\n"
        "(define event (lambda () (walk 10 20) (walk (second) 21)))\n");
    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(10, 20));
    Rewrite("(define (second) 99)\n(define event (lambda () (walk 30 40) (walk (second) 41)))\n");
    Frames(runner);
    EXPECT_EQ(WalkOut(), Point(10, 20));
    EXPECT_EQ(Target(), Point(11, 21));
    WalkOut();
    EXPECT_EQ(main_.told, 1);
    Frames(runner, 1);

    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(30, 40));
    WalkOut();
    EXPECT_EQ(Target(), Point(99, 41));
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(ScriptRunnerTest, AScriptThatNoLongerLoadsShowsOneBoxAndTheOldDefinitionsStay) {
    ScriptRunner& runner = Start("(define (where) 5)\n(define event (lambda () (walk (where) 6)))\n");
    // The first form loads, the second is cut short.
    Rewrite("(define (where) 77)\n(define event (lambda () (walk (where) 6)\n");
    Frames(runner);
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
    EXPECT_NE(kt::MessageBoxes()[0].text.find("event.lsc:2"), std::string::npos) << kt::MessageBoxes()[0].text;
    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(5, 6));
    // Unchanged since: no second box.
    WalkOut();
    Frames(runner, 120);
    EXPECT_EQ(kt::MessageBoxes().size(), 1u);
    // Mended: it loads.
    Rewrite("(define (where) 8)\n(define event (lambda () (walk (where) 9)))\n");
    Frames(runner);
    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(8, 9));
    EXPECT_EQ(kt::MessageBoxes().size(), 1u);
}

TEST_F(ScriptRunnerTest, TheConsoleEvaluatesWhatIsTypedBetweenFrames) {
    ScriptRunner& runner = Start(kTwoWalks);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    runner.scripts.OpenConsole(ends[0]);
    const std::string typed =
        "(+ 1 2)\n(define (f)\n  42)\n(f) \"two\"\n(car 5)\n(client-walk 100 110)\n(display \"logged\")\n";
    ASSERT_EQ(write(ends[1], typed.data(), typed.size()), ssize_t(typed.size()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Frames(runner, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "3\n42\n\"two\"\n#f\n");
    EXPECT_EQ(err.find("console:5: car: not a pair: 5\n"), 0u) << err;
    // What it displays goes where everything the scripts write goes.
    EXPECT_NE(err.find("logged"), std::string::npos) << err;
    EXPECT_TRUE(kt::MessageBoxes().empty());
    EXPECT_EQ(Target(), Point(100, 110));
    // An expression typed half now and half later.
    testing::internal::CaptureStdout();
    ASSERT_EQ(write(ends[1], "(list 1\n", 8), 8);
    Frames(runner, 1);
    ASSERT_EQ(write(ends[1], " 2)\n", 4), 4);
    close(ends[1]);
    Frames(runner, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(1 2)\n");
    close(ends[0]);
    // The runner goes, context and console together, without a word.
    delete runner_;
    runner_ = nullptr;
    EXPECT_TRUE(kt::MessageBoxes().empty());
}

TEST_F(ScriptRunnerTest, AnEventThatNeverEndsIsStoppedWithOneBoxAndTheNextOneWalks) {
    // The first event walks, then loops for ever once the tortoise arrives;
    // the second walks elsewhere.
    ScriptRunner& runner = Start(
        "(define clicks 0)\n"
        "(define event (lambda () (set! clicks (+ clicks 1))\n"
        "  (if (= clicks 1) (begin (walk 7 0) (let loop () (loop))) (walk 320 240))))\n");
    runner.RunEvent(&main_);
    WalkOut();
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].caption, "Lumo エラー");
    EXPECT_NE(kt::MessageBoxes()[0].text.find("event.lsc:3: the script ran too long"), std::string::npos)
        << kt::MessageBoxes()[0].text;
    EXPECT_EQ(main_.told, 1);

    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(320, 240));
    EXPECT_EQ(WalkOut(), Point(320, 240));
    EXPECT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(main_.told, 2);
}

namespace {

std::string ScriptLog() {
    std::ifstream in("script.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Global(ScriptRunner& runner, const char* name) {
    return LUGetInteger(runner.context, LUEval(runner.context, LUReadFromString(runner.context, name)));
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A script that fails the same way again and again (every click, every
// frame of a game) shows its box once; the repeats go to the scripts' log.
TEST_F(ScriptRunnerTest, ARepeatedErrorIsShownOnceUntilAnotherComesOrTheScriptIsLoadedAgain) {
    ScriptRunner& runner = Start(
        "(define clicks 0)\n"
        "(define event (lambda () (set! clicks (+ clicks 1)) (if (= clicks 4) (cdr 4) (car 5))))\n");
    for (int i = 0; i < 3; ++i) runner.RunEvent(&main_);
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].text, "event.lsc:2: car: not a pair: 5");
    EXPECT_EQ(Count(ScriptLog(), "event.lsc:2: car: not a pair: 5 (同じエラーがまた起きました"), 1u) << ScriptLog();
    // Another error is shown, and the count of the first is written.
    runner.RunEvent(&main_);
    ASSERT_EQ(kt::MessageBoxes().size(), 2u);
    EXPECT_EQ(kt::MessageBoxes()[1].text, "event.lsc:2: cdr: not a pair: 4");
    EXPECT_NE(ScriptLog().find("event.lsc:2: car: not a pair: 5 (同じエラーが表示の後に 2 回起きました)"),
              std::string::npos)
        << ScriptLog();
    // After it, the first is news again.
    runner.RunEvent(&main_);
    EXPECT_EQ(kt::MessageBoxes().size(), 3u);
    runner.RunEvent(&main_);
    EXPECT_EQ(kt::MessageBoxes().size(), 3u);
    // The script changed: its error is shown again, though it is the same.
    Rewrite("(define event (lambda () (car 5)))\n");
    Frames(runner);
    runner.RunEvent(&main_);
    ASSERT_EQ(kt::MessageBoxes().size(), 4u);
    EXPECT_EQ(kt::MessageBoxes()[3].text, "event.lsc:1: car: not a pair: 5");
}

TEST_F(ScriptRunnerTest, WithoutTheEventScriptAClickSaysOnceThatItIsNotLoaded) {
    ScriptRunner& runner = Start("(define (broken)\n");
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    for (int i = 0; i < 3; ++i) runner.RunEvent(&main_);
    ASSERT_EQ(kt::MessageBoxes().size(), 2u);
    EXPECT_EQ(kt::MessageBoxes()[1].text, "event.lsc が読み込まれていないため、イベントを始められません");
    EXPECT_EQ(kt::MessageBoxes()[1].caption, "Lumo エラー");
    // Mended, it loads and the next click walks.
    Rewrite("(define event (lambda () (walk 3 4)))\n");
    Frames(runner);
    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(3, 4));
    EXPECT_EQ(kt::MessageBoxes().size(), 2u);
}

// A reload that fails keeps the game's state: what the text defined before
// its failing form is put back, and nothing is evaluated a second time.
TEST_F(ScriptRunnerTest, AFailedReloadLeavesTheContextAsItWas) {
    ScriptRunner& runner = Start(
        "(display \"loaded\")\n"
        "(define clicks 0)\n"
        "(define (target) (+ clicks 10))\n"
        "(define event (lambda () (set! clicks (+ clicks 1)) (walk (target) 0)))\n");
    runner.RunEvent(&main_);
    WalkOut();
    runner.RunEvent(&main_);
    EXPECT_EQ(Target(), Point(12, 0));
    WalkOut();
    const struct {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"a form fails", "(define clicks 0)\n(define (target) 99)\n(car 5)\n", "event.lsc:3: car: not a pair: 5"},
        {"cut short", "(define clicks 0)\n(define (target) 99)\n(define event (lambda ()\n", "event.lsc:3:"},
    };
    std::size_t boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rewrite(c.text);
        Frames(runner);
        ASSERT_EQ(kt::MessageBoxes().size(), ++boxes);
        EXPECT_EQ(kt::MessageBoxes().back().text.rfind(c.error, 0), 0u) << kt::MessageBoxes().back().text;
        EXPECT_EQ(Global(runner, "clicks"), 2 + int(boxes) - 1) << "the clicks counted so far";
        runner.RunEvent(&main_);
        EXPECT_EQ(Target(), Point(13 + int(boxes) - 1, 0)) << "the old target and event";
        WalkOut();
    }
    EXPECT_EQ(Count(ScriptLog(), "loaded"), 1u) << "the old text was evaluated again: " << ScriptLog();
}

// exit from an event is blamed on the event's call of it, even in tail
// position, not on the line of atsys.lsc that started the event.
TEST_F(ScriptRunnerTest, ExitInAnEventIsReportedAtItsCaller) {
    ScriptRunner& runner = Start("(define event (lambda ()\n  (walk 1 2)\n  (exit 3)))\n");
    runner.RunEvent(&main_);
    WalkOut();
    ASSERT_EQ(kt::MessageBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxes()[0].text, "event.lsc:3: exit: this program does not let a script end it (status 3)");
}
