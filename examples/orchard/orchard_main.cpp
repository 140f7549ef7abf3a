#include "orchard_main.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bitmap_font.h"
#include "command_line.h"
#include "kelmidsp.h"
#include "kelmwinp.h"
#include "kelmwuty.h"

namespace orchard {
namespace {

using kelmidsp::Point;
using kelmidsp::Rect;

constexpr TextColour kWhite{255, 255, 255};
constexpr TextColour kGold{64, 210, 255};
constexpr TextColour kRed{60, 60, 230};

void LoadPicture(kelmidsp::Image24& picture, const char* name) {
    // The mapping lives exactly as long as the load.
    kelmwuty::file_mapping file(name);
    picture.LoadBmp(file);
}

std::vector<unsigned char> ReadBytes(const char* name) {
    kelmwuty::file_mapping file(name);
    return std::vector<unsigned char>(file.begin(), file.end());
}

}  // namespace

void DrawPicture(kelmidsp::Image24& image, Point at, const kelmidsp::Image24& picture, const Rect& src, bool keyed) {
    const int left = std::max({src.left, 0, src.left - at.x});
    const int top = std::max({src.top, 0, src.top - at.y});
    const int right = std::min({src.right, picture.width, src.left + image.width - at.x});
    const int bottom = std::min({src.bottom, picture.height, src.top + image.height - at.y});
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = picture.PixelAt(Point(left, y));
        std::uint8_t* out = image.PixelAt(Point(at.x + left - src.left, at.y + y - src.top));
        if (!keyed) {
            if (right > left) std::memcpy(out, in, std::size_t(right - left) * 3);
            continue;
        }
        for (int x = left; x < right; ++x, in += 3, out += 3) {
            if (in[0] == 255 && in[1] == 0 && in[2] == 255) continue;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

OrchardMain::OrchardMain(kelmgame::IGame* game) : game(game) {}

void OrchardMain::Initialize() {
    frame.Resize(Point(kFieldWidth, kFieldHeight));
    LoadPicture(field, kFieldPicture);
    LoadPicture(basket, kBasketPicture);
    LoadPicture(fruit, kFruitPicture);

    catchBytes = ReadBytes(kCatchSound);
    missBytes = ReadBytes(kMissSound);
    tuneBytes = ReadBytes(kTune);
    kelmisnd::ISoundManager* sounds = game->GetSoundManager();
    catchSound = sounds->CreateSound();
    catchSound->data = &catchBytes;
    sounds->Add(catchSound);
    missSound = sounds->CreateSound();
    missSound->data = &missBytes;
    sounds->Add(missSound);
    // The tune loops between its marks for as long as the game runs.
    kelmimid::IMusicManager* music = game->GetMusicManager();
    tune = music->CreateMusic();
    tune->data = &tuneBytes;
    music->Add(tune);
    music->current = tune;
    music->loop = true;
    music->Play();

    // The framework's seed, asked for once and always here: a recorded run
    // keeps it, so that its replay drops the same fruit.
    scripts = std::make_unique<LevelScripts>(game->GetDirector()->RandomSeed());
    scripts->Load(kLevelScript, kScriptLog);
    if (kelmwapp::HasProgramOption("--console")) scripts->session.OpenConsole(0);

    BindControls();
    harvest.Start();
}

void OrchardMain::BindControls() {
    controls.Bind(*game->GetInputManager());
}

void OrchardMain::OnFullScreen(bool) {
    kelmiinp::IInputManager* input = game->GetInputManager();
    input->Shutdown();
    input->Startup();
    BindControls();
}

void OrchardMain::Update(kelmiapp::IDirector*) {
    scripts->Poll();
    int axis = 0;
    bool fire = false;
    controls.Read(*game->GetInputManager(), &axis, &fire);
    const StepResult result = harvest.Step(axis, fire, *scripts);
    kelmisnd::ISoundManager* sounds = game->GetSoundManager();
    if (result.caught) sounds->Play(catchSound);
    if (result.missed) sounds->Play(missSound);
}

void OrchardMain::Paint() {
    DrawPicture(frame, Point(0, 0), field, field.GetRect(), false);
    for (const Fruit& f : harvest.fruits)
        DrawPicture(frame, Point(f.x, f.Top()), fruit, Rect(f.kind * kFruitSize, 0, (f.kind + 1) * kFruitSize, kFruitSize),
                    true);
    DrawPicture(frame, Point(harvest.basketX, kBasketTop), basket, basket.GetRect(), true);

    PaintText(frame, Point(12, 10), "SCORE " + std::to_string(harvest.score), 3, kWhite);
    const std::string lives = "LIVES " + std::to_string(harvest.lives);
    PaintText(frame, Point(kFieldWidth - 12 - TextWidth(lives, 3), 10), lives, 3, harvest.lives > 1 ? kWhite : kRed);
    switch (harvest.phase) {
    case Harvest::Phase::Banner:
        PaintCentredText(frame, 170, "LEVEL " + std::to_string(harvest.level), 6, kGold);
        PaintCentredText(frame, 232, "GET READY", 3, kWhite);
        break;
    case Harvest::Phase::GameOver:
        PaintCentredText(frame, 170, "GAME OVER", 6, kRed);
        PaintCentredText(frame, 232, "SPACE TO PLAY AGAIN", 3, kWhite);
        break;
    case Harvest::Phase::Playing:
        PaintCentredText(frame, 46, "LEVEL " + std::to_string(harvest.level), 2, kWhite);
        break;
    }
}

void OrchardMain::Draw(kelmiapp::IDirector*) {
    Paint();
    // After a failed mode switch there may be no surface to draw on.
    kelmidsp::IDisplayManager* display = game->GetDisplayManager();
    if (display && display->surface) display->surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
}

}  // namespace orchard
