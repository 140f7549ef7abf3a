// DirectInput: creating devices, data formats, acquisition lost on
// deactivation, joystick enumeration and ranges.
#include <dinput.h>

#include <vector>

#include "fixture.h"
#include "media_testing.h"

namespace kt = kelm::testing;

namespace {

class DirectInputTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    kt::DetachJoysticks();
    window = CreateTestWindow();
    ASSERT_EQ(DirectInputCreateA(GetModuleHandleA(nullptr), 0x0500, &input, nullptr), DI_OK);
  }
  void TearDown() override {
    for (IUnknown* object : devices) object->Release();
    input->Release();
    kt::DetachJoysticks();
    PlatformTest::TearDown();
  }

  IDirectInputDeviceA* Open(REFGUID guid, const DIDATAFORMAT* format) {
    IDirectInputDeviceA* device = nullptr;
    EXPECT_EQ(input->CreateDevice(guid, &device, nullptr), DI_OK);
    if (!device) return nullptr;
    devices.push_back(device);
    EXPECT_EQ(device->SetDataFormat(format), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    return device;
  }

  HWND window = nullptr;
  IDirectInputA* input = nullptr;
  std::vector<IUnknown*> devices;
};

// IDirectInputDevice2A extends IDirectInputDeviceA: one pointer, one count.
TEST_F(DirectInputTest, DevicesAnswerForBothVersionsWithOneCount) {
  IDirectInputDeviceA* keyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard);
  ASSERT_NE(keyboard, nullptr);
  IDirectInputDevice2A* second = nullptr;
  ASSERT_EQ(keyboard->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(keyboard));
  EXPECT_EQ(keyboard->AddRef(), 3u);
  EXPECT_EQ(second->Release(), 2u);
  EXPECT_EQ(keyboard->Release(), 1u);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(keyboard->QueryInterface(IID_IDirectInputA, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(keyboard->QueryInterface(IID_IDirectInputDeviceA, nullptr), E_POINTER);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(input->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(input));
  EXPECT_EQ(unknown->Release(), 1u);
}

TEST_F(DirectInputTest, VersionsAndDevicesItDoesNotHave) {
  IDirectInputA* newer = nullptr;
  EXPECT_EQ(DirectInputCreateA(GetModuleHandleA(nullptr), 0x0700, &newer, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(newer, nullptr);
  IDirectInputDeviceA* device = nullptr;
  EXPECT_EQ(input->CreateDevice(GUID_Joystick, &device, nullptr), DIERR_DEVICENOTREG);
}

TEST_F(DirectInputTest, FormatMustMatchTheDevice) {
  IDirectInputDeviceA* keyboard = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  devices.push_back(keyboard);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM) << "no format yet";
  BYTE keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, DeactivationLosesForegroundDevices) {
  IDirectInputDeviceA* keyboard = Open(GUID_SysKeyboard, &c_dfDIKeyboard);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  kt::InjectActivation(kt::Now() + 1, false);
  kt::AdvanceClock(5);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  BYTE keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO) << "while another application is in front";
  kt::InjectActivation(kt::Now() + 1, true);
  kt::AdvanceClock(5);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
}

TEST_F(DirectInputTest, JoysticksAreEnumeratedAndScaled) {
  kt::AttachJoystick();
  kt::AttachJoystick();
  std::vector<GUID> found;
  input->EnumDevices(
      DIDEVTYPE_JOYSTICK,
      [](LPCDIDEVICEINSTANCEA info, LPVOID ref) -> BOOL {
        static_cast<std::vector<GUID>*>(ref)->push_back(info->guidInstance);
        return DIENUM_CONTINUE;
      },
      &found, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(found.size(), 2u);
  IDirectInputDeviceA* stick = Open(found[1], &c_dfDIJoystick);
  IDirectInputDevice2A* stick2 = nullptr;
  ASSERT_EQ(stick->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&stick2)), S_OK);
  devices.push_back(stick2);
  ASSERT_EQ(stick->Acquire(), DI_OK);
  DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 4, DIPH_BYOFFSET}, -100, 100};
  ASSERT_EQ(stick->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  kt::JoystickInput raw;
  raw.axes[1] = 65535;
  raw.buttons[0] = 1;
  kt::SetJoystickInput(1, raw);
  EXPECT_EQ(stick2->Poll(), DI_OK);
  DIJOYSTATE state;
  ASSERT_EQ(stick2->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lY, 100);
  EXPECT_EQ(state.lX, 32767) << "the default range is 0 to 65535";
  EXPECT_EQ(state.rgbButtons[0], 0x80);
}

}  // namespace
