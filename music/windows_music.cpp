#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "kelm_exception.h"
#include "kelmwmid.h"
#include "midi_file.h"

namespace kelmwmid {
namespace {

[[noreturn]] void Fail(const char* what, unsigned code) {
    char message[128];
    std::snprintf(message, sizeof message, "%s %d", what, static_cast<int>(code));
    throw kelm_exception(message);
}

void Check(MMRESULT result, const char* what) {
    if (result != MMSYSERR_NOERROR) Fail(what, result);
}

const char kOpenFailure[] = "MIDIストリームをオープンできません";

}  // namespace

void WindowsMusic::Initialize() {
    if (!data) throw kelm_exception("MIDIデータが設定されていません");
    MidiStreamData read = ReadStandardMidiFile(data->data(), data->size(),
                                               mergeTracks ? MidiTracks::Merged : MidiTracks::First);
    BufferList converted;
    for (std::vector<unsigned char>& buffer : read.buffers) converted.push_back(std::move(buffer));
    auto at = [&](const std::optional<std::size_t>& mark) {
        return mark && *mark < converted.size() ? std::next(converted.begin(), static_cast<long>(*mark))
                                                : converted.end();
    };
    BufferList::iterator start = at(read.loopStart);
    BufferList::iterator end = at(read.loopEnd);
    // Splicing keeps the iterators valid; the list's own end() stands for
    // "no mark" and "past the last buffer" alike.
    bool startAtEnd = start == converted.end();
    bool endAtEnd = end == converted.end();
    buffers.clear();
    buffers.splice(buffers.end(), converted);
    // Only the loop-end mark sends the cursor back to loopStart. Without one the
    // cursor runs past the last buffer, where end() would match loopEnd and
    // skip the part before a loop-start mark; with loopStart at end() too, it
    // goes on to the first buffer and the whole music repeats.
    loopStart = startAtEnd || !read.loopEnd ? buffers.end() : start;
    loopEnd = endAtEnd ? buffers.end() : end;
    cursor = buffers.begin();
    division = read.division;
}

WindowsMusicManager::~WindowsMusicManager() {
    // A close that failed left the worker running.
    StopRefills();
    std::vector<kelmiapp::IDataSource*> musics;
    children.ForEach([&](kelmiapp::IDataSource* music) {
        if (std::find(musics.begin(), musics.end(), music) == musics.end()) musics.push_back(music);
    });
    for (kelmiapp::IDataSource* music : musics) {
        Remove(music);
        delete music;
    }
}

kelmimid::IMusicBuffer* WindowsMusicManager::CreateMusic() { return new WindowsMusic; }

void WindowsMusicManager::BeginTiming() { timeBeginPeriod(1); }

void WindowsMusicManager::EndTiming() { timeEndPeriod(1); }

std::uint32_t WindowsMusicManager::GetTime() { return timeGetTime(); }

void WindowsMusicManager::StartRefills() {
    refillsDue_ = 0;
    refillsEnd_ = false;
    refillEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!refillEvent_) Fail(kOpenFailure, GetLastError());
    refillThread_ = CreateThread(nullptr, 0, &RefillWorker, this, 0, nullptr);
    if (!refillThread_) {
        const DWORD error = GetLastError();
        CloseHandle(refillEvent_);
        refillEvent_ = nullptr;
        Fail(kOpenFailure, error);
    }
}

void WindowsMusicManager::StopRefills() {
    if (refillThread_) {
        refillsEnd_ = true;
        SetEvent(refillEvent_);
        WaitForSingleObject(refillThread_, INFINITE);
        CloseHandle(refillThread_);
        refillThread_ = nullptr;
    }
    if (refillEvent_) CloseHandle(refillEvent_);
    refillEvent_ = nullptr;
}

DWORD WINAPI WindowsMusicManager::RefillWorker(LPVOID instance) {
    auto* manager = static_cast<WindowsMusicManager*>(instance);
    while (WaitForSingleObject(manager->refillEvent_, INFINITE) == WAIT_OBJECT_0 && !manager->refillsEnd_) {
        manager->RunRefills();
    }
    return 0;
}

void WindowsMusicManager::RunRefills() {
    std::lock_guard<std::mutex> guard(submitLock_);
    while (refillsDue_ > 0) {
        const int now = state;
        if (now == Paused) return;  // Resume wakes the worker again
        if (now != Playing) {
            refillsDue_ = 0;
            return;
        }
        --refillsDue_;
        try {
            SubmitLocked();
        } catch (const kelm_exception&) {
            // Nobody can catch it on this thread: end the music here, and
            // leave the reason where the program can look.
            state = Stopped;
            refillsDue_ = 0;
            return;
        }
    }
}

void WindowsMusicManager::OpenStream() {
    if (state != Closed) return;
    // The worker is there before the stream can finish a buffer.
    StartRefills();
    UINT device = MIDI_MAPPER;
    MMRESULT opened = midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&StreamCallback),
                                     reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        StopRefills();
        Fail(kOpenFailure, opened);
    }
    for (int i = 0; i < 2; ++i) {
        MIDIHDR& header = headers[i];
        std::memset(&header, 0, sizeof header);
        header.lpData = reinterpret_cast<LPSTR>(streamBuffers[i]);
        header.dwBufferLength = kBufferSize;
        MMRESULT result = midiOutPrepareHeader(Out(), &header, sizeof header);
        if (result != MMSYSERR_NOERROR) {
            // The manager stays Closed, so nothing else would ever close
            // this stream: give it back before reporting.
            for (int j = 0; j < i; ++j) midiOutUnprepareHeader(Out(), &headers[j], sizeof headers[j]);
            midiStreamClose(stream);
            stream = nullptr;
            StopRefills();
            Check(result, "MIDIヘッダをprepareできません");
        }
    }
    state = Open;
}

void WindowsMusicManager::CloseStream() {
    if (state == Closed) return;
    // A music that ended by itself may still have buffers queued; stopping
    // returns them, so they can be unprepared.
    if (state == Playing || state == Paused || state == Stopped) Stop();
    for (MIDIHDR& header : headers) {
        Check(midiOutUnprepareHeader(Out(), &header, sizeof header), "MIDIヘッダをunprepareできません");
    }
    Check(midiStreamClose(stream), "MIDIストリームをクローズできません");
    // No notice comes after the close: the worker can go.
    StopRefills();
    state = Closed;
}

void WindowsMusicManager::Play() {
    auto* music = dynamic_cast<WindowsMusic*>(current.load());
    // Only a converted music of this manager: another manager's may be
    // converted again under it, and a music with no buffers has nothing to play.
    if (!music || music->owner != this || music->buffers.empty()) return;
    int now = state;
    if (now != Open && now != Stopped) return;
    // Buffers of the previous run may still be queued: take them back before
    // they are overwritten.
    if (now == Stopped) Check(midiStreamStop(stream), "MIDIストリームを停止できません");

    MIDIPROPTIMEDIV division = {sizeof division, static_cast<DWORD>(music->division)};
    Check(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&division), MIDIPROP_SET | MIDIPROP_TIMEDIV),
          "MIDIストリームのDivisionを設定できません");
    MIDIPROPTEMPO tempo = {sizeof tempo, 500000};
    Check(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tempo), MIDIPROP_SET | MIDIPROP_TEMPO),
          "MIDIストリームのTempoを設定できません");
    Check(midiStreamRestart(stream), "MIDIストリームをリスタートできません");
    {
        // Playing is published only with the cursor set and the previous
        // run's refills dropped: a refill that sees it starts from the first buffer.
        std::lock_guard<std::mutex> guard(submitLock_);
        music->cursor = music->buffers.begin();
        nextBuffer = 0;
        refillsDue_ = 0;
        state = Playing;
    }
    SubmitNext();
    SubmitNext();
}

void WindowsMusicManager::SubmitNext() {
    std::lock_guard<std::mutex> guard(submitLock_);
    SubmitLocked();
}

void WindowsMusicManager::SubmitLocked() {
    auto* music = dynamic_cast<WindowsMusic*>(current.load());
    if (!music || state != Playing || music->cursor == music->buffers.end()) return;

    const std::vector<unsigned char>& buffer = *music->cursor;
    MIDIHDR& header = headers[nextBuffer];
    std::memcpy(streamBuffers[nextBuffer], buffer.data(), buffer.size());
    header.dwBytesRecorded = static_cast<DWORD>(buffer.size());
    MMRESULT result = midiStreamOut(stream, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) refillFailure = result;
    Check(result, "演奏を継続できません");

    ++music->cursor;
    if (loop) {
        if (music->cursor == music->loopEnd) music->cursor = music->loopStart;
        if (music->cursor == music->buffers.end()) music->cursor = music->buffers.begin();
    } else if (music->cursor == music->buffers.end()) {
        state = Stopped;
    }
    nextBuffer = 1 - nextBuffer;
}

void CALLBACK WindowsMusicManager::StreamCallback(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR,
                                                  DWORD_PTR) {
    if (message != MOM_DONE) return;
    auto* manager = reinterpret_cast<WindowsMusicManager*>(instance);
    // A buffer that finishes as a pause begins is refilled on Resume; the
    // notices of a stop (state is Stopped by then) ask for nothing.
    const int now = manager->state;
    if (now != Playing && now != Paused) return;
    ++manager->refillsDue_;
    SetEvent(manager->refillEvent_);
}

void WindowsMusicManager::Stop() {
    int now = state;
    if (now != Playing && now != Paused && now != Stopped) return;
    {
        // Stopped first, and not in the middle of a refill: the notices that
        // the stop raises, and the worker, submit nothing after this.
        std::lock_guard<std::mutex> guard(submitLock_);
        state = Stopped;
    }
    Check(midiStreamStop(stream), "MIDIストリームを停止できません");
    Check(midiStreamPause(stream), "MIDIをポーズできません");
}

void WindowsMusicManager::Pause() {
    // Not in the middle of a refill, which may end the music.
    std::lock_guard<std::mutex> guard(submitLock_);
    if (state != Playing) return;
    Check(midiStreamPause(stream), "MIDIをポーズできません");
    state = Paused;
}

void WindowsMusicManager::Resume() {
    {
        std::lock_guard<std::mutex> guard(submitLock_);
        if (state != Paused) return;
        // Playing before the restart, so a buffer that finishes at once is refilled.
        state = Playing;
        MMRESULT result = midiStreamRestart(stream);
        if (result != MMSYSERR_NOERROR) state = Paused;
        Check(result, "MIDIをレジュームできません");
    }
    // Refills that a pause held.
    if (refillsDue_ > 0) SetEvent(refillEvent_);
}

void WindowsMusicManager::SetChannelVolume(int channel, int level) {
    if (state != Playing) return;
    DWORD message = static_cast<DWORD>(0xB0 + channel) | (0x0B << 8) | (static_cast<DWORD>(level) << 16);
    Check(midiOutShortMsg(Out(), message), "ボリュームを変更できません");
}

}  // namespace kelmwmid
