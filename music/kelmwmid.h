// Music on Windows: Standard MIDI Files converted into MIDI stream buffers at
// Initialize, and the manager that plays them through a MIDI output stream,
// refilling its two playback buffers from the stream's completion notices.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "kelmimid.h"

namespace kelmwmid {

class WindowsMusic : public kelmimid::IMusicBuffer {
public:
    using BufferList = std::list<std::vector<unsigned char>>;

    // Reads data into buffers, replacing what an earlier Initialize made;
    // a refused file leaves buffers as they were.
    void Initialize() override;

    BufferList buffers;
    BufferList::iterator cursor = buffers.end();
    // The buffer after each loop mark; end() when there is no mark (or it
    // ends the music).
    BufferList::iterator loopStart = buffers.end();
    BufferList::iterator loopEnd = buffers.end();
    std::int32_t division = 0;
};

class WindowsMusicManager : public kelmimid::IMusicManager {
public:
    enum State { Closed = 0, Open = 1, Playing = 2, Stopped = 3, Paused = 4 };
    static constexpr std::size_t kBufferSize = 32768;

    // The manager owns the musics attached to it: it shuts down and deletes
    // those still attached. The stream is closed by Terminate, not here.
    ~WindowsMusicManager() override;

    kelmimid::IMusicBuffer* CreateMusic() override;
    void OpenStream() override;
    void CloseStream() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void BeginTiming() override;
    void EndTiming() override;
    std::uint32_t GetTime() override;
    int GetChannelCount() override { return 16; }
    void SetChannelVolume(int channel, int level) override;

    // Copies the buffer at the music's cursor into the next playback buffer
    // and queues it. Called by Play and from the completion notice.
    void SubmitNext();

    // Shared with the thread that delivers completion notices.
    std::atomic<int> state{Closed};
    // The result of a refill that failed inside a completion notice (where
    // nobody can catch it); the music stopped there. 0 when none has.
    std::atomic<unsigned> refillFailure{0};

    MIDIHDR headers[2] = {};
    unsigned char streamBuffers[2][kBufferSize] = {};
    int nextBuffer = 0;
    HMIDISTRM stream = nullptr;

private:
    static void CALLBACK StreamCallback(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2);
    HMIDIOUT Out() const { return reinterpret_cast<HMIDIOUT>(stream); }

    // Play and the notices both refill; one at a time.
    std::mutex submitLock_;
};

}  // namespace kelmwmid
