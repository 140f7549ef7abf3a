// Orchard's steering through the input manager's key bindings: the arrow
// keys and A and D are bound onto the first joystick's x axis and Space and
// Enter onto its first button, so the game reads one stick whether a real
// joystick is attached or only the keyboard is there.
#pragma once

#include "kelmiinp.h"

namespace orchard {

class Controls {
public:
    // Binds the keys, replacing every binding the manager had; bound again
    // after the manager starts anew, they follow its keyboard device. With
    // no joystick attached the manager gets a record of the game's own for
    // the bindings to write into.
    void Bind(kelmiinp::IInputManager& input);
    // The stick this frame: its x (-1000 to 1000) and its first button.
    void Read(kelmiinp::IInputManager& input, int* axis, bool* fire);

    // The first joystick record is the game's own, not a device's.
    bool keyboardPad = false;
};

}  // namespace orchard
