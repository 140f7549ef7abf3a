// The DirectInput, DirectSound and MIDI declarations the framework relies
// on, compiled against our headers (natively) and against the system's (the
// mingw check in CMakeLists.txt), so a signature, member or constant that
// differs between the two breaks one of the builds.
#define DIRECTINPUT_VERSION 0x0500
#define DIRECTSOUND_VERSION 0x0500
#include <windows.h>
#include <mmsystem.h>
#include <dinput.h>
#include <dsound.h>

#include <cstddef>

#define SIGNATURE(ret, name, params) \
  {                                  \
    ret(WINAPI * p) params = name;   \
    (void)p;                         \
  }
#define METHOD(iface, name, params)                           \
  {                                                           \
    HRESULT(STDMETHODCALLTYPE iface::*p) params = &iface::name; \
    (void)p;                                                  \
  }
#define VALUE(name, value) static_assert((name) == (value), #name)
#define SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "sizeof " #type)
#define OFFSET(type, member, at) static_assert(offsetof(type, member) == (at), #type "." #member)

void CheckMediaSignatures() {
  SIGNATURE(MMRESULT, midiStreamOpen, (LPHMIDISTRM, LPUINT, DWORD, DWORD_PTR, DWORD_PTR, DWORD));
  SIGNATURE(MMRESULT, midiStreamClose, (HMIDISTRM));
  SIGNATURE(MMRESULT, midiStreamProperty, (HMIDISTRM, LPBYTE, DWORD));
  SIGNATURE(MMRESULT, midiStreamOut, (HMIDISTRM, LPMIDIHDR, UINT));
  SIGNATURE(MMRESULT, midiStreamPause, (HMIDISTRM));
  SIGNATURE(MMRESULT, midiStreamRestart, (HMIDISTRM));
  SIGNATURE(MMRESULT, midiStreamStop, (HMIDISTRM));
  SIGNATURE(MMRESULT, midiOutPrepareHeader, (HMIDIOUT, LPMIDIHDR, UINT));
  SIGNATURE(MMRESULT, midiOutUnprepareHeader, (HMIDIOUT, LPMIDIHDR, UINT));
  SIGNATURE(MMRESULT, midiOutShortMsg, (HMIDIOUT, DWORD));
  SIGNATURE(UINT, midiOutGetNumDevs, (void));
  SIGNATURE(HRESULT, DirectInputCreateA, (HINSTANCE, DWORD, LPDIRECTINPUTA*, LPUNKNOWN));
  SIGNATURE(HRESULT, DirectSoundCreate, (LPCGUID, LPDIRECTSOUND*, LPUNKNOWN));

  METHOD(IDirectInputA, CreateDevice, (REFGUID, LPDIRECTINPUTDEVICEA*, LPUNKNOWN));
  METHOD(IDirectInputA, EnumDevices, (DWORD, LPDIENUMDEVICESCALLBACKA, LPVOID, DWORD));
  METHOD(IDirectInputDeviceA, SetProperty, (REFGUID, LPCDIPROPHEADER));
  METHOD(IDirectInputDeviceA, Acquire, ());
  METHOD(IDirectInputDeviceA, Unacquire, ());
  METHOD(IDirectInputDeviceA, GetDeviceState, (DWORD, LPVOID));
  METHOD(IDirectInputDeviceA, GetDeviceData, (DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD));
  METHOD(IDirectInputDeviceA, SetDataFormat, (LPCDIDATAFORMAT));
  METHOD(IDirectInputDeviceA, SetCooperativeLevel, (HWND, DWORD));
  METHOD(IDirectInputDevice2A, Poll, ());
  METHOD(IDirectSound, CreateSoundBuffer, (LPCDSBUFFERDESC, LPDIRECTSOUNDBUFFER*, LPUNKNOWN));
  METHOD(IDirectSound, SetCooperativeLevel, (HWND, DWORD));
  METHOD(IDirectSoundBuffer, Lock, (DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD));
  METHOD(IDirectSoundBuffer, Unlock, (LPVOID, DWORD, LPVOID, DWORD));
  METHOD(IDirectSoundBuffer, Play, (DWORD, DWORD, DWORD));
  METHOD(IDirectSoundBuffer, SetCurrentPosition, (DWORD));
  METHOD(IDirectSoundBuffer, Stop, ());
}

void CheckMediaValues() {
  VALUE(MIDI_MAPPER, 0xFFFFFFFFu);
  VALUE(CALLBACK_FUNCTION, 0x00030000);
  VALUE(MOM_DONE, 0x3C9);
  VALUE(MHDR_DONE, 1);
  VALUE(MHDR_PREPARED, 2);
  VALUE(MHDR_INQUEUE, 4);
  VALUE(MIDIPROP_SET, 0x80000000u);
  VALUE(MIDIPROP_TIMEDIV, 1);
  VALUE(MIDIPROP_TEMPO, 2);
  VALUE(MEVT_F_LONG, 0x80000000u);
  VALUE(MEVT_TEMPO, 1);
  VALUE(MEVT_NOP, 2);
  VALUE(MEVT_LONGMSG, 0x80);
  VALUE(MIDIERR_STILLPLAYING, 65);
  VALUE(MIDIERR_NODEVICE, 68);
  VALUE(WAVE_FORMAT_PCM, 1);

  VALUE(DIERR_INPUTLOST, (HRESULT)0x8007001E);
  VALUE(DIERR_NOTACQUIRED, (HRESULT)0x8007000C);
  VALUE(DIERR_OTHERAPPHASPRIO, (HRESULT)0x80070005);
  VALUE((HRESULT)DIERR_NOTBUFFERED, (HRESULT)0x80040207);
  VALUE(DIDEVTYPE_JOYSTICK, 4);
  VALUE(DIEDFL_ATTACHEDONLY, 1);
  VALUE(DIENUM_CONTINUE, 1);
  VALUE(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 6);
  VALUE(DIPH_DEVICE, 0);
  VALUE(DIPH_BYOFFSET, 1);
  VALUE(DIMOFS_BUTTON0, 12);
  VALUE(DIMOFS_BUTTON1, 13);
  VALUE(DIK_A, 0x1E);
  VALUE(DIK_F11, 0x57);
  VALUE(DIK_UP, 0xC8);

  VALUE(DSSCL_NORMAL, 1);
  VALUE(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE, 0xE8);
  VALUE(DSBPLAY_LOOPING, 1);
  VALUE(DSBSTATUS_PLAYING, 1);
  VALUE(DSERR_NODRIVER, (HRESULT)0x88780078);
  VALUE(DSERR_BADFORMAT, (HRESULT)0x88780064);
  VALUE(DSERR_INVALIDPARAM, (HRESULT)0x80070057);
}

void CheckMediaStructures() {
  SIZE(WAVEFORMATEX, 18);
  SIZE(MIDIEVENT, 16);
  SIZE(MIDIPROPTIMEDIV, 8);
  SIZE(MIDIPROPTEMPO, 8);
  SIZE(DIPROPHEADER, 16);
  SIZE(DIPROPDWORD, 20);
  SIZE(DIPROPRANGE, 24);
  SIZE(DIDEVICEOBJECTDATA, 16);
  SIZE(DIMOUSESTATE, 16);
  SIZE(DIJOYSTATE, 80);
  SIZE(DIDEVCAPS, 44);
  SIZE(DSBCAPS, 20);
  SIZE(DSCAPS, 96);
  OFFSET(MIDIHDR, dwBufferLength, sizeof(void*));
  OFFSET(MIDIHDR, dwFlags, 2 * sizeof(void*) + 8);
  OFFSET(DIJOYSTATE, rgdwPOV, 32);
  OFFSET(DIJOYSTATE, rgbButtons, 48);
  OFFSET(DIDEVICEINSTANCEA, tszInstanceName, 40);
  OFFSET(DSBUFFERDESC, lpwfxFormat, 16);
  static_assert(sizeof(void*) != 4 || sizeof(MIDIHDR) == 64, "sizeof MIDIHDR");
  static_assert(sizeof(void*) != 4 || sizeof(DSBUFFERDESC) == 20, "sizeof DSBUFFERDESC");
  static_assert(sizeof(void*) != 4 || sizeof(DIDEVICEINSTANCEA) == 580, "sizeof DIDEVICEINSTANCEA");
}
