// The tortoise: walks straight lines a fixed step per logical frame, tells
// whoever asked when it arrives, and draws itself turned to its heading.
#pragma once

#include "geometry.h"
#include "image.h"
#include "kelmgame.h"

class GameMain;

// One straight walk, in frame coordinates.
struct Movement {
    double heading = 0;  // atan2(dy, dx): 0 faces right, pi/2 faces down
    double targetX = 0;
    double targetY = 0;
    double x = 0;
    double y = 0;
    double stepX = 0;  // displacement per logical frame
    double stepY = 0;

    Movement() = default;
    Movement(const kelmidsp::Point& from, const kelmidsp::Point& to, int speed);
};

class Tortoise : public kelmgame::IActor {
public:
    Tortoise(kelmgame::IGame* game, GameMain* owner);

    // Reads both pictures and sets off towards the bottom-right corner.
    void Initialize() override;
    void Update(kelmiapp::IDirector* director) override;

    // Walks from the current whole-pixel position to target; listener (which
    // replaces any that still waited) is told when the walk ends.
    void WalkTo(const kelmidsp::Point& target, kelmgame::IActor* listener, int speed);
    // Draws the current picture onto the frame, turned to the heading.
    void Paint(kelmidsp::Image24& frame);

    kelmgame::IGame* game;
    GameMain* owner;
    int frameCount = 0;
    kelmidsp::Image24 pictures[2];
    Movement movement;
    kelmgame::IActor* listener = nullptr;
};
