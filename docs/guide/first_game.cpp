#include "first_game.h"

#include <algorithm>
#include <cstdint>

using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

constexpr int kAxisX = 0;           // joystick object 0 is the x axis
constexpr int kFullTilt = 1000;     // what a bound key puts on the axis
constexpr int kPixelsPerFrame = 4;  // at full tilt: 240 pixels a second

void Fill(kelmidsp::Image24& image, const Rect& rect, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint8_t* pixel = image.PixelAt(Point(rect.left, y));
        for (int x = rect.left; x < rect.right; ++x, pixel += 3) {
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
}

}  // namespace

void FirstGame::Initialize() {
    GetApplication()->SetFullScreen(false);
    GetDirector()->maxCatchUp = 4;
    GetDisplayManager()->SetMode(640, 480, 24);
    AddActor(new Square(this));
}

void FirstGame::OnKeyF4() { GetApplication()->SetFullScreen(!GetApplication()->IsFullScreen()); }

void Square::Initialize() {
    frame.Resize(Point(640, 480));
    kelmiinp::IInputManager* input = game->GetInputManager();
    // Only DirectInput fills joystick records, and only full screen: without
    // one the bound keys write into a record of the game's own.
    ownPad = input->joysticks.empty();
    if (ownPad) input->joysticks.resize(1, kelmiinp::JoystickState{});
    // Keys are virtual-key codes, whichever device reads the keyboard.
    input->AddKeyBinding(0, kAxisX, VK_LEFT, -kFullTilt);
    input->AddKeyBinding(0, kAxisX, VK_RIGHT, kFullTilt);
}

void Square::Update(kelmiapp::IDirector*) {
    kelmiinp::JoystickState& stick = game->GetInputManager()->joysticks[0];
    x = std::clamp(x + stick.x * kPixelsPerFrame / kFullTilt, 0, frame.width - kSide);
    // Bindings write only while their key is down; nothing else clears the
    // game's own record, so a released key lets go here.
    if (ownPad) stick = kelmiinp::JoystickState{};
}

void Square::Draw(kelmiapp::IDirector*) {
    Fill(frame, frame.GetRect(), 96, 32, 16);
    Fill(frame, Rect(x, kTop, x + kSide, kTop + kSide), 64, 224, 255);
    // After a failed mode switch there may be no surface to draw on.
    kelmidsp::IDisplayManager* display = game->GetDisplayManager();
    if (display && display->surface) display->surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
}
