#include <cstring>

#include "kelmwapp.h"
#include "kelmwinp.h"

namespace kelmwinp {
namespace {

constexpr DWORD kCooperation = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
// Scan codes with the 0xE0 prefix of the extended keys (since Windows Vista).
constexpr UINT kVirtualKeyToScanCodeEx = 4;

HWND WindowOf(kelmiapp::IDirector* director) {
    auto* windows = dynamic_cast<kelmwapp::IWindowsDirector*>(director);
    return windows ? windows->GetWindowHandle() : nullptr;
}

void Check(HRESULT result, const char* what) {
    if (FAILED(result)) throw directinput_error(what);
}

template <class Interface>
void Release(Interface*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Reads with `read`; on lost input re-acquires once per loss and reads again.
template <class Read>
void ReadAcquired(IDirectInputDeviceA* device, Read read, const char* reacquireFailed, const char* readFailed) {
    for (;;) {
        HRESULT result = read();
        if (result == DIERR_INPUTLOST) {
            if (FAILED(device->Acquire())) throw directinput_error(reacquireFailed);
            continue;
        }
        if (FAILED(result)) throw directinput_error(readFailed);
        return;
    }
}

}  // namespace

void WindowsInputManager::Initialize() {
    IInputManager::Initialize();
    bool fullScreen = director && director->producer && director->producer->IsFullScreen();
    if (fullScreen) {
        HWND window = WindowOf(director);
        auto instance = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(GetWindowLongA(window, GWL_HINSTANCE)));
        if (FAILED(DirectInputCreateA(instance, 0x0500, &directInput, nullptr))) directInput = nullptr;
        if (directInput) {
            try {
                OpenKeyboard(window);
                OpenMouse(window);
            } catch (const directinput_error&) {
                // A failed Initialize is never terminated: give back what
                // was opened before reporting.
                Terminate();
                throw;
            }
            directInput->EnumDevices(DIDEVTYPE_JOYSTICK, &JoystickFound, this, DIEDFL_ATTACHEDONLY);
            std::size_t n = joystickDevices.size();
            joysticks.assign(n, kelmiinp::JoystickState{});
            if (bindings.size() < n) {
                bindings.resize(n);
                for (kelmiinp::JoystickBindings& entry : bindings) entry.resize(kelmiinp::kJoystickObjects);
            }
        }
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    mouse.x = cursor.x;
    mouse.y = cursor.y;
    SettleStartingState();
}

std::uint32_t WindowsInputManager::KeyIndex(std::uint32_t virtualKey) const {
    if (!keyboardDevice) return virtualKey;
    const UINT scan = MapVirtualKeyA(virtualKey, kVirtualKeyToScanCodeEx);
    if (scan > 0xFF && (scan & 0xFF00) != 0xE000) return 0;
    return (scan & 0x7F) | (scan & 0xFF00 ? 0x80 : 0);
}

void WindowsInputManager::OpenKeyboard(HWND window) {
    Check(directInput->CreateDevice(GUID_SysKeyboard, &keyboardDevice, nullptr),
          "キーボードマネージャの作成に失敗しました");
    Check(keyboardDevice->SetDataFormat(&c_dfDIKeyboard), "キーボードのデータ形式の設定に失敗しました");
    Check(keyboardDevice->SetCooperativeLevel(window, kCooperation), "キーボードの強調レベルのの設定に失敗しました");
    Check(keyboardDevice->Acquire(), "キーボードのアクセス権の取得に失敗しました");
}

void WindowsInputManager::OpenMouse(HWND window) {
    Check(directInput->CreateDevice(GUID_SysMouse, &mouseDevice, nullptr), "マウスマネージャの作成に失敗しました");
    Check(mouseDevice->SetDataFormat(&c_dfDIMouse), "マウスのデータ形式の設定に失敗しました");
    Check(mouseDevice->SetCooperativeLevel(window, kCooperation), "マウスの強調レベルのの設定に失敗しました");
    DIPROPDWORD buffer{};
    buffer.diph.dwSize = sizeof(DIPROPDWORD);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwObj = 0;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 256;
    Check(mouseDevice->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), "マウスバッファの設定に失敗しました");
    Check(mouseDevice->Acquire(), "マウスのアクセス権の取得に失敗しました");
}

BOOL CALLBACK WindowsInputManager::JoystickFound(LPCDIDEVICEINSTANCEA instance, LPVOID self) {
    return static_cast<WindowsInputManager*>(self)->OpenJoystick(instance->guidInstance) ? DIENUM_CONTINUE
                                                                                         : DIENUM_STOP;
}

bool WindowsInputManager::OpenJoystick(const GUID& instance) {
    IDirectInputDeviceA* device = nullptr;
    if (FAILED(directInput->CreateDevice(instance, &device, nullptr))) return true;
    IDirectInputDevice2A* device2 = nullptr;
    if (FAILED(device->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device2)))) {
        // Without the second interface it can be neither polled nor read.
        device->Release();
        return true;
    }
    joystickDevices.push_back(device);
    joystickDevices2.push_back(device2);

    HWND window = WindowOf(director);
    if (FAILED(device->SetDataFormat(&c_dfDIJoystick))) return false;
    if (FAILED(device->SetCooperativeLevel(window, kCooperation))) return false;
    if (FAILED(device->Acquire())) return false;
    for (DWORD offset : {0u, 4u, 8u, 20u}) {
        DIPROPRANGE range{};
        range.diph.dwSize = sizeof(DIPROPRANGE);
        range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        range.diph.dwObj = offset;
        range.diph.dwHow = DIPH_BYOFFSET;
        range.lMin = -1000;
        range.lMax = 1000;
        if (FAILED(device->SetProperty(DIPROP_RANGE, &range.diph))) return false;
    }
    return true;
}

void WindowsInputManager::Terminate() {
    if (directInput) {
        for (IDirectInputDeviceA** device : {&keyboardDevice, &mouseDevice}) {
            if (*device) (*device)->Unacquire();
            Release(*device);
        }
        for (IDirectInputDevice2A*& device : joystickDevices2) Release(device);
        joystickDevices2.clear();
        for (IDirectInputDeviceA*& device : joystickDevices) {
            device->Unacquire();
            Release(device);
        }
        joystickDevices.clear();
        Release(directInput);
    }
    IInputManager::Terminate();
}

void WindowsInputManager::OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint* point) {
    eventMouse.x = point->x;
    eventMouse.y = point->y;
    eventMouse.left = true;
}

void WindowsInputManager::OnLButtonUp(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint* point) {
    eventMouse.x = point->x;
    eventMouse.y = point->y;
    eventMouse.left = false;
}

void WindowsInputManager::OnMouseMove(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint* point) {
    eventMouse.x = point->x;
    eventMouse.y = point->y;
}

void WindowsInputManager::ReadKeyboard(unsigned char* table) {
    if (!keyboardDevice) {
        GetKeyboardState(table);
        return;
    }
    ReadAcquired(
        keyboardDevice, [&] { return keyboardDevice->GetDeviceState(256, table); },
        "キーボードデバイスのアクセス権の再取得に失敗しました", "キーボードデバイス情報の取得に失敗しました");
}

void WindowsInputManager::ReadJoysticks(std::vector<kelmiinp::JoystickState>& states) {
    for (std::size_t i = 0; i < joystickDevices2.size() && i < states.size(); ++i) {
        IDirectInputDevice2A* device = joystickDevices2[i];
        ReadAcquired(
            device,
            [&] {
                device->Poll();
                return device->GetDeviceState(sizeof(DIJOYSTATE), &states[i]);
            },
            "ジョイスティックデバイスのアクセス権の再取得に失敗しました", "ジョイスティックデバイス情報の取得に失敗しました");
    }
}

void WindowsInputManager::ReadMouse(kelmiinp::MouseState* state) {
    if (!mouseDevice) {
        *state = eventMouse;
        return;
    }
    DIDEVICEOBJECTDATA events[256];
    DWORD count = 0;
    ReadAcquired(
        mouseDevice,
        [&] {
            count = 256;
            return mouseDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
        },
        "マウスデバイスのアクセス権の再取得に失敗しました", "マウスデバイス情報の取得に失敗しました");
    for (DWORD i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA& e = events[i];
        switch (e.dwOfs) {
        case DIMOFS_X:
            state->x += static_cast<LONG>(e.dwData);
            break;
        case DIMOFS_Y:
            state->y += static_cast<LONG>(e.dwData);
            break;
        case DIMOFS_BUTTON0:
            state->left = (e.dwData & 0x80) != 0;
            break;
        case DIMOFS_BUTTON1:
            state->right = (e.dwData & 0x80) != 0;
            break;
        default:
            break;
        }
    }
}

}  // namespace kelmwinp
