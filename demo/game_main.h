// The demo's main actor, which composes every frame and turns a click into a
// script event, and the field it draws on.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "image.h"
#include "kelmgame.h"
#include "transform_blit.h"

class SceneManager;
class FieldView;
class Tortoise;
class ScriptRunner;

class GameMain : public kelmgame::IActor {
public:
    GameMain(kelmgame::IGame* game, SceneManager* scene) : game(game), scene(scene) {}

    // Sizes the frame and creates the field, the tortoise and the script runner.
    void Initialize() override;
    // Clears the frame, lets the tortoise draw itself, hands the frame over.
    void Draw(kelmiapp::IDirector* director) override;
    // Any click anywhere starts an event.
    void OnLButtonDown(kelmiapp::IDirector* director, std::uint32_t flags, const kelmiapp::CursorPoint* point) override;

    kelmgame::IGame* game;
    SceneManager* scene;
    kelmidsp::Image24 frame;
    FieldView* fieldView = nullptr;
    Tortoise* tortoise = nullptr;
    ScriptRunner* scriptRunner = nullptr;
};

class FieldView : public kelmgame::IActor {
public:
    FieldView(kelmgame::IGame* game, GameMain* owner) : game(game), owner(owner) {}

    // The whole image becomes the field's colour, black.
    void Paint(kelmidsp::Image24& image);

    kelmgame::IGame* game;
    GameMain* owner;
};

// Fills the part of rect (which may be given corner-swapped) inside the image.
void FillRectangle(kelmidsp::Image24& image, kelmidsp::Rect rect, Colour24 colour);
