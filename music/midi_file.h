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

// A file's events as stream events, split into buffers that each
// hold whole events. A loop mark is the index of the buffer that begins right
// after it; an index equal to buffers.size() means the mark ends the music.
struct MidiStreamData {
    std::vector<std::vector<unsigned char>> buffers;
    std::optional<std::size_t> loopStart;
    std::optional<std::size_t> loopEnd;
    std::int32_t division = 0;
};

// Which events of a format 1 file become the music.
enum class MidiTracks {
    // The first track's alone; the others are read, validated and dropped.
    First,
    // Every track's, in one sequence in time order: at equal times the
    // earlier track first; tempo changes from the first track only; each
    // track's end dropped and one end written where the last track ends;
    // loop marks from any track.
    Merged,
};

// Parses and validates every track, then converts the chosen events (a
// format 0 file has one track either way). Throws kelm_exception for a file
// it refuses; nothing is read outside [bytes, bytes + size).
MidiStreamData ReadStandardMidiFile(const unsigned char* bytes, std::size_t size,
                                    MidiTracks tracks = MidiTracks::First);

}  // namespace kelmwmid
