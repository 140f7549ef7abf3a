#include "wave_file.h"

#include <cstring>

#include "kelm_exception.h"

namespace kelmwsnd {
namespace {

[[noreturn]] void Malformed() { throw kelm_exception("WAVEフォーマットが不正です"); }

std::uint32_t Little32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// Compares the bytes the file has of a tag at `at`, however few.
bool Matches(const unsigned char* bytes, std::size_t size, std::size_t at, const char* tag) {
    if (size <= at) return true;
    std::size_t have = size - at < 4 ? size - at : 4;
    return std::memcmp(bytes + at, tag, have) == 0;
}

}  // namespace

WaveContents ReadWaveFile(const unsigned char* bytes, std::size_t size) {
    // A file too short for its header is not a WAVE file unless what it has
    // of the header is right; then it is a cut-off one.
    if (size == 0 || !Matches(bytes, size, 0, "RIFF") || !Matches(bytes, size, 8, "WAVE")) {
        throw kelm_exception("WAVEフォーマットではありません");
    }
    if (size < 12) Malformed();
    std::uint64_t end = 8 + std::uint64_t{Little32(bytes + 4)};
    if (end > size) Malformed();

    WaveContents wave;
    bool haveFormat = false;
    bool haveSamples = false;
    std::uint64_t pos = 12;
    for (;;) {
        if (pos >= end) Malformed();
        if (end - pos < 8) Malformed();
        const unsigned char* header = bytes + pos;
        std::uint32_t bodySize = Little32(header + 4);
        std::uint64_t body = pos + 8;
        bool inside = bodySize <= end - body;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            if (bodySize < 14 || !inside) Malformed();
            wave.format = bytes + body;
            wave.formatSize = bodySize;
            haveFormat = true;
            if (haveSamples && wave.sampleSize != 0) break;
        } else if (std::memcmp(header, "data", 4) == 0 && (!haveSamples || wave.sampleSize == 0)) {
            if (!inside) Malformed();
            wave.samples = bytes + body;
            wave.sampleSize = bodySize;
            haveSamples = true;
            if (haveFormat) break;
        }
        pos = body + bodySize + (bodySize & 1);
    }
    return wave;
}

}  // namespace kelmwsnd
