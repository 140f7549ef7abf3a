#include "controls.h"

#include <windows.h>

#include "harvest.h"

namespace orchard {
namespace {

constexpr int kAxisX = 0;
constexpr int kButton0 = 12;

constexpr unsigned kLeft[] = {VK_LEFT, 'A'};
constexpr unsigned kRight[] = {VK_RIGHT, 'D'};
constexpr unsigned kFire[] = {VK_SPACE, VK_RETURN};

}  // namespace

void Controls::Bind(kelmiinp::IInputManager& input) {
    // A record left from a joystick of an earlier start is no device's now.
    keyboardPad = input.GetJoystickCount() == 0;
    if (keyboardPad) input.joysticks.assign(1, kelmiinp::JoystickState{});
    input.bindings.clear();
    for (unsigned key : kLeft) input.AddKeyBinding(0, kAxisX, key, -kAxisRange);
    for (unsigned key : kRight) input.AddKeyBinding(0, kAxisX, key, kAxisRange);
    for (unsigned key : kFire) input.AddKeyBinding(0, kButton0, key, 1);
}

void Controls::Read(kelmiinp::IInputManager& input, int* axis, bool* fire) {
    *axis = 0;
    *fire = false;
    if (input.joysticks.empty()) return;
    kelmiinp::JoystickState& stick = input.joysticks[0];
    *axis = stick.x;
    *fire = stick.buttons[0] != 0;
    // No device refreshes the game's own record, and bindings only write
    // while their key is down: cleared here, a released key lets go.
    if (keyboardPad) stick = kelmiinp::JoystickState{};
}

}  // namespace orchard
