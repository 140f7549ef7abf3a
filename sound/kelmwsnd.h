// Sound on Windows: each sound a DirectSound secondary buffer filled from its
// WAVE file; the manager is silent when DirectSound cannot be opened.
#pragma once

#define DIRECTSOUND_VERSION 0x0500
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "kelmisnd.h"

namespace kelmwsnd {

class WindowsSound : public kelmisnd::ISoundBuffer {
public:
    // Reads data into the buffer, creating the buffer on first use.
    void Initialize() override;
    // Gives the buffer back, so a restarted manager gives the sound a buffer
    // of its new DirectSound object.
    void Terminate() override;

    IDirectSoundBuffer* buffer = nullptr;
};

class WindowsSoundManager : public kelmisnd::ISoundManager {
public:
    // The manager owns the sounds attached to it: it shuts down and deletes
    // those still attached.
    ~WindowsSoundManager() override;

    void Initialize() override;
    void Terminate() override;

    kelmisnd::ISoundBuffer* CreateSound() override;
    int Play(kelmisnd::ISoundBuffer* sound) override;
    void Stop() override;

    IDirectSound* directSound = nullptr;
    kelmisnd::ISoundBuffer* lastPlayed = nullptr;
};

}  // namespace kelmwsnd
