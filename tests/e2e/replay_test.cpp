// The demo recorded with --record and played back with --replay on the test
// host: the same frames at the same steps while the real input says
// otherwise, the end of the recording ending the program, F12 still closing
// it, and recordings that are refused before anything starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ambleton.h"
#include "command_line.h"
#include "kelm_testing.h"
#include "kelmwentry.h"
#include "replay_session.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;
using replaytest::FrameProbe;

namespace {

std::string ReadFile(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

struct Outcome {
    int status = -1;
    int draws = 0;
    std::vector<std::uint64_t> hashes;
    bool fullScreenSeen = false;
};

class DemoReplay : public testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        const fs::path dir = fs::path("replay-runs") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {"Tortoise1.bmp", "Tortoise2.bmp", "atsys.lsc", "event.lsc"})
            fs::copy_file(fs::path(KELM_ASSET_DIR) / name, dir / name);
        fs::current_path(dir);
    }
    void TearDown() override {
        replaytest::SetOptions("");
        fs::current_path(home_);
    }

    static HWND Window(Ambleton& game) {
        return static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
    }
    static void Click(std::uint64_t atMs, Ambleton& game, int x, int y) {
        kt::InjectCall(atMs, [&game, atMs, x, y] {
            kt::InjectMouseButton(atMs, Window(game), x, y, kt::MouseButton::Left, true);
            kt::InjectMouseButton(atMs + 1, Window(game), x, y, kt::MouseButton::Left, false);
        });
    }
    static void Move(std::uint64_t atMs, Ambleton& game, int x, int y) {
        kt::InjectCall(atMs, [&game, atMs, x, y] { kt::InjectMouseMove(atMs, Window(game), x, y); });
    }

    // Runs the demo with the options; `input` schedules the real input.
    template <class Input>
    static Outcome Play(const std::string& options, Input input) {
        // A screen small enough to hash often, and the clock at 0.
        kt::ResetDesktop({1024, 768, 32});
        replaytest::SetOptions(options);
        Ambleton game;
        FrameProbe probe(15);
        game.GetDirector()->Add(&probe);
        input(game);
        Outcome run;
        for (std::uint64_t t = 500; t < 8000; t += 500)
            kt::InjectCall(t, [&] { run.fullScreenSeen |= game.GetApplication()->IsFullScreen(); });
        try {
            run.status = game.GetApplication()->Run();
        } catch (const kelm_exception& e) {
            ADD_FAILURE() << options << ": " << e.message();
        }
        run.draws = probe.draws;
        run.hashes = probe.hashes;
        return run;
    }

    // The session: a click that starts the tortoise's tour, a move, F4 to
    // full screen, a click there, F4 back, F11, and F12 at 6 s.
    static void TheSession(Ambleton& game) {
        Click(1000, game, 200, 100);
        Move(1500, game, 300, 200);
        kt::InjectKeyPress(2500, VK_F4);
        Click(3200, game, 320, 240);
        kt::InjectKeyPress(4000, VK_F4);
        kt::InjectKeyPress(4500, VK_F11);
        kt::InjectKeyPress(6000, VK_F12);
    }

    fs::path home_;
};

}  // namespace

TEST_F(DemoReplay, ReplayDrawsTheRecordedFramesWhateverTheRealInputAndEndsWithTheRecording) {
    const Outcome recorded = Play("--record demo.rec", TheSession);
    ASSERT_EQ(recorded.status, 0);
    ASSERT_TRUE(recorded.fullScreenSeen);
    // Recording changes nothing in the run.
    EXPECT_EQ(Play("", TheSession).hashes, recorded.hashes);
    // The tortoise walks: frame after frame differs.
    EXPECT_GT(std::set<std::uint64_t>(recorded.hashes.begin(), recorded.hashes.end()).size(), 10u);
    const std::string file = ReadFile("demo.rec");
    EXPECT_LT(file.size(), 4000u) << "six seconds of input";

    // Other clicks, F4 and no F12: the replay takes none of them.
    const Outcome replayed = Play("--replay demo.rec", [](Ambleton& game) {
        Click(1200, game, 600, 400);
        kt::InjectKeyPress(2000, VK_F4);
        Move(2600, game, 10, 10);
        Click(3000, game, 50, 50);
    });
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.draws, recorded.draws);
    EXPECT_EQ(replayed.hashes, recorded.hashes);
    EXPECT_TRUE(replayed.fullScreenSeen);
    EXPECT_EQ(kt::Hangs(), 0);
    EXPECT_EQ(kt::RunawayStops(), 0);
    EXPECT_FALSE(fs::exists("error.log"));
    EXPECT_EQ(ReadFile("demo.rec"), file) << "a replay leaves its recording alone";

    // F12 still ends a replay, at the frame it is pressed in.
    const Outcome cut = Play("--replay demo.rec", [](Ambleton&) { kt::InjectKeyPress(2000, VK_F12); });
    EXPECT_EQ(cut.status, 0);
    EXPECT_LT(cut.draws, recorded.draws);
    ASSERT_LE(cut.hashes.size(), recorded.hashes.size());
    EXPECT_EQ(cut.hashes, std::vector<std::uint64_t>(recorded.hashes.begin(),
                                                     recorded.hashes.begin() + cut.hashes.size()));
}

TEST_F(DemoReplay, ARecordingOfAnotherVersionOrDamagedOrAnOptionAmissIsRefusedBeforeTheWindowOpens) {
    ASSERT_EQ(Play("--record demo.rec", [](Ambleton&) { kt::InjectKeyPress(600, VK_F12); }).status, 0);
    const std::string good = ReadFile("demo.rec");
    ASSERT_GT(good.size(), 20u);
    std::string otherVersion = good, damaged = good;
    otherVersion[8] = 2;
    damaged[good.size() / 2] ^= 0x01;
    struct Case {
        const char* name;
        std::string file;
        std::string options;
        std::string message;
    };
    const Case cases[] = {
        {"other version", otherVersion, "--replay demo.rec", "版 2 の記録ファイルです (読めるのは版 1): demo.rec"},
        {"damaged", damaged, "--replay demo.rec", "記録ファイルが壊れているか、最後まで書かれていません: demo.rec"},
        {"cut short", good.substr(0, good.size() - 3), "--replay demo.rec",
         "記録ファイルが壊れているか、最後まで書かれていません: demo.rec"},
        {"missing", "", "--replay none.rec", "再生する記録ファイルを開けません: none.rec"},
        {"no name", "", "--replay", "--replay の後に記録ファイルの名前がありません"},
        {"both", good, "--record new.rec --replay demo.rec", "--record と --replay は一度にひとつしか指定できません"},
        {"no folder to record in", "", "--record absent/new.rec", "記録ファイルを作れません: absent/new.rec"},
        // A pipe would block before any window, a device never end.
        {"a pipe", "", "--replay pipe.rec", "再生できるのは普通のファイルだけです: pipe.rec"},
        {"a device", "", "--replay /dev/zero", "再生できるのは普通のファイルだけです: /dev/zero"},
        {"a folder", "", "--replay .", "再生できるのは普通のファイルだけです: ."},
        {"recording into a pipe", "", "--record pipe.rec", "記録ファイルにできるのは普通のファイルだけです: pipe.rec"},
    };
    ASSERT_EQ(mkfifo("pipe.rec", 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::ResetDesktop({1024, 768, 32});
        fs::remove("error.log");
        WriteFile("demo.rec", c.file);
        replaytest::SetOptions(c.options);
        kt::EnableTrace();
        EXPECT_EQ(kelmwapp::RunGame<Ambleton>(), 1);
        // Shown at once, and kept in error.log for the report.
        const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "KELM");
        EXPECT_EQ(ReadFile("error.log"), c.message + "\n");
        EXPECT_TRUE(kt::Trace("CreateWindowExA").empty());
    }
}

// A name typed on the command line is taken in the folder the program was
// started in, though the program works in its own.
TEST_F(DemoReplay, RelativeRecordingNamesAreTakenInTheFolderTheProgramWasStartedIn) {
    const fs::path started = fs::current_path();
    fs::create_directory("program");
    for (const char* name : {"Tortoise1.bmp", "Tortoise2.bmp", "atsys.lsc", "event.lsc"})
        fs::rename(name, fs::path("program") / name);
    kelmwapp::RememberStartFolder();
    fs::current_path("program");
    struct ForgetOnExit {
        ~ForgetOnExit() { kelmwapp::ForgetStartFolder(); }
    } forget;
    auto run = [](const std::string& options, std::uint64_t f12At) {
        kt::ResetDesktop({1024, 768, 32});
        replaytest::SetOptions(options);
        if (f12At) kt::InjectKeyPress(f12At, VK_F12);
        return kelmwapp::RunGame<Ambleton>();
    };
    EXPECT_EQ(run("--record here.rec", 600), 0);
    EXPECT_TRUE(fs::exists(started / "here.rec"));
    EXPECT_FALSE(fs::exists("here.rec")) << "written in the program's folder";
    EXPECT_EQ(run("--replay here.rec", 0), 0);
    EXPECT_TRUE(kt::MessageBoxes().empty());
    // An absolute name stays as it is; error.log stays beside the program.
    EXPECT_EQ(run("--replay " + (started / "absent.rec").string(), 0), 1);
    EXPECT_TRUE(fs::exists("error.log"));
    EXPECT_FALSE(fs::exists(started / "error.log"));
    fs::current_path(started);
}

// The recorded run's last frame stayed on the screen until F12; the
// replay's stays there for a frame's time, not for none.
TEST_F(DemoReplay, TheLastFrameOfAReplayIsShownForAFrameBeforeTheWindowCloses) {
    struct Watch : kelmiapp::IManager {
        std::uint32_t lastDraw = 0, destroyed = 0;
        int draws = 0;
        void Draw(kelmiapp::IDirector*) override { lastDraw = timeGetTime(), ++draws; }
        void OnDestroy(kelmiapp::IDirector*) override { destroyed = timeGetTime(); }
    };
    ASSERT_EQ(Play("--record demo.rec", [](Ambleton&) { kt::InjectKeyPress(1000, VK_F12); }).status, 0);
    kt::ResetDesktop({1024, 768, 32});
    replaytest::SetOptions("--replay demo.rec");
    Ambleton game;
    Watch watch;
    game.GetDirector()->Add(&watch);
    ASSERT_EQ(game.GetApplication()->Run(), 0);
    EXPECT_EQ(watch.draws, 60);
    EXPECT_GE(watch.destroyed - watch.lastDraw, 16u) << "the window closed " << watch.destroyed - watch.lastDraw
                                                     << " ms after its last frame";
}
