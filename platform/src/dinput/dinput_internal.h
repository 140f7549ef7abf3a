// INTERNAL to the platform layer and its testing library: the joysticks that
// DirectInput offers. The host contract has no joysticks, so they live here
// and only tests attach them. Main thread only.
#pragma once

#include <windows.h>

#include <vector>

namespace kelm::platform {

// Raw input of one joystick: axes and sliders 0 to 65535, as a driver
// reports them before DirectInput scales them into each axis's range.
struct JoystickRaw {
  LONG axes[6] = {32767, 32767, 32767, 32767, 32767, 32767};
  LONG sliders[2] = {0, 0};
  DWORD pov[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  BYTE buttons[32] = {};
};

std::vector<JoystickRaw>& AttachedJoysticks();

// DirectInput objects and devices alive.
int LiveDirectInputs();
int LiveInputDevices();

}  // namespace kelm::platform
