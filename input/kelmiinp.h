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
    std::uint32_t key;   // index into keys, 0 to 255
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

    // Binds a key to one object of a joystick: while the key is down the
    // object reads value. The table grows to reach the joystick; an object
    // outside 0 to 43 or a key above 255 is refused.
    void AddKeyBinding(int joystick, int object, std::uint32_t key, std::int32_t value);

    // True while the key's top bit is set in this frame's table.
    bool IsKeyDown(std::uint32_t key) const { return key < 256 && (keys[key] & 0x80); }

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
