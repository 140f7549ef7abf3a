// The SDL host's audio. Implemented features:
//  [x] one SDL audio device, opened at DirectSound's rate and channels (16-bit),
//      or at 44100 Hz stereo when MIDI opens it first; closed when unused
//  [x] DirectSound's mixer called on SDL's audio thread, filling the buffer
//  [x] MIDI through FluidSynth with a General MIDI soundfont, rendered into
//      the same buffer and added with saturation; short messages and
//      system exclusive; no soundfont or no SDL audio: no MIDI output;
//      each instrument's samples read when a program change first needs them
//  [ ] 8-bit output, resampling between two different DirectSound formats
#include "host/sdl_host_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/sdl_host.h"

namespace kelm::platform {
namespace {

constexpr int kMidiOnlyRate = 44100;
constexpr int kDeviceSamples = 1024;

}  // namespace

SdlAudio::~SdlAudio() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (fluid_synth_t* synth = synth_.exchange(nullptr)) delete_fluid_synth(synth);
  if (settings_) delete_fluid_settings(settings_);
  if (audioState_ == 1) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::AudioAvailable() {
  if (audioState_ == 0) {
    audioState_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : -1;
    if (audioState_ < 0) std::fprintf(stderr, "SDL host: no audio (%s)\n", SDL_GetError());
  }
  return audioState_ > 0;
}

bool SdlAudio::OpenDevice(int rate, int channels) {
  if (device_) return true;
  if (!AudioAvailable()) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = kDeviceSamples;
  wanted.callback = &SdlAudio::Callback;
  wanted.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware wants, and the
  // mixers below can rely on the format they asked for.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_, 0);
  if (!device_) {
    std::fprintf(stderr, "SDL host: no audio device (%s)\n", SDL_GetError());
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::CloseDeviceIfUnused() {
  if (!device_ || mixer_ || synth_.load()) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

bool SdlAudio::OpenMixer(const HostAudioFormat& format, HostAudioMixer mixer, void* user) {
  if (!mixer || format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2 ||
      format.samplesPerSecond <= 0) {
    std::fprintf(stderr, "SDL host: unsupported audio format %d Hz, %d channels, %d bits\n",
                 format.samplesPerSecond, format.channels, format.bitsPerSample);
    return false;
  }
  if (device_ && (spec_.freq != format.samplesPerSecond || spec_.channels != format.channels)) {
    std::fprintf(stderr, "SDL host: the audio device already runs at %d Hz, %d channels\n", spec_.freq,
                 spec_.channels);
    return false;
  }
  if (!OpenDevice(format.samplesPerSecond, format.channels)) return false;
  SDL_LockAudioDevice(device_);
  mixer_ = mixer;
  mixerUser_ = user;
  SDL_UnlockAudioDevice(device_);
  return true;
}

void SdlAudio::CloseMixer() {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  mixer_ = nullptr;
  mixerUser_ = nullptr;
  SDL_UnlockAudioDevice(device_);
  CloseDeviceIfUnused();
}

int SdlAudio::MidiOutputCount() {
  if (!soundfontSearched_) {
    soundfont_ = FindSoundfont();
    soundfontSearched_ = true;
  }
  return !soundfont_.empty() && AudioAvailable() ? 1 : 0;
}

bool SdlAudio::OpenMidi() {
  if (synth_.load() || MidiOutputCount() == 0) return false;
  if (!OpenDevice(kMidiOnlyRate, 2)) return false;
  if (!settings_) {
    // FluidSynth's warnings (unknown controllers, missing presets) are not the user's concern.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings_ = new_fluid_settings();
    // Samples are read when a program change first needs them, not the
    // whole soundfont at once: a full General MIDI set is 6 to 150 MB,
    // of which a tune uses a few instruments.
    if (settings_) fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  }
  fluid_synth_t* synth = nullptr;
  if (settings_ && fluid_settings_setnum(settings_, "synth.sample-rate", spec_.freq) == FLUID_OK)
    synth = new_fluid_synth(settings_);
  if (synth && fluid_synth_sfload(synth, soundfont_.c_str(), 1) == FLUID_FAILED) {
    std::fprintf(stderr, "SDL host: the soundfont %s cannot be loaded\n", soundfont_.c_str());
    delete_fluid_synth(synth);
    synth = nullptr;
  }
  if (!synth) {
    CloseDeviceIfUnused();
    return false;
  }
  SDL_LockAudioDevice(device_);
  synth_.store(synth);
  SDL_UnlockAudioDevice(device_);
  return true;
}

void SdlAudio::CloseMidi() {
  if (!device_ || !synth_.load()) return;
  SDL_LockAudioDevice(device_);
  fluid_synth_t* synth = synth_.exchange(nullptr);
  SDL_UnlockAudioDevice(device_);
  delete_fluid_synth(synth);
  CloseDeviceIfUnused();
}

void SdlAudio::SendShort(DWORD message) {
  fluid_synth_t* synth = synth_.load();
  if (!synth) return;
  const int status = message & 0xFF, data1 = (message >> 8) & 0x7F, data2 = (message >> 16) & 0x7F;
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90: fluid_synth_noteon(synth, channel, data1, data2); break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    default:
      if (status == 0xFF) fluid_synth_system_reset(synth);
  }
}

void SdlAudio::SendLong(const BYTE* data, std::size_t size) {
  fluid_synth_t* synth = synth_.load();
  // FluidSynth wants the message without its F0 and F7 framing.
  if (!synth || !data || size < 2 || data[0] != 0xF0) return;
  std::size_t body = size - 1;
  if (data[size - 1] == 0xF7) --body;
  fluid_synth_sysex(synth, reinterpret_cast<const char*>(data + 1), static_cast<int>(body), nullptr, nullptr,
                    nullptr, 0);
}

void SDLCALL SdlAudio::Callback(void* self, Uint8* stream, int length) {
  static_cast<SdlAudio*>(self)->Mix(stream, length);
}

void SdlAudio::Mix(Uint8* stream, int length) {
  std::memset(stream, 0, static_cast<std::size_t>(length));
  if (mixer_) mixer_(mixerUser_, stream, static_cast<std::size_t>(length));
  fluid_synth_t* synth = synth_.load();
  if (!synth) return;
  const int channels = spec_.channels;
  const int frames = length / (2 * channels);
  synthBuffer_.resize(static_cast<std::size_t>(frames) * 2);
  fluid_synth_write_s16(synth, frames, synthBuffer_.data(), 0, 2, synthBuffer_.data(), 1, 2);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  for (int i = 0; i < frames; ++i) {
    const int left = synthBuffer_[2 * i], right = synthBuffer_[2 * i + 1];
    if (channels == 1) {
      out[i] = static_cast<std::int16_t>(std::clamp(out[i] + (left + right) / 2, -32768, 32767));
    } else {
      out[2 * i] = static_cast<std::int16_t>(std::clamp(out[2 * i] + left, -32768, 32767));
      out[2 * i + 1] = static_cast<std::int16_t>(std::clamp(out[2 * i + 1] + right, -32768, 32767));
    }
  }
}

}  // namespace kelm::platform
