#include "controls.h"

#include <windows.h>

#include "harvest.h"

namespace orchard {
namespace {

constexpr int kAxisX = 0;
constexpr int kButton0 = 12;

// Virtual keys and DirectInput's keyboard codes of the same keys.
struct Key {
    unsigned virtualKey;
    unsigned directInput;
};
constexpr Key kLeft[] = {{0x25, 0xCB}, {'A', 0x1E}};    // left arrow, A
constexpr Key kRight[] = {{0x27, 0xCD}, {'D', 0x20}};   // right arrow, D
constexpr Key kFire[] = {{0x20, 0x39}, {0x0D, 0x1C}};   // space, Enter

}  // namespace

void Controls::Bind(kelmiinp::IInputManager& input, bool directInputKeys) {
    // A record left from a joystick of an earlier start is no device's now.
    keyboardPad = input.GetJoystickCount() == 0;
    if (keyboardPad) input.joysticks.assign(1, kelmiinp::JoystickState{});
    input.bindings.clear();
    auto code = [directInputKeys](const Key& key) { return directInputKeys ? key.directInput : key.virtualKey; };
    for (const Key& key : kLeft) input.AddKeyBinding(0, kAxisX, code(key), -kAxisRange);
    for (const Key& key : kRight) input.AddKeyBinding(0, kAxisX, code(key), kAxisRange);
    for (const Key& key : kFire) input.AddKeyBinding(0, kButton0, code(key), 1);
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
