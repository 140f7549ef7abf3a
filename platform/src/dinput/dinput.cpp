// DirectInput 5. Implemented features:
//  [x] DirectInputCreateA (versions 0x0300 to 0x0500), IDirectInputA with
//      CreateDevice and EnumDevices (joysticks), reference counts
//  [x] the system keyboard: GetDeviceState in DirectInput key codes, from
//      the desktop's key state
//  [x] the system mouse: GetDeviceState and buffered GetDeviceData of
//      relative motion and buttons, from the desktop's cursor and buttons
//  [x] joysticks attached by tests: DIJOYSTATE scaled into DIPROP_RANGE,
//      the second interface with Poll
//  [x] data formats, cooperative levels, DIPROP_BUFFERSIZE, DIPROP_RANGE,
//      Acquire/Unacquire; a foreground device loses acquisition when the
//      application is deactivated (DIERR_INPUTLOST until acquired again)
//  [ ] force feedback, object enumeration, keyboard and joystick buffers,
//      event notification
#include <dinput.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>

#include "com/com_object.h"
#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"
#include "dinput/dinput_internal.h"

// The formats are told apart by identity, as the system's own are by
// content; their object lists are not needed for that.
extern "C" {
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                                     sizeof(DIJOYSTATE), 0, nullptr};
}

namespace kelm::platform {

std::vector<JoystickRaw>& AttachedJoysticks() {
  static std::vector<JoystickRaw> joysticks;
  return joysticks;
}

namespace {

// Objects alive, for the control API's live counts.
std::atomic<int> liveDirectInputs{0};
std::atomic<int> liveDevices{0};

enum class Kind { Keyboard, Mouse, Joystick };

GUID JoystickInstance(std::size_t index) {
  GUID guid = GUID_Joystick;
  guid.Data1 += static_cast<DWORD>(index + 1);
  return guid;
}

class Device final : public com::Object<IDirectInputDevice2A> {
 public:
  Device(Kind kind, std::size_t joystick) : kind_(kind), joystick_(joystick) {
    ++liveDevices;
    listener_ = AddActivationListener([this](bool active) {
      if (!active && acquired_ && (level_ & DISCL_FOREGROUND)) {
        acquired_ = false;
        lost_ = true;
      }
    });
  }
  ~Device() override {
    RemoveActivationListener(listener_);
    --liveDevices;
  }

  // IDirectInputDevice2A extends IDirectInputDeviceA: one pointer, one count.
  bool Answers(REFIID iid) const override { return iid == IID_IDirectInputDeviceA || iid == IID_IDirectInputDevice2A; }

  HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    std::memset(reinterpret_cast<BYTE*>(caps) + 4, 0, sizeof(DIDEVCAPS) - 4);
    caps->dwFlags = 1;  // attached
    caps->dwDevType = kind_ == Kind::Keyboard ? DIDEVTYPE_KEYBOARD
                      : kind_ == Kind::Mouse  ? DIDEVTYPE_MOUSE
                                              : DIDEVTYPE_JOYSTICK;
    caps->dwAxes = kind_ == Kind::Keyboard ? 0 : kind_ == Kind::Mouse ? 3 : 8;
    caps->dwButtons = kind_ == Kind::Keyboard ? 128 : kind_ == Kind::Mouse ? 4 : 32;
    caps->dwPOVs = kind_ == Kind::Joystick ? 4 : 0;
    return DI_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override {
    return DIERR_UNSUPPORTED;
  }

  HRESULT STDMETHODCALLTYPE GetProperty(REFGUID property, LPDIPROPHEADER header) override {
    if (auto fault = EnterCall("IDirectInputDevice::GetProperty", {property.Data1})) return Injected<HRESULT>(*fault);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE && header->dwSize == sizeof(DIPROPDWORD) && header->dwHow == DIPH_DEVICE) {
      reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize_;
      return DI_OK;
    }
    if (property == DIPROP_RANGE && header->dwSize == sizeof(DIPROPRANGE)) {
      int axis = AxisAt(header);
      if (axis < 0) return DIERR_OBJECTNOTFOUND;
      auto* range = reinterpret_cast<DIPROPRANGE*>(header);
      range->lMin = ranges_[axis][0];
      range->lMax = ranges_[axis][1];
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
    if (auto fault = EnterCall("IDirectInputDevice::SetProperty", {static_cast<int>(kind_), property.Data1, header ? header->dwObj : 0}))
      return Injected<HRESULT>(*fault);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE) {
      // The buffer cannot change under an acquired device; ranges can.
      if (acquired_) return DIERR_ACQUIRED;
      if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return DIERR_INVALIDPARAM;
      bufferSize_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
      return DI_OK;
    }
    if (property == DIPROP_RANGE) {
      if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
      if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
      auto set = [&](int axis) {
        ranges_[axis][0] = range->lMin;
        ranges_[axis][1] = range->lMax;
      };
      if (kind_ != Kind::Joystick) return DIERR_UNSUPPORTED;
      if (header->dwHow == DIPH_DEVICE) {
        for (int axis = 0; axis < 8; ++axis) set(axis);
        return DI_OK;
      }
      int axis = AxisAt(header);
      if (axis < 0) return DIERR_OBJECTNOTFOUND;
      set(axis);
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  HRESULT STDMETHODCALLTYPE Acquire() override {
    if (auto fault = EnterCall("IDirectInputDevice::Acquire", {static_cast<int>(kind_)})) return Injected<HRESULT>(*fault);
    if (!format_) return DIERR_INVALIDPARAM;
    if (acquired_) return S_FALSE;
    if ((level_ & DISCL_FOREGROUND) && !IsApplicationActive()) return DIERR_OTHERAPPHASPRIO;
    acquired_ = true;
    lost_ = false;
    Desktop& d = TheDesktop();
    seenCursor_ = stateCursor_ = d.cursorPos;
    seenLeft_ = d.asyncKeys[VK_LBUTTON] & 0x80;
    seenRight_ = d.asyncKeys[VK_RBUTTON] & 0x80;
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE Unacquire() override {
    if (auto fault = EnterCall("IDirectInputDevice::Unacquire", {static_cast<int>(kind_)})) return Injected<HRESULT>(*fault);
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override {
    if (auto fault = EnterCall("IDirectInputDevice::GetDeviceState", {static_cast<int>(kind_), size}))
      return Injected<HRESULT>(*fault);
    if (HRESULT hr = Readable(); hr != DI_OK) return hr;
    if (!data || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    if (kind_ == Kind::Keyboard) {
      BYTE* keys = static_cast<BYTE*>(data);
      std::memset(keys, 0, 256);
      const BYTE* vks = TheDesktop().asyncKeys;
      for (int vk = 0; vk < 256; ++vk) {
        if (BYTE code = DirectInputKeyCode(vk); code && (vks[vk] & 0x80)) keys[code] = 0x80;
      }
    } else if (kind_ == Kind::Mouse) {
      // Motion since the last state read, independent of the buffer.
      Desktop& d = TheDesktop();
      DIMOUSESTATE state{};
      state.lX = d.cursorPos.x - stateCursor_.x;
      state.lY = d.cursorPos.y - stateCursor_.y;
      stateCursor_ = d.cursorPos;
      state.rgbButtons[0] = d.asyncKeys[VK_LBUTTON] & 0x80;
      state.rgbButtons[1] = d.asyncKeys[VK_RBUTTON] & 0x80;
      std::memcpy(data, &state, sizeof state);
    } else {
      std::vector<JoystickRaw>& sticks = AttachedJoysticks();
      if (joystick_ >= sticks.size()) return DIERR_INPUTLOST;
      const JoystickRaw& raw = sticks[joystick_];
      DIJOYSTATE state{};
      LONG* axes = &state.lX;
      for (int i = 0; i < 6; ++i) axes[i] = Scale(i, raw.axes[i]);
      for (int i = 0; i < 2; ++i) state.rglSlider[i] = Scale(6 + i, raw.sliders[i]);
      std::memcpy(state.rgdwPOV, raw.pov, sizeof raw.pov);
      for (int i = 0; i < 32; ++i) state.rgbButtons[i] = raw.buttons[i] ? 0x80 : 0;
      std::memcpy(data, &state, sizeof state);
    }
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut,
                                          DWORD flags) override {
    if (auto fault = EnterCall("IDirectInputDevice::GetDeviceData", {static_cast<int>(kind_), objectSize, flags}))
      return Injected<HRESULT>(*fault);
    if (HRESULT hr = Readable(); hr != DI_OK) return hr;
    if (!inOut || objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
    if (kind_ != Kind::Mouse) return DIERR_UNSUPPORTED;
    std::deque<DIDEVICEOBJECTDATA>& events = Collect();
    bool overflow = overflowed_;
    DWORD count = std::min<DWORD>(*inOut, static_cast<DWORD>(events.size()));
    if (data) std::copy(events.begin(), events.begin() + count, data);
    if (!(flags & DIGDD_PEEK)) {
      events.erase(events.begin(), events.begin() + count);
      overflowed_ = false;
    }
    *inOut = count;
    return overflow ? DI_BUFFEROVERFLOW : DI_OK;
  }

  HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override {
    if (auto fault = EnterCall("IDirectInputDevice::SetDataFormat", {static_cast<int>(kind_)}))
      return Injected<HRESULT>(*fault);
    if (acquired_) return DIERR_ACQUIRED;
    const DIDATAFORMAT* expected =
        kind_ == Kind::Keyboard ? &c_dfDIKeyboard : kind_ == Kind::Mouse ? &c_dfDIMouse : &c_dfDIJoystick;
    if (format != expected) return DIERR_INVALIDPARAM;
    format_ = format;
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE) override { return DIERR_UNSUPPORTED; }

  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
    if (auto fault = EnterCall("IDirectInputDevice::SetCooperativeLevel", {static_cast<int>(kind_), window, flags}))
      return Injected<HRESULT>(*fault);
    bool oneAccess = !(flags & DISCL_EXCLUSIVE) != !(flags & DISCL_NONEXCLUSIVE);
    bool oneScope = !(flags & DISCL_FOREGROUND) != !(flags & DISCL_BACKGROUND);
    if (!oneAccess || !oneScope || !LookupWindow(window)) return DIERR_INVALIDPARAM;
    level_ = flags;
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override {
    return DIERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEA) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE RunControlPanel(HWND, DWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD, REFGUID) override { return DIERR_ALREADYINITIALIZED; }

  HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override {
    return DIERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOA, REFGUID) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override {
    return DIERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE) override { return DIERR_UNSUPPORTED; }

  HRESULT STDMETHODCALLTYPE Poll() override {
    if (auto fault = EnterCall("IDirectInputDevice2::Poll", {static_cast<int>(kind_)})) return Injected<HRESULT>(*fault);
    if (HRESULT hr = Readable(); hr != DI_OK) return hr;
    return kind_ == Kind::Joystick ? DI_OK : DI_NOEFFECT;
  }
  HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD) override {
    return DIERR_UNSUPPORTED;
  }

 private:
  HRESULT Readable() const {
    if (acquired_) return DI_OK;
    return lost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
  }

  // The object a DIPH_BYOFFSET header names, as an axis 0 to 7, or -1.
  int AxisAt(LPCDIPROPHEADER header) const {
    if (kind_ != Kind::Joystick || header->dwHow != DIPH_BYOFFSET) return -1;
    DWORD offset = header->dwObj;
    if (offset % 4 != 0 || offset >= 32) return -1;
    return static_cast<int>(offset / 4);
  }

  LONG Scale(int axis, LONG raw) const {
    raw = std::clamp<LONG>(raw, 0, 65535);
    long long span = static_cast<long long>(ranges_[axis][1]) - ranges_[axis][0];
    return static_cast<LONG>(ranges_[axis][0] + span * raw / 65535);
  }

  // Turns what the desktop's mouse did since the last look into buffered
  // elements: the motion as relative X and Y, then any button change.
  std::deque<DIDEVICEOBJECTDATA>& Collect() {
    Desktop& d = TheDesktop();
    DWORD time = static_cast<DWORD>(CurrentHost().NowMicroseconds() / 1000);
    auto push = [&](DWORD offset, DWORD value) {
      if (bufferSize_ != 0 && pending_.size() >= bufferSize_) {
        pending_.pop_front();
        overflowed_ = true;
      }
      pending_.push_back({offset, value, time, ++sequence_});
    };
    if (d.cursorPos.x != seenCursor_.x) push(DIMOFS_X, static_cast<DWORD>(d.cursorPos.x - seenCursor_.x));
    if (d.cursorPos.y != seenCursor_.y) push(DIMOFS_Y, static_cast<DWORD>(d.cursorPos.y - seenCursor_.y));
    seenCursor_ = d.cursorPos;
    bool left = d.asyncKeys[VK_LBUTTON] & 0x80;
    bool right = d.asyncKeys[VK_RBUTTON] & 0x80;
    if (left != seenLeft_) push(DIMOFS_BUTTON0, left ? 0x80 : 0);
    if (right != seenRight_) push(DIMOFS_BUTTON1, right ? 0x80 : 0);
    seenLeft_ = left;
    seenRight_ = right;
    return pending_;
  }

  const Kind kind_;
  const std::size_t joystick_;
  int listener_ = 0;
  const DIDATAFORMAT* format_ = nullptr;
  DWORD level_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  bool acquired_ = false;
  bool lost_ = false;
  DWORD bufferSize_ = 0;
  LONG ranges_[8][2] = {{0, 65535}, {0, 65535}, {0, 65535}, {0, 65535},
                        {0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}};
  std::deque<DIDEVICEOBJECTDATA> pending_;
  bool overflowed_ = false;
  DWORD sequence_ = 0;
  POINT seenCursor_{};
  POINT stateCursor_{};
  bool seenLeft_ = false;
  bool seenRight_ = false;
};

class DirectInput final : public com::Object<IDirectInputA> {
 public:
  DirectInput() { ++liveDirectInputs; }
  ~DirectInput() override { --liveDirectInputs; }
  bool Answers(REFIID iid) const override { return iid == IID_IDirectInputA; }

  HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer) override {
    if (auto fault = EnterCall("IDirectInput::CreateDevice", {guid.Data1})) {
      if (out) *out = nullptr;
      return Injected<HRESULT>(*fault);
    }
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    if (guid == GUID_SysKeyboard) {
      *out = new Device(Kind::Keyboard, 0);
    } else if (guid == GUID_SysMouse) {
      *out = new Device(Kind::Mouse, 0);
    } else {
      std::size_t count = AttachedJoysticks().size();
      for (std::size_t i = 0; i < count && !*out; ++i) {
        if (guid == JoystickInstance(i)) *out = new Device(Kind::Joystick, i);
      }
      if (!*out) return DIERR_DEVICENOTREG;
    }
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref,
                                        DWORD flags) override {
    if (auto fault = EnterCall("IDirectInput::EnumDevices", {type, flags})) return Injected<HRESULT>(*fault);
    if (!callback) return DIERR_INVALIDPARAM;
    std::vector<DIDEVICEINSTANCEA> devices;
    auto add = [&](const GUID& instance, DWORD devType, const char* name) {
      DIDEVICEINSTANCEA info{};
      info.dwSize = sizeof info;
      info.guidInstance = instance;
      info.guidProduct = instance;
      info.dwDevType = devType;
      std::strncpy(info.tszInstanceName, name, sizeof info.tszInstanceName - 1);
      std::strncpy(info.tszProductName, name, sizeof info.tszProductName - 1);
      devices.push_back(info);
    };
    if (type == 0 || type == DIDEVTYPE_MOUSE) add(GUID_SysMouse, DIDEVTYPE_MOUSE, "Mouse");
    if (type == 0 || type == DIDEVTYPE_KEYBOARD) add(GUID_SysKeyboard, DIDEVTYPE_KEYBOARD, "Keyboard");
    if (type == 0 || type == DIDEVTYPE_JOYSTICK) {
      for (std::size_t i = 0; i < AttachedJoysticks().size(); ++i)
        add(JoystickInstance(i), DIDEVTYPE_JOYSTICK, ("Joystick " + std::to_string(i + 1)).c_str());
    }
    for (const DIDEVICEINSTANCEA& info : devices) {
      if (callback(&info, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDeviceStatus(REFGUID guid) override {
    if (guid == GUID_SysKeyboard || guid == GUID_SysMouse) return DI_OK;
    for (std::size_t i = 0; i < AttachedJoysticks().size(); ++i)
      if (guid == JoystickInstance(i)) return DI_OK;
    return DI_NOTATTACHED;
  }
  HRESULT STDMETHODCALLTYPE RunControlPanel(HWND, DWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD) override { return DIERR_ALREADYINITIALIZED; }

 private:
};

}  // namespace

int LiveDirectInputs() { return liveDirectInputs; }
int LiveInputDevices() { return liveDevices; }

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" HRESULT WINAPI DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out,
                                             LPUNKNOWN outer) {
  if (auto fault = EnterCall("DirectInputCreateA", {instance, version})) {
    if (out) *out = nullptr;
    return Injected<HRESULT>(*fault);
  }
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  if (version > 0x0500) return DIERR_OLDDIRECTINPUTVERSION;
  if (version < 0x0300) return DIERR_BETADIRECTINPUTVERSION;
  *out = new DirectInput;
  return DI_OK;
}
