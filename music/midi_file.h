// Reading a Standard MIDI File into MIDI stream buffers: the byte-level half
// of WindowsMusic::Initialize, kept apart from the class so that it can be
// tested and fuzzed without a MIDI device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelmwmid {

// A stream buffer never reaches this many bytes.
inline constexpr std::size_t kStreamBufferLimit = 32768;

// Event words of the stream event format.
inline constexpr std::uint32_t kEventTempo = 0x01000000;
inline constexpr std::uint32_t kEventNop = 0x02000000;
inline constexpr std::uint32_t kEventLong = 0x80000000;

// The first track of a file as stream events, split into buffers that each
// hold whole events. A loop mark is the index of the buffer that begins right
// after it; an index equal to buffers.size() means the mark ends the music.
struct MidiStreamData {
    std::vector<std::vector<unsigned char>> buffers;
    std::optional<std::size_t> loopStart;
    std::optional<std::size_t> loopEnd;
    std::int32_t division = 0;
};

// Parses and validates every track, then converts the first one. Throws
// kelm_exception for a file it refuses; nothing is read outside
// [bytes, bytes + size).
MidiStreamData ReadStandardMidiFile(const unsigned char* bytes, std::size_t size);

}  // namespace kelmwmid
