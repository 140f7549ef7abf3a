// Standard MIDI File reader: any input, read with the first track alone and
// with every track merged, is refused with a message or becomes buffers of
// whole stream events, each below the stream buffer limit.
#include <cstdint>
#include <cstdlib>

#include "kelm_exception.h"
#include "midi_file.h"

namespace {

void CheckRead(const std::uint8_t* bytes, std::size_t size, kelmwmid::MidiTracks tracks) {
    try {
        kelmwmid::MidiStreamData data = kelmwmid::ReadStandardMidiFile(bytes, size, tracks);
        for (const auto& buffer : data.buffers) {
            if (buffer.empty() || buffer.size() >= kelmwmid::kStreamBufferLimit) std::abort();
            std::size_t at = 0;
            while (at < buffer.size()) {
                if (buffer.size() - at < 12) std::abort();
                std::uint32_t word = buffer[at + 8] | (buffer[at + 9] << 8) | (buffer[at + 10] << 16) |
                                     (std::uint32_t{buffer[at + 11]} << 24);
                at += 12;
                if (word & kelmwmid::kEventLong) at += ((word & 0xFFFFFF) + 3) & ~3u;
            }
            if (at != buffer.size()) std::abort();
        }
        if (data.loopStart && *data.loopStart > data.buffers.size()) std::abort();
        if (data.loopEnd && *data.loopEnd > data.buffers.size()) std::abort();
    } catch (const kelm_exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    CheckRead(bytes, size, kelmwmid::MidiTracks::First);
    CheckRead(bytes, size, kelmwmid::MidiTracks::Merged);
    return 0;
}
