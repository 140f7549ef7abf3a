// Input, platform-independent: one snapshot per logical frame of the
// keyboard, the mouse and every attached joystick, and a table that maps
// keyboard keys onto joystick objects.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "kelmiapp.h"

namespace kelmiinp {

// The DirectInput 5 joystick state, field for field (80 bytes).
struct JoystickState {
    std::int32_t x, y, z;
    std::int32_t rx, ry, rz;
    std::int32_t sliders[2];
    std::uint32_t pov[4];
    std::uint8_t buttons[32];
};
static_assert(sizeof(JoystickState) == 80, "JoystickState must have the DIJOYSTATE layout");

struct MouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    bool right = false;
};

struct KeyBinding {
    std::uint32_t key;   // index into keys, 0 to 255 (the device's code, not the virtual key)
    std::int32_t value;  // what the bound object receives while the key is down
};

// Objects 0 to 5 are the axes, 6 and 7 the sliders, 8 to 11 the points of
// view, 12 to 43 the buttons 0 to 31.
inline constexpr int kJoystickObjects = 44;

using JoystickBindings = std::vector<std::list<KeyBinding>>;

class IInputManager : public kelmiapp::IManager {
public:
    void Initialize() override;
    // Reads keyboard, joysticks and mouse, in that order, then applies the
    // key bindings. While the producer records, the result is written down;
    // while it replays, the recorded result stands in for all of this.
    void Update(kelmiapp::IDirector* director) override;

    virtual int GetJoystickCount() = 0;
    virtual void ReadKeyboard(unsigned char* keys) = 0;
    virtual void ReadJoysticks(std::vector<JoystickState>& states) = 0;
    virtual void ReadMouse(MouseState* mouse) = 0;

    // Keys are named by their virtual-key codes (VK_LEFT, 'A') whichever
    // device reads the keyboard: this is the entry of `keys` that holds one.
    // The Win32 keyboard state is indexed by those codes; a manager whose
    // device has codes of its own (DirectInput's) translates.
    virtual std::uint32_t KeyIndex(std::uint32_t virtualKey) const { return virtualKey; }

    // True while the key (a virtual-key code) is down in this frame's table.
    bool IsKeyDown(std::uint32_t virtualKey) const {
        return virtualKey < 256 && (keys[KeyIndex(virtualKey)] & 0x80);
    }

    // Binds a key (a virtual-key code) to one object of a joystick: while the
    // key is down the object reads value. The key is translated to the
    // table's entry when it is bound, by the devices the manager has then:
    // bind once the manager has started, and again after starting it anew.
    // The table grows to reach the joystick; an object outside 0 to 43 or a
    // key above 255 is refused.
    void AddKeyBinding(int joystick, int object, std::uint32_t virtualKey, std::int32_t value);

    // The snapshot as a recording keeps it: the 256 keys, the mouse's x and
    // y (4 bytes each) and its left and right buttons (a byte each), the
    // number of joysticks (2 bytes), then each joystick's 80-byte state, its
    // fields in order; little-endian.
    std::vector<std::uint8_t> SaveState() const;
    // Takes a snapshot made by SaveState; one of another shape is refused
    // (kelmiapp::journal_error) and changes nothing.
    void LoadState(const std::vector<std::uint8_t>& state);

    unsigned char keys[256] = {};
    std::vector<JoystickState> joysticks;
    MouseState mouse;
    std::vector<JoystickBindings> bindings;

protected:
    // The end of a derived Initialize: the state the game sees before the
    // first update is written down, or, in a replay, the recorded one is
    // taken instead.
    void SettleStartingState();
};

}  // namespace kelmiinp
