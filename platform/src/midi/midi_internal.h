// INTERNAL to the platform layer and its testing library: what the MIDI
// output sent, with the time it was due, and a way to wait until the
// sequencers have caught up with the virtual clock.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

namespace kelm::platform {

struct MidiSent {
  std::uint64_t timeUs = 0;  // when the message was due on the host's clock
  DWORD shortMessage = 0;    // status in the low byte; 0 for a long message
  std::vector<BYTE> longMessage;
};

// Every message sent to a MIDI output since the last clear. Any thread.
std::vector<MidiSent> MidiOutputLog();
void ClearMidiOutputLog();

// Waits (in real time, at most timeoutMs) until every open stream has sent
// what is due at the host's current time and delivered its completion
// notices, and every thread the program started through CreateThread is
// idle (so a refill worker has submitted what those notices asked for);
// returns false if one did not get there in time.
bool WaitForMidiSequencers(int timeoutMs);

// The number of MIDI streams open now.
int OpenMidiStreams();

}  // namespace kelm::platform
