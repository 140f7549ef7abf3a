#include "kelmiinp.h"

#include <cstring>

#include "kelm_exception.h"

namespace kelmiinp {
namespace {

// Objects 0 to 11 are 32-bit words at the start of the record, in order.
void Store(JoystickState& state, int object, std::int32_t value) {
    if (object < 12) {
        unsigned char* word = reinterpret_cast<unsigned char*>(&state) + 4 * object;
        std::memcpy(word, &value, sizeof value);
    } else {
        state.buttons[object - 12] = value != 0 ? 1 : 0;
    }
}

}  // namespace

void IInputManager::Initialize() { mouse = MouseState{}; }

void IInputManager::Update(kelmiapp::IDirector* director) {
    (void)director;
    ReadKeyboard(keys);
    ReadJoysticks(joysticks);
    ReadMouse(&mouse);
    // Bindings override single objects on top of what the device reported,
    // so a real joystick keeps working beside keys bound to it.
    for (std::size_t i = 0; i < joysticks.size() && i < bindings.size(); ++i) {
        for (int k = 0; k < kJoystickObjects && k < static_cast<int>(bindings[i].size()); ++k) {
            for (const KeyBinding& binding : bindings[i][k]) {
                if (IsKeyDown(binding.key)) Store(joysticks[i], k, binding.value);
            }
        }
    }
}

void IInputManager::AddKeyBinding(int joystick, int object, std::uint32_t key, std::int32_t value) {
    if (joystick < 0 || object < 0 || object >= kJoystickObjects || key > 255) {
        throw kelm_exception("キーバインドの指定が不正です");
    }
    if (bindings.size() <= static_cast<std::size_t>(joystick)) bindings.resize(joystick + 1);
    JoystickBindings& entry = bindings[joystick];
    entry.resize(kJoystickObjects);
    entry[object].push_back(KeyBinding{key, value});
}

}  // namespace kelmiinp
