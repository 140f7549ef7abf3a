#include "media_testing.h"

#include <chrono>

#include "kelm_testing.h"
#include "host/test_host.h"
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

}  // namespace kelm::testing
