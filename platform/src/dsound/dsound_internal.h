// INTERNAL to the platform layer and its testing library: the DirectSound
// mixer, which the host's audio thread runs and tests run by hand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelm::platform {

// Mixes the playing buffers into `frames` frames of 44100 Hz 16-bit stereo
// (left, right) and advances them. Any thread.
void MixDirectSound(std::int16_t* out, std::size_t frames);

// True while a DirectSound object holds the host's audio output open.
bool DirectSoundOutputOpen();

// DirectSound objects and secondary buffers alive.
int LiveDirectSounds();
int LiveSoundBuffers();

}  // namespace kelm::platform
