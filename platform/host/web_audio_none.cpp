// The web host without sound or music: no audio output and no MIDI device,
// which the program meets as it meets a machine without either.
#include <cstdio>

#include "host/web_audio.h"

namespace kelm::platform::web {

bool OpenAudio(const HostAudioFormat&, HostAudioMixer, void*) {
  std::fprintf(stderr, "web host: this build has no sound output\n");
  return false;
}
void CloseAudio() {}
int MidiOutputCount() { return 0; }
bool OpenMidiOutput(int) { return false; }
void SendMidiShort(DWORD) {}
void SendMidiLong(const BYTE*, std::size_t) {}
void CloseMidiOutput() {}

}  // namespace kelm::platform::web
