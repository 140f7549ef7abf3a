// The real demo on the test host for the reliability tests: a run folder of
// its own with the four assets, the demo with one extra actor that can use a
// manager the demo itself never uses (sounds, music, a running mode switch),
// and a snapshot of every platform object left alive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ambleton.h"
#include "ddraw_testing.h"
#include "kelm_testing.h"
#include "media_testing.h"

namespace reliability {

namespace kt = kelm::testing;

// Makes runs/<name> the working directory with fresh copies of the assets,
// and goes back on destruction.
class RunFolder {
public:
    explicit RunFolder(const std::string& name) : home_(std::filesystem::current_path()) {
        const std::filesystem::path dir = std::filesystem::path("runs") / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const char* asset : {"Tortoise1.bmp", "Tortoise2.bmp", "atsys.lsc", "event.lsc"})
            std::filesystem::copy_file(std::filesystem::path(KELM_ASSET_DIR) / asset, dir / asset);
        std::filesystem::current_path(dir);
    }
    ~RunFolder() { std::filesystem::current_path(home_); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    std::filesystem::path home_;
};

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the extra actor does, and at which of its updates. One scenario at a
// time: the program is built by RunGame<>, which takes no arguments.
struct Step {
    int atUpdate = 0;
    std::function<void(Ambleton&)> action;
};
using Scenario = std::vector<Step>;
Scenario& CurrentScenario();

// How the extra actor was last stopped: by the shut-down cascade of the
// producer's Run, or never (its Terminate did not run).
enum class Stopped { Never, ByRun, Otherwise };
Stopped& ExerciserStopped();

// Runs the current scenario's actions inside its Update, so that whatever an
// action throws travels the framework's own way out.
class Exerciser : public kelmgame::IActor {
public:
    explicit Exerciser(Ambleton* game) : game_(game) {}
    void Update(kelmiapp::IDirector*) override {
        ++updates_;
        for (const Step& step : CurrentScenario())
            if (step.atUpdate == updates_ && step.action) step.action(*game_);
    }
    void Terminate() override {
        // Run's shut-down marks the producer terminating before it stops the
        // directors; an actor stopped while still queued has no director.
        ExerciserStopped() = director && director->producer && director->producer->terminating ? Stopped::ByRun
                                                                                                : Stopped::Otherwise;
    }

private:
    Ambleton* game_;
    int updates_ = 0;
};

// The demo as it is, plus the exerciser behind its scene.
class ExercisedAmbleton : public Ambleton {
public:
    void Initialize() override {
        Ambleton::Initialize();
        AddActor(new Exerciser(this));
    }
};

// The same, with the producer in full screen when the tree starts: the
// display starts through DirectDraw and the input manager opens DirectInput
// before the demo's own start-up switches to a window.
class FullScreenAmbleton : public ExercisedAmbleton {
public:
    FullScreenAmbleton() { GetApplication()->SetFullScreen(true); }
};

// Every kind of platform object the framework creates, alive at one moment.
struct Objects {
    kt::LiveObjects live;
    kt::LiveDirectDrawObjects directDraw;
    kt::LiveMediaObjects media;

    static Objects Now() { return {kt::Live(), kt::LiveDirectDraw(), kt::LiveMedia()}; }
    // Everything but the window and its class, which the design never
    // destroys on a failure (the producer's Terminate leaves the window).
    int Released() const {
        return live.kernelHandles + live.mappedViews + live.gdiObjects + live.timerPeriods + directDraw.directDraws +
               directDraw.surfaces + directDraw.palettes + media.directInputs + media.inputDevices +
               media.directSounds + media.soundBuffers + media.midiStreams;
    }
    int Total() const { return Released() + live.windows + live.windowClasses; }
    // "none", or the kinds left with their counts.
    std::string ToString() const {
        std::string text;
        auto add = [&](const char* what, int n) {
            if (n) text += (text.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(n);
        };
        add("handles", live.kernelHandles);
        add("views", live.mappedViews);
        add("windows", live.windows);
        add("classes", live.windowClasses);
        add("gdi", live.gdiObjects);
        add("periods", live.timerPeriods);
        add("ddraw", directDraw.directDraws);
        add("surfaces", directDraw.surfaces);
        add("palettes", directDraw.palettes);
        add("dinput", media.directInputs);
        add("devices", media.inputDevices);
        add("dsound", media.directSounds);
        add("buffers", media.soundBuffers);
        add("streams", media.midiStreams);
        return text.empty() ? "none" : text;
    }
};

// A step of the extra actor at update n.
inline Step At(int n, std::function<void(Ambleton&)> action) { return {n, std::move(action)}; }

// A short WAVE file played once through the sound manager, which owns the
// sound from then on.
void PlaySound(Ambleton& game);
// A short Standard MIDI File attached to the music manager and played looping.
void PlayMusic(Ambleton& game);

}  // namespace reliability
