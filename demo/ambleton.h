// The demo's application: the game template over the Windows framework, with
// the demo's start-up settings, its scene, the arrow cursor and the F4 switch.
#pragma once

#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

class Ambleton
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    // Window mode, at most 5 updates a step, 640 x 480 at 24 bits, then the scene.
    void Initialize() override;
    void OnSetCursor(kelmiapp::IDirector* director) override;
    // Toggles between window and full screen.
    void OnKeyF4() override;
};

// The scene's one task: create the main actor when it starts.
class SceneManager : public kelmgame::IActor {
public:
    explicit SceneManager(kelmgame::IGame* game) : game(game) {}
    void Initialize() override;

    kelmgame::IGame* game;
};
