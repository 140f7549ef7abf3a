// Actors that work together: a lamp lights up at a click and asks a
// countdown to tell it when half a second has passed; the countdown then
// leaves the game, which deletes it.
#include <cstdint>

#include "kelmgame.h"

class Countdown : public kelmgame::IActor {
public:
    Countdown(kelmgame::IGame* game, kelmgame::IActor* listener, int frames)
        : game(game), listener(listener), framesLeft(frames) {}

    void Update(kelmiapp::IDirector*) override {
        if (framesLeft == 0 || --framesLeft > 0) return;
        listener->OnNotify(this);
        // Only queued: the game detaches and deletes it at the next frame.
        game->RemoveActor(this);
    }

    kelmgame::IGame* game;
    kelmgame::IActor* listener;
    int framesLeft;
};

class Lamp : public kelmgame::IActor {
public:
    explicit Lamp(kelmgame::IGame* game) : game(game) {}

    void OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint*) override {
        if (lit) return;
        lit = true;
        game->AddActor(new Countdown(game, this, 30));
    }
    void OnNotify(kelmgame::IActor*) override { lit = false; }

    kelmgame::IGame* game;
    bool lit = false;
};
