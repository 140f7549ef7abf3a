#include "kelmiinp.h"

#include <algorithm>
#include <cstring>

#include "input_journal.h"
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

// A joystick record is 12 words (axes, sliders, points of view), then its
// 32 button bytes; a saved state starts with the keys, the mouse and the
// number of joysticks.
constexpr std::size_t kJoystickWords = 12;
constexpr std::size_t kHead = 256 + 4 + 4 + 1 + 1 + 2;

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

kelmiapp::InputJournal* JournalOf(kelmiapp::IDirector* director) {
    return director && director->producer ? director->producer->journal : nullptr;
}

}  // namespace

void IInputManager::Initialize() { mouse = MouseState{}; }

std::vector<std::uint8_t> IInputManager::SaveState() const {
    std::vector<std::uint8_t> state(keys, keys + 256);
    state.reserve(kHead + joysticks.size() * sizeof(JoystickState));
    PutLe32(state, static_cast<std::uint32_t>(mouse.x));
    PutLe32(state, static_cast<std::uint32_t>(mouse.y));
    state.push_back(mouse.left ? 1 : 0);
    state.push_back(mouse.right ? 1 : 0);
    const std::size_t count = std::min<std::size_t>(joysticks.size(), 0xFFFF);
    state.push_back(static_cast<std::uint8_t>(count));
    state.push_back(static_cast<std::uint8_t>(count >> 8));
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t words[kJoystickWords];
        std::memcpy(words, &joysticks[i], sizeof words);
        for (std::uint32_t word : words) PutLe32(state, word);
        state.insert(state.end(), joysticks[i].buttons, joysticks[i].buttons + 32);
    }
    return state;
}

void IInputManager::LoadState(const std::vector<std::uint8_t>& state) {
    const std::size_t count = state.size() >= kHead ? state[kHead - 2] | std::size_t(state[kHead - 1]) << 8 : 0;
    if (state.size() < kHead || state.size() != kHead + count * sizeof(JoystickState))
        throw kelmiapp::journal_error("記録された入力の形が違います");
    const std::uint8_t* p = state.data();
    std::memcpy(keys, p, 256);
    mouse.x = static_cast<std::int32_t>(Le32(p + 256));
    mouse.y = static_cast<std::int32_t>(Le32(p + 260));
    mouse.left = p[264] != 0;
    mouse.right = p[265] != 0;
    joysticks.assign(count, JoystickState{});
    p += kHead;
    for (JoystickState& stick : joysticks) {
        std::uint32_t words[kJoystickWords];
        for (std::uint32_t& word : words) {
            word = Le32(p);
            p += 4;
        }
        std::memcpy(&stick, words, sizeof words);
        std::memcpy(stick.buttons, p, 32);
        p += 32;
    }
}

void IInputManager::SettleStartingState() {
    kelmiapp::InputJournal* journal = JournalOf(director);
    if (!journal) return;
    std::vector<std::uint8_t> state = SaveState();
    journal->Input(state, true);
    if (journal->Replaying()) LoadState(state);
}

void IInputManager::Update(kelmiapp::IDirector* director) {
    kelmiapp::InputJournal* journal = JournalOf(director);
    if (journal && journal->Replaying()) {
        // The recorded state already holds what the bindings made of it.
        std::vector<std::uint8_t> state;
        journal->Input(state, false);
        LoadState(state);
        return;
    }
    ReadKeyboard(keys);
    ReadJoysticks(joysticks);
    ReadMouse(&mouse);
    // Bindings override single objects on top of what the device reported,
    // so a real joystick keeps working beside keys bound to it.
    for (std::size_t i = 0; i < joysticks.size() && i < bindings.size(); ++i) {
        for (int k = 0; k < kJoystickObjects && k < static_cast<int>(bindings[i].size()); ++k) {
            for (const KeyBinding& binding : bindings[i][k]) {
                if (keys[binding.key] & 0x80) Store(joysticks[i], k, binding.value);
            }
        }
    }
    if (journal) {
        std::vector<std::uint8_t> state = SaveState();
        journal->Input(state, false);
    }
}

void IInputManager::AddKeyBinding(int joystick, int object, std::uint32_t virtualKey, std::int32_t value) {
    if (joystick < 0 || object < 0 || object >= kJoystickObjects || virtualKey > 255) {
        throw kelm_exception("キーバインドの指定が不正です");
    }
    if (bindings.size() <= static_cast<std::size_t>(joystick)) bindings.resize(joystick + 1);
    JoystickBindings& entry = bindings[joystick];
    entry.resize(kJoystickObjects);
    entry[object].push_back(KeyBinding{KeyIndex(virtualKey) & 0xFF, value});
}

}  // namespace kelmiinp
