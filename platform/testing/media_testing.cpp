#include "media_testing.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "kelm_testing.h"
#include "host/test_host.h"
#include "dinput/dinput_internal.h"
#include "dsound/dsound_internal.h"
#include "midi/midi_internal.h"

namespace kelm::testing {

void SetMidiOutputs(int count) {
  if (platform::TestHost* host = platform::CurrentTestHost()) host->SetMidiOutputCount(count);
}

std::vector<MidiMessage> MidiMessages() {
  std::vector<MidiMessage> messages;
  for (const platform::MidiSent& sent : platform::MidiOutputLog())
    messages.push_back({sent.timeUs, sent.shortMessage, sent.longMessage});
  return messages;
}

void ClearMidiMessages() { platform::ClearMidiOutputLog(); }

bool SettleMidi() { return platform::WaitForMidiSequencers(5000); }

int OpenMidiStreams() { return platform::OpenMidiStreams(); }

void AdvanceClockWithMidi(std::uint64_t ms, std::uint64_t stepMs) {
  SettleMidi();
  while (ms > 0) {
    std::uint64_t step = ms < stepMs ? ms : stepMs;
    AdvanceClock(step);
    SettleMidi();
    ms -= step;
  }
}

int AttachJoystick() {
  platform::AttachedJoysticks().emplace_back();
  return static_cast<int>(platform::AttachedJoysticks().size()) - 1;
}

void SetJoystickInput(int joystick, const JoystickInput& input) {
  auto& sticks = platform::AttachedJoysticks();
  if (joystick < 0 || static_cast<std::size_t>(joystick) >= sticks.size()) return;
  platform::JoystickRaw& raw = sticks[joystick];
  std::copy(std::begin(input.axes), std::end(input.axes), raw.axes);
  std::copy(std::begin(input.sliders), std::end(input.sliders), raw.sliders);
  std::copy(std::begin(input.pov), std::end(input.pov), raw.pov);
  std::copy(std::begin(input.buttons), std::end(input.buttons), raw.buttons);
}

void DetachJoysticks() { platform::AttachedJoysticks().clear(); }

std::vector<std::int16_t> MixAudio(int frames) {
  if (!platform::DirectSoundOutputOpen() || frames <= 0) return {};
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
  platform::MixDirectSound(out.data(), static_cast<std::size_t>(frames));
  return out;
}

LiveMediaObjects LiveMedia() {
  LiveMediaObjects live;
  live.directInputs = platform::LiveDirectInputs();
  live.inputDevices = platform::LiveInputDevices();
  live.directSounds = platform::LiveDirectSounds();
  live.soundBuffers = platform::LiveSoundBuffers();
  live.midiStreams = platform::OpenMidiStreams();
  return live;
}

}  // namespace kelm::testing
