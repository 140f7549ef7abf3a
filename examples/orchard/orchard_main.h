// Orchard's main actor: reads the pictures, the sounds and the tune, runs
// the level scripts, steps the rules once per logical frame with the stick,
// plays the effects of what happened and draws every frame.
#pragma once

#include <memory>
#include <vector>

#include "controls.h"
#include "geometry.h"
#include "harvest.h"
#include "image.h"
#include "kelmgame.h"
#include "kelmimid.h"
#include "kelmisnd.h"
#include "level_scripts.h"

namespace orchard {

// The files Orchard reads from its working directory.
inline constexpr char kFieldPicture[] = "OrchardField.bmp";
inline constexpr char kBasketPicture[] = "OrchardBasket.bmp";
inline constexpr char kFruitPicture[] = "OrchardFruit.bmp";
inline constexpr char kCatchSound[] = "OrchardCatch.wav";
inline constexpr char kMissSound[] = "OrchardMiss.wav";
inline constexpr char kTune[] = "OrchardTune.mid";
inline constexpr char kLevelScript[] = "levels.lsc";
inline constexpr char kScriptLog[] = "orchard.log";

// Copies the src rectangle of picture onto image with its top-left corner
// at `at`, leaving out the key colour (magenta) when keyed is set and
// whatever falls outside image.
void DrawPicture(kelmidsp::Image24& image, kelmidsp::Point at, const kelmidsp::Image24& picture,
                 const kelmidsp::Rect& src, bool keyed);

class OrchardMain : public kelmgame::IActor {
public:
    explicit OrchardMain(kelmgame::IGame* game);

    void Initialize() override;
    void Update(kelmiapp::IDirector* director) override;
    void Draw(kelmiapp::IDirector* director) override;
    // Starts the input manager again under the new mode and binds the keys
    // anew: the manager opens DirectInput, and with it any joystick, only
    // when it starts in full screen.
    void OnFullScreen(bool fullScreen) override;

    // Composes the frame of the present state.
    void Paint();
    // Binds the keys for the key table the input manager now reads.
    void BindControls();

    kelmgame::IGame* game;
    kelmidsp::Image24 frame;
    kelmidsp::Image24 field, basket, fruit;
    std::unique_ptr<LevelScripts> scripts;
    Harvest harvest;
    Controls controls;
    // The files' bytes, which the sounds and the music point into.
    std::vector<unsigned char> catchBytes, missBytes, tuneBytes;
    kelmisnd::ISoundBuffer* catchSound = nullptr;
    kelmisnd::ISoundBuffer* missSound = nullptr;
    kelmimid::IMusicBuffer* tune = nullptr;
};

}  // namespace orchard
