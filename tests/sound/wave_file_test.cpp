// The WAVE chunk walk, from small files built here.
#include "wave_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelm_exception.h"

using kelmwsnd::ReadWaveFile;
using kelmwsnd::WaveContents;
using Bytes = std::vector<unsigned char>;

namespace {

void PutLittle(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out(tag, tag + 4);
    PutLittle(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}

Bytes Riff(std::initializer_list<Bytes> chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLittle(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// 8-bit mono PCM at 11025 Hz: the 16-byte form of the format chunk.
const Bytes kFormat = {0x01, 0x00, 0x01, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00};
const Bytes kSamples = {0x80, 0x90, 0xA0, 0x70, 0x60};

Bytes Resized(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

Bytes WithByte(Bytes b, std::size_t at, unsigned char value) {
    b[at] = value;
    return b;
}

struct AcceptCase {
    const char* name;
    Bytes file;
    Bytes format;
    Bytes samples;
};

class WaveAccepted : public testing::TestWithParam<AcceptCase> {};

TEST_P(WaveAccepted, FindsFormatAndSamples) {
    const AcceptCase& c = GetParam();
    WaveContents wave = ReadWaveFile(c.file.data(), c.file.size());
    ASSERT_NE(wave.format, nullptr);
    EXPECT_EQ(Bytes(wave.format, wave.format + wave.formatSize), c.format);
    EXPECT_EQ(Bytes(wave.samples, wave.samples + wave.sampleSize), c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveAccepted,
    testing::Values(
        AcceptCase{"FormatThenData", Riff({Chunk("fmt ", kFormat), Chunk("data", kSamples)}), kFormat, kSamples},
        AcceptCase{"DataBeforeFormat", Riff({Chunk("data", kSamples), Chunk("fmt ", kFormat), Chunk("data", {1})}),
                   kFormat, kSamples},
        AcceptCase{"OddChunkPadSkipped",
                   Riff({Chunk("fmt ", kFormat), Chunk("LIST", {1, 2, 3}), Chunk("data", kSamples)}), kFormat,
                   kSamples},
        AcceptCase{"SecondFormatSkipped",
                   Riff({Chunk("fmt ", kFormat), Chunk("fact", {0, 0, 0, 0}), Chunk("fmt ", Bytes(20, 7)),
                         Chunk("data", kSamples)}),
                   kFormat, kSamples},
        AcceptCase{"EmptyDataAfterFormatEndsTheWalk",
                   Riff({Chunk("fmt ", kFormat), Chunk("data", {}), Chunk("data", kSamples)}), kFormat, {}},
        AcceptCase{"EmptyDataBeforeFormatIsReplaced",
                   Riff({Chunk("data", {}), Chunk("fmt ", kFormat), Chunk("data", kSamples)}), kFormat, kSamples},
        AcceptCase{"FourteenByteFormat", Riff({Chunk("fmt ", Bytes(kFormat.begin(), kFormat.begin() + 14)),
                                               Chunk("data", kSamples)}),
                   Bytes(kFormat.begin(), kFormat.begin() + 14), kSamples},
        AcceptCase{"BytesAfterTheRiffEndIgnored",
                   [] {
                       Bytes file = Riff({Chunk("fmt ", kFormat), Chunk("data", kSamples)});
                       file.insert(file.end(), {'j', 'u', 'n', 'k'});
                       return file;
                   }(),
                   kFormat, kSamples},
        // The last chunk's pad byte may be missing: the walk ends before it.
        AcceptCase{"OddDataWithoutPadAtTheEnd",
                   [] {
                       Bytes file = Riff({Chunk("fmt ", kFormat), Chunk("data", kSamples)});
                       file.pop_back();
                       file[4] -= 1;
                       return file;
                   }(),
                   kFormat, kSamples}),
    [](const testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

struct RefuseCase {
    const char* name;
    Bytes file;
    const char* message;
};

class WaveRefused : public testing::TestWithParam<RefuseCase> {};

TEST_P(WaveRefused, ThrowsItsMessage) {
    const RefuseCase& c = GetParam();
    try {
        ReadWaveFile(c.file.data(), c.file.size());
        FAIL() << "expected the file to be refused with \"" << c.message << "\"";
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

const char* const kNotWave = "WAVEフォーマットではありません";
const char* const kMalformed = "WAVEフォーマットが不正です";
const Bytes kGood = Riff({Chunk("fmt ", kFormat), Chunk("data", kSamples)});

INSTANTIATE_TEST_SUITE_P(
    Files, WaveRefused,
    testing::Values(RefuseCase{"NotRiff", WithByte(kGood, 0, 'X'), kNotWave},
                    RefuseCase{"NotWave", WithByte(kGood, 11, 'X'), kNotWave},
                    RefuseCase{"Empty", {}, kNotWave},
                    RefuseCase{"ShortFormat", Riff({Chunk("fmt ", Bytes(12, 1)), Chunk("data", kSamples)}), kMalformed},
                    RefuseCase{"NoData", Riff({Chunk("fmt ", kFormat), Chunk("LIST", {1, 2})}), kMalformed},
                    RefuseCase{"NoFormat", Riff({Chunk("data", kSamples)}), kMalformed},
                    RefuseCase{"NoChunks", Riff({}), kMalformed},
                    RefuseCase{"HeaderCut", Resized(kGood, 10), kMalformed},
                    RefuseCase{"ShorterThanRiffSize", Resized(kGood, kGood.size() - 1), kMalformed},
                    RefuseCase{"DataLongerThanRiff", WithByte(kGood, 40, 0x40), kMalformed},
                    RefuseCase{"FormatLongerThanRiff", WithByte(kGood, 16, 0xF0), kMalformed},
                    RefuseCase{"ChunkHeaderCut",
                               [] {
                                   Bytes file = Riff({Chunk("fmt ", kFormat), {'d', 'a', 't', 'a', 5}});
                                   return file;
                               }(),
                               kMalformed},
                    RefuseCase{"HugeSkippedChunk",
                               Riff({Chunk("fmt ", kFormat), {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF}}),
                               kMalformed}),
    [](const testing::TestParamInfo<RefuseCase>& info) { return std::string(info.param.name); });

}  // namespace
