// INTERNAL to the web host: DirectSound's output and the MIDI output in a
// browser page. The program runs on a worker; the sound goes through a ring
// of samples in the shared memory, filled here by an audio thread that calls
// the mixer and read on the page's audio rendering thread by the page's
// AudioWorklet (web/audio/). MIDI messages go to the page, where a SoundFont
// synthesiser plays them. Each function keeps the contract of the Host
// method of the same name (host.h).
#pragma once

#include <cstddef>

#include "host/host.h"

namespace kelm::platform::web {

// From then on an audio thread calls `mixer`, whether or not the page plays
// yet (before its first click the samples go nowhere, at the pace they would
// be played); false for a format other than 16-bit mono or stereo.
bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user);

// Once it returns the mixer is not called again.
void CloseAudio();

// 1 when the page has a synthesiser and a soundfont, else 0 (the page says
// which once, on its console). Waits for the page to know.
int MidiOutputCount();

bool OpenMidiOutput(int device);

// On the sequencer thread; the message reaches the page's synthesiser a few
// milliseconds later, in the order sent.
void SendMidiShort(DWORD message);
void SendMidiLong(const BYTE* data, std::size_t size);

// Every message sent before it has reached the page when it returns; the
// synthesiser's notes are cut.
void CloseMidiOutput();

}  // namespace kelm::platform::web
