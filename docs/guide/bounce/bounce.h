// Bounce: a square flies about the window and bounces off its edges with a
// sound; the arrow keys send it their way; bounce.lsc decides its speed and
// colour. The game class sets the framework up; the square is its one actor.
#pragma once

#include <cstdint>
#include <vector>

#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

class Bounce
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    Bounce() { GetApplication()->SetTitle("Bounce"); }
    // Runs once the window and the managers are up.
    void Initialize() override;
    // F4 switches between the window and full screen.
    void OnKeyF4() override;
};

class Square : public kelmgame::IActor {
public:
    explicit Square(kelmgame::IGame* game) : game(game) {}

    // Reads bounce.lsc and bounce.wav; a setting out of range ends the
    // program with a line in error.log.
    void Initialize() override;
    // Once per logical frame, 60 a second: steers, moves and bounces.
    void Update(kelmiapp::IDirector* director) override;
    // Once per step: composes the frame and hands it to the display.
    void Draw(kelmiapp::IDirector* director) override;

    static constexpr int kSide = 32;

    kelmgame::IGame* game;
    kelmidsp::Image24 frame;
    int x = 304, y = 224;  // the top-left corner
    int dx = 1, dy = 1;    // the way it flies: -1 or 1 on each axis
    int speed = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    std::vector<unsigned char> soundBytes;  // the sound reads them at every start
    kelmisnd::ISoundBuffer* sound = nullptr;
};
