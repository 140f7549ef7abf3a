// WAVE chunk walk: any input is refused with a message or gives a format and
// samples that lie inside the input.
#include <cstdint>
#include <cstdlib>

#include "kelm_exception.h"
#include "wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    try {
        kelmwsnd::WaveContents wave = kelmwsnd::ReadWaveFile(bytes, size);
        const std::uint8_t* end = bytes + size;
        if (!wave.format || wave.formatSize < 14) std::abort();
        if (wave.format < bytes || wave.formatSize > static_cast<std::size_t>(end - wave.format)) std::abort();
        if (!wave.samples || wave.sampleSize > static_cast<std::size_t>(end - wave.samples)) std::abort();
    } catch (const kelm_exception&) {
    }
    return 0;
}
