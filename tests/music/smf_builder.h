// Small Standard MIDI Files built in tests, byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace smf {

using Bytes = std::vector<unsigned char>;

inline void PutBig(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out(tag, tag + 4);
    PutBig(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The header and one chunk per track, each track's bytes as given.
inline Bytes Smf(std::uint32_t format, std::uint32_t division, const std::vector<Bytes>& tracks) {
    Bytes header;
    PutBig(header, format, 2);
    PutBig(header, static_cast<std::uint32_t>(tracks.size()), 2);
    PutBig(header, division, 2);
    Bytes out = Chunk("MThd", header);
    for (const Bytes& track : tracks) {
        Bytes chunk = Chunk("MTrk", track);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// A one-letter text event: "S" and "E" are the loop marks.
inline Bytes Text(char letter, unsigned char delta = 0) {
    return {delta, 0xFF, 0x01, 0x01, static_cast<unsigned char>(letter)};
}

}  // namespace smf
