// The chunk walk of a WAVE file in memory: the byte-level half of
// WindowsSound::Initialize, kept apart so that it is tested and fuzzed
// without DirectSound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmwsnd {

// Where the format description and the samples lie inside the file.
struct WaveContents {
    const unsigned char* format = nullptr;
    std::uint32_t formatSize = 0;
    const unsigned char* samples = nullptr;
    std::uint32_t sampleSize = 0;
};

// Throws kelm_exception for a file it refuses; nothing is read outside
// [bytes, bytes + size), and the pointers it returns stay inside it.
WaveContents ReadWaveFile(const unsigned char* bytes, std::size_t size);

}  // namespace kelmwsnd
