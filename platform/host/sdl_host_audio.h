// INTERNAL to the SDL host: one SDL audio device that DirectSound's mixer
// and a FluidSynth synthesiser both play into. The device is open while
// either of them needs it; the mixer and the synthesiser are swapped only
// with the device locked, so the audio thread never sees one half-made.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>
#include <fluidsynth.h>

#include "host/host.h"

namespace kelm::platform {

class SdlAudio {
 public:
  SdlAudio() = default;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio();

  // DirectSound's side: 16-bit output only; false when no device opens.
  bool OpenMixer(const HostAudioFormat& format, HostAudioMixer mixer, void* user);
  void CloseMixer();

  // The MIDI side: one output when a soundfont is installed and SDL has audio.
  int MidiOutputCount();
  bool OpenMidi();
  void SendShort(DWORD message);  // on the sequencer thread
  void SendLong(const BYTE* data, std::size_t size);
  void CloseMidi();

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int length);
  void Mix(Uint8* stream, int length);
  bool AudioAvailable();
  bool OpenDevice(int rate, int channels);
  void CloseDeviceIfUnused();

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  int audioState_ = 0;  // 0 not tried, 1 SDL audio started, -1 it failed
  HostAudioMixer mixer_ = nullptr;
  void* mixerUser_ = nullptr;
  fluid_settings_t* settings_ = nullptr;
  std::atomic<fluid_synth_t*> synth_{nullptr};
  std::vector<std::int16_t> synthBuffer_;  // the audio thread's only
  bool soundfontSearched_ = false;
  std::string soundfont_;
};

}  // namespace kelm::platform
