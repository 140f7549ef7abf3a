// INTERNAL to the platform layer. The web host's sound and music: what the
// Host methods of the same names do in a page (host/host.h has the contract).
#pragma once

#include <cstddef>

#include <windows.h>

#include "host/host.h"

namespace kelm::platform::web {

bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user);
void CloseAudio();
int MidiOutputCount();
bool OpenMidiOutput(int device);
void SendMidiShort(DWORD message);
void SendMidiLong(const BYTE* data, std::size_t size);
void CloseMidiOutput();

}  // namespace kelm::platform::web
