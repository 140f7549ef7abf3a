// A tiny game on the installed framework: one actor fills every frame with
// one colour and ends the game by itself after as many frames as its script
// asks for, writing how many it ran.
#pragma once

#include "kelmgame.h"
#include "kelmidsp.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

namespace tiny {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr kelmidsp::PaletteEntry kFill{40, 160, 220, 0};  // blue, green, red
constexpr char kScript[] = "tiny.lsc";                     // (define frames N)
constexpr char kReport[] = "tiny_game.txt";                // "frames N"

class TinyGame
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    // A window of kWidth x kHeight at 24 bits and the filler, which runs
    // for the frames the script names.
    void Initialize() override;
};

class Filler : public kelmgame::IActor {
public:
    Filler(kelmgame::IGame* game, int frames) : game_(game), frames_(frames) {}
    // Counts the frame; at the last one writes the report and quits.
    void Update(kelmiapp::IDirector* director) override;
    void Draw(kelmiapp::IDirector* director) override;

private:
    kelmgame::IGame* game_;
    int frames_;
    int updates_ = 0;
};

}  // namespace tiny
