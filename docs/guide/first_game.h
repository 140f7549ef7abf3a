// A first game: a square on a dark blue field, steered left and right with
// the arrow keys (or a joystick's stick). The game class sets the framework
// up; one actor plays.
#pragma once

#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

class FirstGame
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    // Runs once the window and the managers are up.
    void Initialize() override;
    // F4 switches between the window and full screen.
    void OnKeyF4() override;
};

class Square : public kelmgame::IActor {
public:
    explicit Square(kelmgame::IGame* game) : game(game) {}

    void Initialize() override;
    // Once per logical frame, 60 a second: moves the square.
    void Update(kelmiapp::IDirector* director) override;
    // Once per step: composes the frame and hands it to the display.
    void Draw(kelmiapp::IDirector* director) override;

    static constexpr int kSide = 40;
    static constexpr int kTop = 220;

    kelmgame::IGame* game;
    kelmidsp::Image24 frame;
    int x = 300;  // the square's left edge
    bool ownPad = false;  // joystick 0 is the game's own record, not a device's
};
