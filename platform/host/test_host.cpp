// The test host. Implemented features:
//  [x] virtual clock: Sleep(n) adds n ms, Sleep(0) moves to the next whole ms
//  [x] scheduled input and activation, delivered when the clock reaches them
//  [x] GetMessageA on an empty queue jumps to the next scheduled event; with
//      nothing scheduled it counts a hang and reports it (the desktop then posts WM_QUIT)
//  [x] a runaway limit: past an hour of virtual time the program gets WM_QUIT
//  [x] message boxes answered at once (queued answer, else the default button),
//      recorded, and written to standard error as "[title] text" in UTF-8
//  [x] presents counted per window and in full screen
//  [x] worker threads wait on the virtual clock (WaitUntil, WakeWaiters)
//  [x] MIDI output recorded; the audio mixer runs when a test pulls samples
#include "host/test_host.h"

#include <cstdio>

#include "kernel/codepage_internal.h"

namespace kelm::platform {

void TestHost::Sleep(std::uint32_t ms) {
  if (ms == 0) {
    // A yield must still let virtual time move, or a busy loop that waits
    // for the clock would spin for ever.
    SetClock((now_.load() / 1000 + 1) * 1000);
    return;
  }
  AdvanceMs(ms);
}

void TestHost::SetClock(std::uint64_t microseconds) {
  {
    std::lock_guard<std::mutex> guard(clockLock_);
    now_.store(microseconds);
  }
  clockMoved_.notify_all();
}

bool TestHost::WaitUntil(std::uint64_t deadline) {
  std::unique_lock<std::mutex> guard(clockLock_);
  std::uint64_t generation = wakeGeneration_;
  clockMoved_.wait(guard, [&] { return now_.load() >= deadline || wakeGeneration_ != generation; });
  return wakeGeneration_ == generation;
}

void TestHost::WakeWaiters() {
  {
    std::lock_guard<std::mutex> guard(clockLock_);
    ++wakeGeneration_;
  }
  clockMoved_.notify_all();
}

void TestHost::Schedule(std::uint64_t atMs, Action action) {
  schedule_.emplace(std::make_pair(atMs * 1000, sequence_++), std::move(action));
}

void TestHost::SetRunawayLimitMs(std::uint64_t ms) {
  runawayLimit_ = ms * 1000;
  runawayDeadline_ = now_.load() + runawayLimit_;
}

HostWait TestHost::PumpEvents(HostEvents& events, DWORD timeoutMs) {
  if (now_.load() > runawayDeadline_) {
    // A loop that never ends in virtual time would never end in real time either.
    if (runawayStops_++ == 0)
      std::fprintf(stderr, "test host: the program ran past its limit of virtual time at %llu ms; stopping it\n",
                   static_cast<unsigned long long>(NowMs()));
    return HostWait::WouldBlockForever;
  }
  auto deliverDue = [&] {
    bool any = false;
    // An action may schedule more events, so take them one by one.
    while (!schedule_.empty() && schedule_.begin()->first.first <= now_.load()) {
      Action action = std::move(schedule_.begin()->second);
      schedule_.erase(schedule_.begin());
      action(events);
      any = true;
    }
    return any;
  };
  if (deliverDue()) return HostWait::Delivered;
  if (timeoutMs == 0) return HostWait::TimedOut;
  if (schedule_.empty()) {
    if (timeoutMs != INFINITE) {
      AdvanceMs(timeoutMs);
      return HostWait::TimedOut;
    }
    ++hangs_;
    std::fprintf(stderr, "test host: GetMessageA would wait for ever at %llu ms (nothing scheduled)\n",
                 static_cast<unsigned long long>(NowMs()));
    return HostWait::WouldBlockForever;
  }
  std::uint64_t next = schedule_.begin()->first.first;
  std::uint64_t now = now_.load();
  if (timeoutMs != INFINITE && next > now + std::uint64_t(timeoutMs) * 1000) {
    AdvanceMs(timeoutMs);
    return HostWait::TimedOut;
  }
  if (next > now) SetClock(next);
  deliverDue();
  return HostWait::Delivered;
}

void TestHost::PresentWindow(HWND window, const HostFrame&, const RECT&) { ++presents_[window]; }

std::uint64_t TestHost::WindowPresents(HWND window) const {
  auto it = presents_.find(window);
  return it == presents_.end() ? 0 : it->second;
}

bool TestHost::SetFullScreenMode(int width, int height, int bitsPerPixel) {
  fullScreen_[0] = width;
  fullScreen_[1] = height;
  fullScreen_[2] = bitsPerPixel;
  return true;
}

void TestHost::PresentFullScreen(const HostFrame&) { ++fullScreenPresents_; }

namespace {

// The button a box answers with when the test chose none: its default button.
int DefaultAnswer(UINT type) {
  static const int buttons[][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof buttons / sizeof buttons[0]) kind = 0;
  UINT which = (type & MB_DEFMASK) >> 8;
  if (which > 2) which = 0;
  return buttons[kind][which];
}

}  // namespace

int TestHost::MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  int answer = DefaultAnswer(type);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messageBoxes_.push_back({owner, text ? text : "", caption ? caption : "", type, answer, NowMs()});
  // A headless run has no screen to show the box on: its texts go to the
  // terminal, or the log of whatever runs it.
  const MessageBoxRecord& box = messageBoxes_.back();
  std::fprintf(stderr, "[%s] %s\n", Cp932ToUtf8(box.caption).c_str(), Cp932ToUtf8(box.text).c_str());
  std::fflush(stderr);
  return answer;
}

bool TestHost::OpenAudio(const HostAudioFormat&, HostAudioMixer mixer, void* user) {
  mixer_ = mixer;
  mixerUser_ = user;
  return true;
}

void TestHost::CloseAudio() {
  mixer_ = nullptr;
  mixerUser_ = nullptr;
}

std::vector<BYTE> TestHost::MixAudio(std::size_t bytes) {
  std::vector<BYTE> out;
  if (!mixer_) return out;
  out.assign(bytes, 0);
  mixer_(mixerUser_, out.data(), bytes);
  return out;
}

bool TestHost::OpenMidiOutput(int device) {
  if (device < 0 || device >= midiOutputs_ || openMidi_ >= 0) return false;
  openMidi_ = device;
  return true;
}

void TestHost::SendMidiShort(DWORD message) {
  std::lock_guard<std::mutex> guard(midiLock_);
  midiShort_.push_back(message);
}

void TestHost::SendMidiLong(const BYTE* data, std::size_t size) {
  std::lock_guard<std::mutex> guard(midiLock_);
  midiLong_.emplace_back(data, data + size);
}

void TestHost::CloseMidiOutput() { openMidi_ = -1; }

std::vector<DWORD> TestHost::MidiShortMessages() {
  std::lock_guard<std::mutex> guard(midiLock_);
  return midiShort_;
}

TestHost* CurrentTestHost() { return dynamic_cast<TestHost*>(&CurrentHost()); }

std::unique_ptr<Host> CreateTestHost() { return std::make_unique<TestHost>(); }

}  // namespace kelm::platform
