// Music, platform-independent: a music is a data source holding a Standard
// MIDI File; the music manager plays one at a time, with looping and a
// fade-out that lowers one channel's expression each frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kelmiapp.h"

namespace kelmimid {

class IMusicBuffer : public kelmiapp::IDataSource {
public:
    // The complete file; owned by whoever created the music, read at Initialize.
    std::vector<unsigned char>* data = nullptr;
    // Plays every track of a format 1 file, merged in time order, instead of
    // the first track alone; read at Initialize.
    bool mergeTracks = false;
};

class IMusicManager : public kelmiapp::IManager {
public:
    // Raises the timer resolution and opens the stream; a machine without a
    // usable MIDI output leaves the manager silent rather than failing.
    void Initialize() override;
    void Terminate() override;
    // One fade step per logical frame while a fade runs.
    void Update(kelmiapp::IDirector* director) override;

    virtual IMusicBuffer* CreateMusic() = 0;
    virtual void OpenStream() = 0;
    virtual void CloseStream() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void BeginTiming() = 0;
    virtual void EndTiming() = 0;
    virtual std::uint32_t GetTime() = 0;
    virtual int GetChannelCount() = 0;
    virtual void SetChannelVolume(int channel, int level) = 0;

    // Starts a fade-out over durationMs from now. The duration must be above
    // 0 and below 2^32 / 1000 ms, or the per-mille arithmetic would wrap.
    void BeginFade(std::uint32_t durationMs);

    // Read by the thread that refills the stream, so they are atomic.
    std::atomic<IMusicBuffer*> current{nullptr};
    std::atomic<bool> loop{false};
    bool fading = false;
    std::uint32_t fadeDuration = 0;
    std::uint32_t fadeStart = 0;
    std::uint32_t fadeStep = 0;
};

}  // namespace kelmimid
