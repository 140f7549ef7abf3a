// Reading and converting a large generated Standard MIDI File, beside libsmf
// loading the same bytes (a parser a user would otherwise pick) and a plain
// copy of them (the ceiling).
#include <benchmark/benchmark.h>
#include <smf.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "midi_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

void PutBig(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutQuantity(Bytes& out, std::uint32_t value) {
    unsigned char groups[4];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value && n < 4);
    while (n-- > 0) out.push_back(static_cast<unsigned char>(groups[n] | (n ? 0x80 : 0)));
}

// A song-like track: notes under running status, controllers, program
// changes, a tempo change and a system exclusive now and then, text events.
Bytes Track(int events, int channel) {
    Bytes t;
    for (int i = 0; i < events; ++i) {
        PutQuantity(t, static_cast<std::uint32_t>(i % 7 == 0 ? 240 : i % 3));
        switch (i % 64) {
        case 0:
            t.insert(t.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, static_cast<unsigned char>(i & 0x7F)});
            break;
        case 1:
            t.insert(t.end(), {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
            break;
        case 2:
            t.insert(t.end(), {0xFF, 0x01, 0x04, 'b', 'e', 'a', 't'});
            break;
        case 3:
            t.insert(t.end(), {static_cast<unsigned char>(0xC0 | channel), static_cast<unsigned char>(i & 0x7F)});
            break;
        case 4:
            t.insert(t.end(), {static_cast<unsigned char>(0xB0 | channel), 0x07, 0x64});
            break;
        case 5:
            t.insert(t.end(), {static_cast<unsigned char>(0x90 | channel), 0x3C, 0x40});
            break;
        default:
            t.insert(t.end(), {static_cast<unsigned char>(0x30 + i % 40), static_cast<unsigned char>(i % 2 ? 0 : 0x50)});
            break;
        }
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

Bytes Song() {
    Bytes file = {'M', 'T', 'h', 'd'};
    PutBig(file, 6, 4);
    PutBig(file, 1, 2);
    PutBig(file, 2, 2);
    PutBig(file, 480, 2);
    for (int channel = 0; channel < 2; ++channel) {
        Bytes track = Track(channel == 0 ? 150000 : 30000, channel);
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        PutBig(file, static_cast<std::uint32_t>(track.size()), 4);
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

const Bytes& TheSong() {
    static const Bytes song = Song();
    return song;
}

void BM_ReadStandardMidiFile(benchmark::State& state) {
    const Bytes& song = TheSong();
    for (auto _ : state) {
        kelmwmid::MidiStreamData data = kelmwmid::ReadStandardMidiFile(song.data(), song.size());
        benchmark::DoNotOptimize(data.buffers.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
}
BENCHMARK(BM_ReadStandardMidiFile)->Unit(benchmark::kMillisecond);

// Both tracks merged in time order: every event converted, as libsmf keeps every one.
void BM_ReadStandardMidiFileMerged(benchmark::State& state) {
    const Bytes& song = TheSong();
    for (auto _ : state) {
        kelmwmid::MidiStreamData data =
            kelmwmid::ReadStandardMidiFile(song.data(), song.size(), kelmwmid::MidiTracks::Merged);
        benchmark::DoNotOptimize(data.buffers.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
}
BENCHMARK(BM_ReadStandardMidiFileMerged)->Unit(benchmark::kMillisecond);

void BM_LibsmfLoadFromMemory(benchmark::State& state) {
    const Bytes& song = TheSong();
    for (auto _ : state) {
        smf_t* smf = smf_load_from_memory(song.data(), static_cast<int>(song.size()));
        if (!smf) {
            state.SkipWithError("libsmf refused the generated file");
            break;
        }
        smf_delete(smf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
}
BENCHMARK(BM_LibsmfLoadFromMemory)->Unit(benchmark::kMillisecond);

void BM_CopyBytes(benchmark::State& state) {
    const Bytes& song = TheSong();
    Bytes copy(song.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), song.data(), song.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
}
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
