// Music on Windows: Standard MIDI Files converted into MIDI stream buffers at
// Initialize, and the manager that plays them through a MIDI output stream,
// refilling its two playback buffers as the stream finishes them. The
// stream's callback may make only a few calls (midiStreamOut is not one of
// them), so it only counts the finished buffer and wakes a refill worker, a
// thread the manager starts with its stream and stops when it closes it.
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
    // and queues it. Called by Play and by the refill worker.
    void SubmitNext();

    // Shared with the stream's callback and the refill worker.
    std::atomic<int> state{Closed};
    // The result of a refill that the worker could not send (nobody can
    // catch it there); the music stopped there. 0 when none has failed.
    std::atomic<unsigned> refillFailure{0};

    MIDIHDR headers[2] = {};
    unsigned char streamBuffers[2][kBufferSize] = {};
    int nextBuffer = 0;
    HMIDISTRM stream = nullptr;

private:
    static void CALLBACK StreamCallback(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2);
    static DWORD WINAPI RefillWorker(LPVOID manager);
    HMIDIOUT Out() const { return reinterpret_cast<HMIDIOUT>(stream); }

    void StartRefills();
    void StopRefills();
    void RunRefills();
    void SubmitLocked();

    // Play, the worker and the state changes that must not cross a refill
    // (Stop, Pause, Resume) take it; the callback never does.
    std::mutex submitLock_;
    // Buffers the stream has finished that are not refilled yet; a pause
    // holds them until Resume, Stop and Play drop them.
    std::atomic<int> refillsDue_{0};
    std::atomic<bool> refillsEnd_{false};
    HANDLE refillEvent_ = nullptr;
    HANDLE refillThread_ = nullptr;
};

}  // namespace kelmwmid
