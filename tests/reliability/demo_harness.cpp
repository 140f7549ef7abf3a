#include "demo_harness.h"

#include "kelmimid.h"
#include "kelmisnd.h"

namespace reliability {

Scenario& CurrentScenario() {
    static Scenario scenario;
    return scenario;
}

Stopped& ExerciserStopped() {
    static Stopped stopped = Stopped::Never;
    return stopped;
}

namespace {

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void PutText(std::vector<unsigned char>& out, const char* text) { out.insert(out.end(), text, text + 4); }

// A short mono 8-bit WAVE file: "fmt " then "data".
std::vector<unsigned char> SmallWave() {
    std::vector<unsigned char> wave;
    PutText(wave, "RIFF");
    Put32(wave, 4 + 8 + 16 + 8 + 64);
    PutText(wave, "WAVE");
    PutText(wave, "fmt ");
    Put32(wave, 16);
    Put16(wave, 1);      // PCM
    Put16(wave, 1);      // mono
    Put32(wave, 11025);  // samples per second
    Put32(wave, 11025);  // bytes per second
    Put16(wave, 1);      // block
    Put16(wave, 8);      // bits
    PutText(wave, "data");
    Put32(wave, 64);
    wave.insert(wave.end(), 64, 0x80);
    return wave;
}

// A format 0 Standard MIDI File: two notes, one second at the start tempo.
std::vector<unsigned char> SmallMidi() {
    const std::vector<unsigned char> events = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00,
                                               0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x00,
                                               0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(events.size());
    for (int shift = 24; shift >= 0; shift -= 8) midi.push_back(static_cast<unsigned char>(size >> shift));
    midi.insert(midi.end(), events.begin(), events.end());
    return midi;
}

}  // namespace

void PlaySound(Ambleton& game) {
    // The bytes outlive every game.
    static std::vector<unsigned char> wave = SmallWave();
    kelmisnd::ISoundManager* sound = game.GetSoundManager();
    kelmisnd::ISoundBuffer* buffer = sound->CreateSound();
    buffer->data = &wave;
    sound->Play(buffer);
}

void PlayMusic(Ambleton& game) {
    static std::vector<unsigned char> midi = SmallMidi();
    kelmimid::IMusicManager* music = game.GetMusicManager();
    kelmimid::IMusicBuffer* song = music->CreateMusic();
    song->data = &midi;
    music->Add(song);
    music->current = song;
    music->loop = true;
    music->Play();
}

}  // namespace reliability
