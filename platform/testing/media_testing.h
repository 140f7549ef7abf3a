// The control API for DirectInput, DirectSound and the MIDI streams, beside
// kelm_testing.h: MIDI outputs and what they received, waiting for the
// sequencers, joysticks offered to DirectInput, and the audio mixer's output.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

namespace kelm::testing {

// ---- MIDI ------------------------------------------------------------------

// How many MIDI outputs the test host offers (1 after ResetDesktop; 0: none).
void SetMidiOutputs(int count);

struct MidiMessage {
  std::uint64_t timeUs = 0;  // when it was due on the virtual clock
  DWORD shortMessage = 0;    // 0 for a long message
  std::vector<BYTE> longMessage;
};
std::vector<MidiMessage> MidiMessages();
void ClearMidiMessages();

// Waits until the sequencers have sent everything due at the virtual clock's
// present time and delivered their completion notices; false after 5 s.
bool SettleMidi();
int OpenMidiStreams();

// Moves the virtual clock in steps of at most stepMs, settling the
// sequencers after each, so that notices and refills happen in time.
void AdvanceClockWithMidi(std::uint64_t ms, std::uint64_t stepMs = 1);

// ---- Joysticks -------------------------------------------------------------

// Raw joystick input: axes and sliders 0 to 65535 (DirectInput scales them
// into each axis's range), points of view, buttons (pressed when nonzero).
struct JoystickInput {
  LONG axes[6] = {32767, 32767, 32767, 32767, 32767, 32767};
  LONG sliders[2] = {0, 0};
  DWORD pov[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  BYTE buttons[32] = {};
};

// Attaches a joystick that DirectInput enumerates from now on; returns its index.
int AttachJoystick();
void SetJoystickInput(int joystick, const JoystickInput& input);
void DetachJoysticks();

// ---- Audio -----------------------------------------------------------------

// Runs DirectSound's mixer for `frames` stereo 16-bit frames at 44100 Hz, as
// the host's audio thread would; empty when DirectSound has no output open.
std::vector<std::int16_t> MixAudio(int frames);

// ---- Live objects ----------------------------------------------------------

// DirectInput, DirectSound and MIDI objects that the program has not given
// back yet (a device lives until its last Release, a stream until it is closed).
struct LiveMediaObjects {
  int directInputs = 0;
  int inputDevices = 0;
  int directSounds = 0;
  int soundBuffers = 0;
  int midiStreams = 0;
};
LiveMediaObjects LiveMedia();

}  // namespace kelm::testing
