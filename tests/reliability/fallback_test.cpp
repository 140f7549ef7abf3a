// The missing devices and refusals the framework rides over: each leaves the
// real demo running, its frames stepping, and F12 ends it with 0 and no log.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo_harness.h"
#include "kelmwentry.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"
#include "tortoise.h"

namespace {

using namespace reliability;

enum class Start { Window, FullScreen };

struct Fallback {
    const char* what;
    Start start;
    std::function<void()> before;
    // Whether the demo runs the fallback way, asked in the middle of the run.
    std::function<bool(Ambleton&)> fellBack;
    bool fullScreenFrom1s = false;  // F4 at 1 s: the frames are checked in full screen
    std::size_t messageBoxes = 0;
    Scenario during = {};  // further steps of the extra actor
};

Tortoise* FindTortoise(Ambleton& game) {
    for (kelmgame::IActor* actor : game.actors)
        if (auto* tortoise = dynamic_cast<Tortoise*>(actor)) return tortoise;
    return nullptr;
}

kelmwdsp::WindowsDisplayManager& Display(Ambleton& game) {
    return *dynamic_cast<kelmwdsp::WindowsDisplayManager*>(game.GetDisplayManager());
}

bool InFullScreen(Ambleton& game) {
    return game.GetApplication()->IsFullScreen() && Display(game).directDraw2 &&
           dynamic_cast<kelmwdsp::WindowsScreenSurface*>(Display(game).surface);
}

}  // namespace

TEST(Fallback, EachMissingDeviceOrRefusalLeavesTheDemoRunning) {
    const std::vector<Fallback> cases = {
        {"no DirectInput", Start::FullScreen, [] { kt::FailNext("DirectInputCreateA", 1, DIERR_NOTINITIALIZED); },
         [](Ambleton& game) {
             auto* input = dynamic_cast<kelmwinp::WindowsInputManager*>(game.GetInputManager());
             // The keyboard comes from the window's key state instead.
             return !input->directInput && !input->keyboardDevice && kt::LiveMedia().directInputs == 0 &&
                    !kt::Trace("GetKeyboardState").empty();
         }},
        {"no DirectSound", Start::Window, [] { kt::FailNext("DirectSoundCreate", 1, DSERR_NODRIVER); },
         [](Ambleton& game) {
             auto* sound = dynamic_cast<kelmwsnd::WindowsSoundManager*>(game.GetSoundManager());
             // Without DirectSound a sound is not even taken in.
             std::unique_ptr<kelmisnd::ISoundBuffer> unplayed(sound->CreateSound());
             return !sound->directSound && kt::LiveMedia().directSounds == 0 && sound->Play(unplayed.get()) == 0 &&
                    !unplayed->owner;
         }},
        {"no MIDI device", Start::Window, [] { kt::SetMidiOutputs(0); },
         [](Ambleton& game) {
             auto* music = dynamic_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager());
             return music->state == kelmwmid::WindowsMusicManager::Closed && kt::LiveMedia().midiStreams == 0;
         }},
        {"NOSYSLOCK refused", Start::Window, [] { kt::RefuseNoSysLock(DDERR_UNSUPPORTED); },
         [](Ambleton& game) {
             auto* surface = dynamic_cast<kelmwdsp::WindowsScreenSurface*>(Display(game).surface);
             std::vector<kt::Call> locks = kt::Trace("IDirectDrawSurface::Lock");
             // The draws lock with plain waiting locks once the probe was refused.
             return InFullScreen(game) && !surface->noSysLock && !locks.empty() && locks.back().Arg(2) == DDLOCK_WAIT;
         },
         true},
        // The interpreter reports the file it cannot read; the runner goes on.
        {"event.lsc missing", Start::Window, [] { std::filesystem::remove("event.lsc"); },
         [](Ambleton&) {
             const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
             return boxes.size() == 1 && boxes[0].caption == "Lumo エラー" && boxes[0].owner == nullptr;
         },
         false, 1},
        // Nobody can catch a failure on the stream's own thread: the music
        // stops there and the demo does not notice.
        {"a refill the stream's thread cannot send", Start::Window, [] {},
         [](Ambleton& game) {
             kt::SettleMidi();
             auto* music = dynamic_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager());
             return music->state == kelmwmid::WindowsMusicManager::Stopped && music->refillFailure == MMSYSERR_NOMEM;
         },
         false, 0,
         {At(30,
             [](Ambleton& game) {
                 PlayMusic(game);
                 // Both buffers are queued: the next submission is a refill.
                 kt::FailNext("midiStreamOut", 1, MMSYSERR_NOMEM);
             })}},
        {"60 Hz refused", Start::Window, [] { kt::RefuseRefresh60(); },
         [](Ambleton& game) {
             std::vector<kt::Call> modes = kt::Trace("IDirectDraw2::SetDisplayMode");
             return InFullScreen(game) && Display(game).bits == 32 && !modes.empty() && modes.back().Arg(3) == 0;
         },
         true},
    };
    for (const Fallback& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ResetDesktop();
        RunFolder folder(std::string("fallback-") + c.what);
        c.before();
        kt::EnableTrace();
        if (c.fullScreenFrom1s) kt::InjectKeyPress(1000, VK_F4);
        int framesAt90 = -1, framesAt150 = -1;
        std::uint64_t presentsAt90 = 0, presentsAt150 = 0;
        bool fellBack = false;
        CurrentScenario() = {
            {90,
             [&](Ambleton& game) {
                 framesAt90 = FindTortoise(game)->frameCount;
                 presentsAt90 = kt::FullScreenPresentCount();
             }},
            {150, [&](Ambleton& game) {
                 framesAt150 = FindTortoise(game)->frameCount;
                 presentsAt150 = kt::FullScreenPresentCount();
                 fellBack = c.fellBack(game);
             }}};
        CurrentScenario().insert(CurrentScenario().end(), c.during.begin(), c.during.end());
        kt::InjectKeyPress(3000, VK_F12);
        const int exitCode =
            c.start == Start::Window ? kelmwapp::RunGame<ExercisedAmbleton>() : kelmwapp::RunGame<FullScreenAmbleton>();
        CurrentScenario().clear();

        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists("error.log")) << ReadFile("error.log");
        EXPECT_TRUE(fellBack);
        EXPECT_EQ(framesAt150 - framesAt90, 60) << "frames keep stepping";
        if (c.fullScreenFrom1s) {
            EXPECT_EQ(presentsAt150 - presentsAt90, 60u) << "full-screen frames are shown";
        }
        EXPECT_EQ(kt::MessageBoxes().size(), c.messageBoxes);
        EXPECT_EQ(Objects::Now().Released(), 0) << Objects::Now().ToString();
        EXPECT_EQ(kt::Live().windows, 0) << "F12 destroyed the window";
    }
}

// The live counts the sweep relies on see DirectInput's objects: a
// full-screen start opens DirectInput, the keyboard and the mouse, and the
// end of the run gives all three back.
TEST(Fallback, AFullScreenStartOpensDirectInputAndGivesItBack) {
    kt::ResetDesktop();
    RunFolder folder("fallback-directinput");
    kt::LiveMediaObjects during;
    CurrentScenario() = {{30, [&](Ambleton&) { during = kt::LiveMedia(); }}};
    kt::InjectKeyPress(1000, VK_F12);
    EXPECT_EQ(kelmwapp::RunGame<FullScreenAmbleton>(), 0);
    CurrentScenario().clear();
    EXPECT_EQ(during.directInputs, 1);
    EXPECT_EQ(during.inputDevices, 2);
    EXPECT_EQ(during.directSounds, 1);
    EXPECT_EQ(during.midiStreams, 1);
    EXPECT_EQ(Objects::Now().Released(), 0) << Objects::Now().ToString();
}
