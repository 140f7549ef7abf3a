// INTERNAL to the platform layer and its testing library. The headless,
// deterministic host: a virtual clock that moves only when the program waits
// (Sleep, GetMessageA on an empty queue) or a test moves it, input that fires
// at scheduled virtual times, message boxes answered at once and recorded,
// and recording sinks for presents, audio and MIDI.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace kelm::platform {

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
  int answer = 0;
  std::uint64_t timeMs = 0;
};

class TestHost final : public Host {
 public:
  using Action = std::function<void(HostEvents&)>;

  const char* Name() const override { return "test"; }
  std::uint64_t NowMicroseconds() override { return now_.load(); }
  void Sleep(std::uint32_t ms) override;
  bool WaitUntil(std::uint64_t deadline) override;
  void WakeWaiters() override;
  HostWait PumpEvents(HostEvents& events, DWORD timeoutMs) override;
  void WindowChanged(HWND) override {}
  void PresentWindow(HWND window, const HostFrame& client, const RECT& screenRect) override;
  bool SetFullScreenMode(int width, int height, int bitsPerPixel) override;
  void PresentFullScreen(const HostFrame& front) override;
  int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
  bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user) override;
  void CloseAudio() override;
  int MidiOutputCount() override { return midiOutputs_; }
  bool OpenMidiOutput(int device) override;
  void SendMidiShort(DWORD message) override;
  void SendMidiLong(const BYTE* data, std::size_t size) override;
  void CloseMidiOutput() override;

  // The clock, in milliseconds (the microseconds below a millisecond are kept).
  std::uint64_t NowMs() const { return now_.load() / 1000; }
  void SetClockMs(std::uint64_t ms) {
    SetClock(ms * 1000);
    runawayDeadline_ = ms * 1000 + runawayLimit_;
  }
  void AdvanceMs(std::uint64_t ms) { SetClock(now_.load() + ms * 1000); }

  // Runs `action` with the desktop's event sink once the clock reaches atMs;
  // events at the same time run in the order they were scheduled.
  void Schedule(std::uint64_t atMs, Action action);
  std::size_t PendingEvents() const { return schedule_.size(); }

  // The answer for the next message box (else the box's default button).
  void QueueMessageBoxAnswer(int id) { answers_.push_back(id); }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }

  // GetMessageA calls that found nothing queued and nothing scheduled.
  int Hangs() const { return hangs_; }

  // How far virtual time may run past the last reset or SetClockMs before
  // the program is stopped (WM_QUIT at each message call from then on).
  void SetRunawayLimitMs(std::uint64_t ms);
  int RunawayStops() const { return runawayStops_; }

  std::uint64_t WindowPresents(HWND window) const;
  std::uint64_t FullScreenPresents() const { return fullScreenPresents_; }
  void SetMidiOutputCount(int count) { midiOutputs_ = count; }
  std::vector<DWORD> MidiShortMessages();

  // Runs the audio mixer for `bytes` bytes, as the audio thread would;
  // empty when no output is open.
  std::vector<BYTE> MixAudio(std::size_t bytes);

 private:
  // Moves the clock (never backwards while workers wait) and wakes the workers that wait for it.
  void SetClock(std::uint64_t microseconds);

  std::atomic<std::uint64_t> now_{0};
  std::mutex clockLock_;
  std::condition_variable clockMoved_;
  std::uint64_t wakeGeneration_ = 0;
  std::multimap<std::pair<std::uint64_t, std::uint64_t>, Action> schedule_;  // (time µs, sequence)
  std::uint64_t sequence_ = 0;
  std::deque<int> answers_;
  std::vector<MessageBoxRecord> messageBoxes_;
  int hangs_ = 0;
  std::uint64_t runawayLimit_ = 3600ull * 1000 * 1000;  // one virtual hour, in µs
  std::uint64_t runawayDeadline_ = runawayLimit_;
  int runawayStops_ = 0;
  std::map<HWND, std::uint64_t> presents_;
  std::uint64_t fullScreenPresents_ = 0;
  int fullScreen_[3] = {0, 0, 0};
  HostAudioMixer mixer_ = nullptr;
  void* mixerUser_ = nullptr;
  int midiOutputs_ = 1;
  int openMidi_ = -1;
  std::mutex midiLock_;
  std::vector<DWORD> midiShort_;
  std::vector<std::vector<BYTE>> midiLong_;
};

// The test host, when it is the host in use; otherwise null.
TestHost* CurrentTestHost();

std::unique_ptr<Host> CreateTestHost();

}  // namespace kelm::platform
