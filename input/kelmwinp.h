// Input on Windows: DirectInput 5 devices when the application runs full
// screen; otherwise the Win32 keyboard state and the mouse positions that
// the main window's messages deliver.
#pragma once

#define DIRECTINPUT_VERSION 0x0500
#include <windows.h>
#include <dinput.h>

#include <string>
#include <vector>

#include "kelm_exception.h"
#include "kelmiinp.h"

namespace kelmwinp {

// A DirectInput call failed; the message is the failed step's fixed text.
class directinput_error : public kelm_exception {
public:
    using kelm_exception::kelm_exception;
};

class WindowsInputManager : public kelmiinp::IInputManager {
public:
    void Initialize() override;
    void Terminate() override;
    void OnLButtonDown(kelmiapp::IDirector* director, std::uint32_t flags, const kelmiapp::CursorPoint* point) override;
    void OnLButtonUp(kelmiapp::IDirector* director, std::uint32_t flags, const kelmiapp::CursorPoint* point) override;
    void OnMouseMove(kelmiapp::IDirector* director, std::uint32_t flags, const kelmiapp::CursorPoint* point) override;

    int GetJoystickCount() override { return static_cast<int>(joystickDevices.size()); }
    void ReadKeyboard(unsigned char* keys) override;
    void ReadJoysticks(std::vector<kelmiinp::JoystickState>& states) override;
    void ReadMouse(kelmiinp::MouseState* mouse) override;
    // With the DirectInput keyboard, the key's DirectInput code (its scan
    // code in the system's keyboard layout, 0x80 for the extended keys; 0
    // for a key it has none for, which is never down).
    std::uint32_t KeyIndex(std::uint32_t virtualKey) const override;

    IDirectInputA* directInput = nullptr;
    IDirectInputDeviceA* keyboardDevice = nullptr;
    IDirectInputDeviceA* mouseDevice = nullptr;
    std::vector<IDirectInputDeviceA*> joystickDevices;
    std::vector<IDirectInputDevice2A*> joystickDevices2;
    kelmiinp::MouseState eventMouse;

private:
    static BOOL CALLBACK JoystickFound(LPCDIDEVICEINSTANCEA instance, LPVOID self);
    bool OpenJoystick(const GUID& instance);
    void OpenKeyboard(HWND window);
    void OpenMouse(HWND window);
};

}  // namespace kelmwinp
