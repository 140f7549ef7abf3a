// The MIDI part of winmm. Implemented features:
//  [x] midiOutGetNumDevs: the host's outputs
//  [x] midiStreamOpen: one stream per output, MIDI_MAPPER is the host's
//      first output; CALLBACK_FUNCTION or CALLBACK_NULL; opens paused
//  [x] midiOutPrepareHeader, midiOutUnprepareHeader (refusing a queued header)
//  [x] midiStreamOut, midiStreamRestart, midiStreamPause, midiStreamStop
//      (every queued header returned done), midiStreamClose
//  [x] midiStreamOut from inside the stream's own callback refused with
//      MMSYSERR_HANDLEBUSY (an assertion in debug builds)
//  [x] midiStreamProperty: time division and tempo, set and get
//  [x] midiOutShortMsg on a stream
//  [x] a sequencer thread per stream: short, long, tempo and no-operation
//      events timed from the division and tempo on the host's clock; MOM_DONE
//      for each finished header, called on that thread; midiStreamStop
//      returns once the notices of the headers it returned are delivered
//  [ ] midiOutOpen, midiStreamPosition, MEVT_F_CALLBACK notices, SMPTE division
#include <mmsystem.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "desktop/calls_internal.h"
#include "host/host.h"
#include "kernel/sync_internal.h"
#include "midi/midi_internal.h"

namespace kelm::platform {
namespace {

struct MidiLog {
  std::mutex lock;
  std::vector<MidiSent> sent;
};

MidiLog& Log() {
  static MidiLog log;
  return log;
}

void Record(std::uint64_t timeUs, DWORD shortMessage, const BYTE* data, std::size_t size) {
  MidiLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  MidiSent sent;
  sent.timeUs = timeUs;
  sent.shortMessage = shortMessage;
  if (data) sent.longMessage.assign(data, data + size);
  log.sent.push_back(std::move(sent));
}

void SendShort(std::uint64_t timeUs, DWORD message) {
  Record(timeUs, message, nullptr, 0);
  CurrentHost().SendMidiShort(message);
}

void SendLong(std::uint64_t timeUs, const BYTE* data, std::size_t size) {
  Record(timeUs, 0, data, size);
  CurrentHost().SendMidiLong(data, size);
}

class Stream {
 public:
  Stream(LPMIDICALLBACK callback, DWORD_PTR instance) : callback_(callback), instance_(instance) {
    lastEventUs_ = pausedAtUs_ = Now();
    thread_ = std::thread([this] { Run(); });
  }

  ~Stream() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  HMIDISTRM Handle() { return reinterpret_cast<HMIDISTRM>(this); }

  MMRESULT Out(MIDIHDR* header) {
    // The system allows a stream's callback only a few calls, and this is
    // not one of them: a refill from the notice itself may deadlock there.
    const bool fromCallback = std::this_thread::get_id() == thread_.get_id();
    assert(!fromCallback && "midiStreamOut called from inside the stream's own callback");
    if (fromCallback) return MMSYSERR_HANDLEBUSY;
    std::lock_guard<std::mutex> guard(lock_);
    if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    if (header->dwBytesRecorded > header->dwBufferLength) return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
    header->dwOffset = 0;
    // After running dry the next buffer starts now (or where the pause
    // began), not in the past.
    if (queue_.empty()) lastEventUs_ = std::max(lastEventUs_, running_ ? Now() : pausedAtUs_);
    queue_.push_back(header);
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  void Restart() {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) return;
    // The time spent paused does not count towards the next event.
    lastEventUs_ += Now() - pausedAtUs_;
    running_ = true;
    wake_.notify_all();
  }

  void Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    running_ = false;
    pausedAtUs_ = Now();
  }

  void Stop() {
    std::unique_lock<std::mutex> guard(lock_);
    // A notice being delivered may queue another header; wait for it, so
    // that it is returned too.
    bool otherThread = std::this_thread::get_id() != thread_.get_id();
    if (otherThread) idle_.wait(guard, [this] { return !inCallback_; });
    for (MIDIHDR* header : queue_) Finish(header);
    queue_.clear();
    running_ = false;
    lastEventUs_ = pausedAtUs_ = Now();
    wake_.notify_all();
    // The returned headers' notices are delivered before this returns, so
    // none of them reaches the program after it has started anew.
    if (otherThread) idle_.wait(guard, [this] { return done_.empty() && !inCallback_; });
  }

  bool Queued(const MIDIHDR* header) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(queue_.begin(), queue_.end(), header) != queue_.end() ||
           std::find(done_.begin(), done_.end(), header) != done_.end();
  }

  MMRESULT Property(LPBYTE data, DWORD property) {
    bool set = property & MIDIPROP_SET;
    bool get = property & MIDIPROP_GET;
    DWORD which = property & ~(MIDIPROP_SET | MIDIPROP_GET);
    if (set == get || !data) return MMSYSERR_INVALPARAM;
    DWORD size;
    std::memcpy(&size, data, sizeof size);
    if (size < 8) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(lock_);
    DWORD* field;
    if (which == MIDIPROP_TIMEDIV) {
      field = &division_;
    } else if (which == MIDIPROP_TEMPO) {
      field = &tempo_;
    } else {
      return MMSYSERR_INVALPARAM;
    }
    if (get) {
      std::memcpy(data + 4, field, 4);
      return MMSYSERR_NOERROR;
    }
    DWORD value;
    std::memcpy(&value, data + 4, 4);
    // Only ticks per quarter note; a time-code division has its top bit set.
    if (which == MIDIPROP_TIMEDIV && (value == 0 || (value & 0x8000) || value > 0x7FFF)) return MMSYSERR_INVALPARAM;
    if (which == MIDIPROP_TEMPO && value == 0) return MMSYSERR_INVALPARAM;
    *field = value;
    return MMSYSERR_NOERROR;
  }

  // Idle at the current time: nothing due and no notice pending.
  bool Settled() {
    std::lock_guard<std::mutex> guard(lock_);
    if (inCallback_ || !done_.empty()) return false;
    if (!running_ || queue_.empty()) return true;
    if (waiting_ && waitUntilUs_ > Now()) return true;
    // The clock may have jumped past what the sequencer waits for.
    wake_.notify_all();
    return false;
  }

 private:
  static std::uint64_t Now() { return CurrentHost().NowMicroseconds(); }

  void Finish(MIDIHDR* header) {
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    done_.push_back(header);
  }

  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      while (!done_.empty()) {
        MIDIHDR* header = done_.front();
        done_.pop_front();
        if (!callback_) continue;
        inCallback_ = true;
        guard.unlock();
        callback_(reinterpret_cast<HMIDIOUT>(this), MOM_DONE, instance_, reinterpret_cast<DWORD_PTR>(header), 0);
        guard.lock();
        inCallback_ = false;
      }
      idle_.notify_all();
      if (closing_) return;
      if (!running_ || queue_.empty()) {
        wake_.wait(guard);
        continue;
      }
      MIDIHDR* header = queue_.front();
      std::size_t at = header->dwOffset;
      std::size_t end = header->dwBytesRecorded;
      if (end - at < 12) {
        // What is left cannot hold an event: the header is done.
        queue_.pop_front();
        Finish(header);
        continue;
      }
      const BYTE* event = reinterpret_cast<const BYTE*>(header->lpData) + at;
      DWORD delta, word;
      std::memcpy(&delta, event, 4);
      std::memcpy(&word, event + 8, 4);
      std::uint64_t dueUs = lastEventUs_ + (std::uint64_t{delta} * tempo_ + remainder_) / division_;
      std::uint64_t now = Now();
      if (now < dueUs) {
        waiting_ = true;
        waitUntilUs_ = dueUs;
        // Short waits, so that a virtual clock that jumps is noticed soon.
        auto wait = std::chrono::microseconds(std::min<std::uint64_t>(dueUs - now, 1000));
        wake_.wait_for(guard, wait);
        waiting_ = false;
        continue;
      }
      remainder_ = (std::uint64_t{delta} * tempo_ + remainder_) % division_;
      lastEventUs_ = dueUs;
      std::size_t size = 12;
      if (word & MEVT_F_LONG) {
        std::size_t length = MEVT_EVENTPARM(word);
        size += (length + 3) & ~std::size_t{3};
        if (size > end - at) {
          queue_.pop_front();
          Finish(header);
          continue;
        }
        if (MEVT_EVENTTYPE(word & ~MEVT_F_CALLBACK) == MEVT_LONGMSG) SendLong(dueUs, event + 12, length);
      } else {
        switch (MEVT_EVENTTYPE(word & ~MEVT_F_CALLBACK)) {
          case MEVT_SHORTMSG:
            SendShort(dueUs, MEVT_EVENTPARM(word));
            break;
          case MEVT_TEMPO:
            if (MEVT_EVENTPARM(word) != 0) tempo_ = MEVT_EVENTPARM(word);
            break;
          default:
            break;
        }
      }
      header->dwOffset = static_cast<DWORD>(at + size);
      if (header->dwOffset >= end) {
        queue_.pop_front();
        Finish(header);
      }
    }
  }

  const LPMIDICALLBACK callback_;
  const DWORD_PTR instance_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<MIDIHDR*> queue_;
  std::deque<MIDIHDR*> done_;
  bool running_ = false;
  bool closing_ = false;
  bool inCallback_ = false;
  bool waiting_ = false;
  std::uint64_t waitUntilUs_ = 0;
  std::uint64_t lastEventUs_ = 0;
  std::uint64_t pausedAtUs_ = 0;
  std::uint64_t remainder_ = 0;
  DWORD division_ = 96;
  DWORD tempo_ = 500000;
  std::thread thread_;
};

struct Streams {
  std::mutex lock;
  std::set<Stream*> open;
};

Streams& TheStreams() {
  static Streams streams;
  return streams;
}

// The stream behind a handle, or null. Streams are closed only by the thread
// that uses them, so the pointer stays valid for the call.
Stream* Lookup(HMIDISTRM handle) {
  Streams& streams = TheStreams();
  std::lock_guard<std::mutex> guard(streams.lock);
  auto* stream = reinterpret_cast<Stream*>(handle);
  return streams.open.count(stream) ? stream : nullptr;
}

}  // namespace

std::vector<MidiSent> MidiOutputLog() {
  std::lock_guard<std::mutex> guard(Log().lock);
  return Log().sent;
}

void ClearMidiOutputLog() {
  std::lock_guard<std::mutex> guard(Log().lock);
  Log().sent.clear();
}

int OpenMidiStreams() {
  std::lock_guard<std::mutex> guard(TheStreams().lock);
  return static_cast<int>(TheStreams().open.size());
}

bool WaitForMidiSequencers(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A refill thread of the program, woken by a notice, counts as part of
    // the stream: settled means it has submitted what it was woken for.
    const std::uint64_t activity = SyncActivity();
    bool settled = CreatedThreadsIdle();
    {
      std::lock_guard<std::mutex> guard(TheStreams().lock);
      for (Stream* stream : TheStreams().open) settled = stream->Settled() && settled;
    }
    settled = settled && CreatedThreadsIdle() && SyncActivity() == activity;
    if (settled) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

UINT WINAPI midiOutGetNumDevs(void) {
  if (auto fault = EnterCall("midiOutGetNumDevs", {})) return Injected<UINT>(*fault);
  return static_cast<UINT>(CurrentHost().MidiOutputCount());
}

MMRESULT WINAPI midiStreamOpen(LPHMIDISTRM handle, LPUINT device, DWORD count, DWORD_PTR callback,
                               DWORD_PTR instance, DWORD flags) {
  if (auto fault = EnterCall("midiStreamOpen", {handle, device ? *device : 0, count, callback, instance, flags}))
    return Injected<MMRESULT>(*fault);
  if (!handle || !device || count != 1) return MMSYSERR_INVALPARAM;
  DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
  int outputs = CurrentHost().MidiOutputCount();
  if (outputs <= 0) return MIDIERR_NODEVICE;
  int id = *device == MIDI_MAPPER ? 0 : static_cast<int>(*device);
  if (id < 0 || id >= outputs) return MMSYSERR_BADDEVICEID;
  if (!CurrentHost().OpenMidiOutput(id)) return MMSYSERR_ALLOCATED;
  auto* proc = kind == CALLBACK_FUNCTION ? reinterpret_cast<LPMIDICALLBACK>(callback) : nullptr;
  auto* stream = new Stream(proc, instance);
  {
    std::lock_guard<std::mutex> guard(TheStreams().lock);
    TheStreams().open.insert(stream);
  }
  *handle = stream->Handle();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamClose(HMIDISTRM handle) {
  if (auto fault = EnterCall("midiStreamClose", {handle})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  // Headers still queued come back done, as the system does on close.
  stream->Stop();
  {
    std::lock_guard<std::mutex> guard(TheStreams().lock);
    TheStreams().open.erase(stream);
  }
  delete stream;
  CurrentHost().CloseMidiOutput();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT size) {
  if (auto fault = EnterCall("midiOutPrepareHeader", {out, header, size})) return Injected<MMRESULT>(*fault);
  if (!Lookup(reinterpret_cast<HMIDISTRM>(out))) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~(MHDR_DONE | MHDR_INQUEUE)) | MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT out, LPMIDIHDR header, UINT size) {
  if (auto fault = EnterCall("midiOutUnprepareHeader", {out, header, size})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(reinterpret_cast<HMIDISTRM>(out));
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (stream->Queued(header) || (header->dwFlags & MHDR_INQUEUE)) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamOut(HMIDISTRM handle, LPMIDIHDR header, UINT size) {
  if (auto fault = EnterCall("midiStreamOut", {handle, header, size, header ? header->dwBytesRecorded : 0}))
    return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  return stream->Out(header);
}

MMRESULT WINAPI midiStreamProperty(HMIDISTRM handle, LPBYTE data, DWORD property) {
  DWORD value = 0;
  if (data && (property & MIDIPROP_SET)) std::memcpy(&value, data + 4, 4);
  if (auto fault = EnterCall("midiStreamProperty", {handle, value, property})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  return stream->Property(data, property);
}

MMRESULT WINAPI midiStreamRestart(HMIDISTRM handle) {
  if (auto fault = EnterCall("midiStreamRestart", {handle})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  stream->Restart();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamPause(HMIDISTRM handle) {
  if (auto fault = EnterCall("midiStreamPause", {handle})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  stream->Pause();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamStop(HMIDISTRM handle) {
  if (auto fault = EnterCall("midiStreamStop", {handle})) return Injected<MMRESULT>(*fault);
  Stream* stream = Lookup(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  stream->Stop();
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT out, DWORD message) {
  if (auto fault = EnterCall("midiOutShortMsg", {out, message})) return Injected<MMRESULT>(*fault);
  if (!Lookup(reinterpret_cast<HMIDISTRM>(out))) return MMSYSERR_INVALHANDLE;
  if (!(message & 0x80)) return MIDIERR_BADOPENMODE;
  SendShort(CurrentHost().NowMicroseconds(), message);
  return MMSYSERR_NOERROR;
}

}  // extern "C"
