// INTERNAL to the platform layer. The host connects the virtual desktop to a
// machine: the real one (an SDL2 window, audio device and synthesiser) or the
// headless test host. The layer calls the host only through this contract;
// the host reports input back through HostEvents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <windows.h>

namespace kelm::platform {

// Pixels to show: width × height at bitsPerPixel (8, 16, 24 or 32), rows
// `pitch` bytes apart, top row first. 8 bits index `palette` (256 entries);
// 16 bits are 5-6-5; 24 and 32 bits are blue, green, red (and unused).
struct HostFrame {
  const void* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bitsPerPixel = 32;
  const RGBQUAD* palette = nullptr;
};

struct HostAudioFormat {
  int samplesPerSecond = 44100;
  int channels = 2;
  int bitsPerSample = 16;
};

// Fills `bytes` bytes of interleaved output samples; called on the host's audio thread.
using HostAudioMixer = void (*)(void* user, void* out, std::size_t bytes);

// What a host reports to the desktop. Called on the main thread from inside
// PumpEvents only, so the desktop needs no lock for them.
class HostEvents {
 public:
  virtual ~HostEvents() = default;
  // A key changed state; vk is a virtual-key code, scanCode the set-1 scan code.
  virtual void KeyChanged(UINT vk, UINT scanCode, bool extended, bool down) = 0;
  // The mouse moved to a point of the screen.
  virtual void MouseMovedTo(int screenX, int screenY) = 0;
  // A mouse button (0 left, 1 right, 2 middle) changed state at the current position.
  virtual void MouseButtonChanged(int button, bool down) = 0;
  // The user switched to this application (true) or away from it (false).
  virtual void AppActivationChanged(bool active) = 0;
  // The user asked to close a window (its close button, the window manager).
  virtual void CloseRequested(HWND window) = 0;
};

enum class HostWait {
  Delivered,         // at least one event went to HostEvents
  TimedOut,          // the timeout passed with nothing to deliver
  WouldBlockForever  // nothing can ever arrive, or the host gives up on the program (the
                     // test host: an empty schedule, or past its limit of virtual time)
};

class Host {
 public:
  virtual ~Host() = default;

  // Its name in the bootstrap table ("test", "sdl2"); called for diagnostics.
  virtual const char* Name() const = 0;

  // Called by every clock function (timeGetTime, GetTickCount, the trace);
  // returns microseconds since the host started, never decreasing. Any thread.
  virtual std::uint64_t NowMicroseconds() = 0;

  // Called by Sleep: lets `ms` milliseconds pass (0: gives up the time slice).
  virtual void Sleep(std::uint32_t ms) = 0;

  // Called by the layer's worker threads (the MIDI sequencer): waits until
  // the clock reads at least `deadline` microseconds; returns true then, or
  // false as soon as WakeWaiters is called.
  virtual bool WaitUntil(std::uint64_t deadline) = 0;

  // Called when a worker must stop waiting (a stream is stopped or closed).
  virtual void WakeWaiters() = 0;

  // Called by PeekMessageA (timeoutMs 0) and GetMessageA (INFINITE) when the
  // queue has nothing for the caller: delivers pending input to `events`,
  // waiting up to timeoutMs for some to arrive; returns what happened.
  virtual HostWait PumpEvents(HostEvents& events, DWORD timeoutMs) = 0;

  // Called when a window is created, moved, resized, shown, hidden or
  // destroyed, so that a host with real windows can mirror it.
  virtual void WindowChanged(HWND window) = 0;

  // Called when drawing into a window's client area is complete (ReleaseDC,
  // EndPaint); `client` is the client framebuffer, `screenRect` where it is.
  virtual void PresentWindow(HWND window, const HostFrame& client, const RECT& screenRect) = 0;

  // Called by DirectDraw when it takes (width, height, bits > 0) or gives
  // back (all 0) exclusive full screen; returns false if it cannot be shown.
  virtual bool SetFullScreenMode(int width, int height, int bitsPerPixel) = 0;

  // Called by DirectDraw when the visible front buffer changed in exclusive full screen.
  virtual void PresentFullScreen(const HostFrame& front) = 0;

  // Called by MessageBoxA; blocks until the box is answered and returns the
  // button's id (IDOK, IDYES, ...), or 0 if no box can be shown.
  virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;

  // Called when DirectSound starts output: the host calls `mixer` on its
  // audio thread from then on; returns false when there is no audio output.
  virtual bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user) = 0;

  // Called when DirectSound stops output; once it returns the mixer is not called again.
  virtual void CloseAudio() = 0;

  // Called by the MIDI functions: the number of MIDI outputs; 0 means none.
  virtual int MidiOutputCount() = 0;

  // Called by midiStreamOpen / midiOutOpen; returns false if the device cannot be opened.
  virtual bool OpenMidiOutput(int device) = 0;

  // Called on the sequencer thread for each short message (status in the low byte).
  virtual void SendMidiShort(DWORD message) = 0;

  // Called on the sequencer thread for each system-exclusive message.
  virtual void SendMidiLong(const BYTE* data, std::size_t size) = 0;

  // Called by midiStreamClose; after it returns nothing more is sent.
  virtual void CloseMidiOutput() = 0;
};

// The hosts compiled in, tried in order; create() may decline with null.
struct HostBootstrap {
  const char* name;
  std::unique_ptr<Host> (*create)();
};

// The host in use: the one named by the environment variable KELM_HOST;
// else, in a program started by the layer's main(), the first real host of
// the bootstrap table that accepts; else (test programs) the test host.
// Created on first use. A program started by main() that no real host
// accepts (no display) and that did not ask for the test host ends there:
// one line on stderr, exit status 1.
Host& CurrentHost();

// What CurrentHost() would choose when KELM_HOST is `wanted` (null: unset);
// null where a program started by main() has no real host to run on.
std::unique_ptr<Host> ChooseHost(const char* wanted);

// Called by the layer's main() before WinMain: the program is a real one,
// which runs on the real hosts of the table, or on the test host by name.
void PreferRealHosts();

// Replaces the host in use (the testing library installs a fresh test host).
void InstallHost(std::unique_ptr<Host> host);

}  // namespace kelm::platform
