// The web host's sound and music. Implemented features:
//  [x] DirectSound's mixer called on an audio thread of ours, in chunks,
//      into a ring of 16-bit samples in the shared memory that the page's
//      AudioWorklet reads (web/audio/sound-processor.js); the ring is kept
//      a few chunks ahead of the page, which bounds the latency
//  [x] while the page does not play (before its first click, or with its
//      audio put to sleep) the mixer keeps the clock's pace, as on a machine
//      with its speakers off, and the ring keeps the latest samples
//  [x] the page puts its audio to sleep after a second with nothing to
//      hear (it costs the page's audio thread otherwise); the first chunk
//      that is not silence wakes it, and the worklet starts from that chunk
//  [x] MIDI short and system-exclusive messages proxied to the page's
//      main thread in order, where web/audio/audio.js plays them on a
//      SoundFont synthesiser; one output when the page has a synthesiser and
//      a soundfont, none otherwise
//  [ ] 8-bit output (DirectSound asks for 16 bits)
#include "host/web_audio.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kelm::platform::web {
namespace {

using Clock = std::chrono::steady_clock;

// One mixer call: 512 frames, 11.6 ms at 44100 Hz.
constexpr std::uint32_t kChunkFrames = 512;
// The ring holds this many frames (371 ms at 44100 Hz: what a waking page
// may be late by); a multiple of the chunk, so a chunk never wraps and the
// mixer writes straight into it.
constexpr std::uint32_t kRingFrames = 32 * kChunkFrames;
// How far the ring is kept ahead of the page: about 46 ms at 44100 Hz.
constexpr std::uint32_t kAheadFrames = 4 * kChunkFrames;
// The audio thread's shortest wait for the page.
constexpr Clock::duration kShortestRest = std::chrono::milliseconds(3);
// The page counts as playing while it read something this recently.
constexpr auto kPageSilentAfter = std::chrono::milliseconds(200);
// How long MidiOutputCount waits for the page to know about its soundfont.
constexpr auto kMidiAnswerWait = std::chrono::seconds(10);

// Shared with the page (the worklet and audio.js), which reads these words
// with Atomics; the layout is theirs too: keep them in step. Frame counts
// wrap at 2^32.
struct Ring {
  std::atomic<std::uint32_t> written{0};   // frames the audio thread wrote (it alone writes this)
  std::atomic<std::uint32_t> read{0};      // frames the worklet took (it alone writes this)
  std::atomic<std::uint32_t> rendered{0};  // frames the worklet played, silence included
  std::atomic<std::uint32_t> channels{2};
  std::atomic<std::uint32_t> rate{44100};
  std::atomic<std::uint32_t> frames{kRingFrames};
  std::atomic<std::uint32_t> audibleFrom{0};   // where the latest sound after silence starts
  std::atomic<std::uint32_t> audibleUntil{0};  // where the last chunk that is not silence ends
  std::atomic<std::uint32_t> asleep{0};        // 1 while the page's audio sleeps: wake it
  std::uint32_t reserved[7] = {};
  std::int16_t samples[kRingFrames * 2] = {};
};
static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && offsetof(Ring, samples) == 64,
              "the page reads the ring's words at these offsets");

// Never freed: the page may read it for a moment after the output closes.
Ring ring;

struct Output {
  std::mutex lock;  // guards running and wakes the audio thread
  std::condition_variable wake;
  bool running = false;
  std::thread thread;
  HostAudioMixer mixer = nullptr;
  void* user = nullptr;
  std::uint32_t channels = 2;
  std::uint32_t rate = 44100;
  bool pageTold = false;  // the page knows where the ring is (program thread only)
};
Output output;

// The page's answer, once known: -1 not asked yet.
std::atomic<int> midiOutputs{-1};
std::atomic<bool> midiOpen{false};

bool PageHasAudioScript() {
  return MAIN_THREAD_EM_ASM_INT({ return typeof kelmAudio == 'object' && kelmAudio ? 1 : 0; }) != 0;
}

// Waits `duration` unless the output is closed first; returns false then.
bool RestFor(std::unique_lock<std::mutex>& held, Clock::duration duration) {
  return !output.wake.wait_for(held, duration, [] { return !output.running; });
}

Clock::duration FramesTime(std::uint32_t frames, std::uint32_t rate) {
  return std::chrono::microseconds(std::uint64_t(frames) * 1000000u / rate);
}

bool Silent(const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (samples[i] != 0) return false;
  return true;
}

// Mixes one chunk at the ring's head and tells the page what it holds.
void MixChunk(bool& wasAudible) {
  const std::uint32_t written = ring.written.load(std::memory_order_relaxed);
  const std::size_t samples = std::size_t(kChunkFrames) * output.channels;
  std::int16_t* chunk = ring.samples + (written % kRingFrames) * output.channels;
  output.mixer(output.user, chunk, samples * sizeof(std::int16_t));
  const bool audible = !Silent(chunk, samples);
  if (audible) {
    if (!wasAudible) ring.audibleFrom.store(written);
    ring.audibleUntil.store(written + kChunkFrames);
  }
  wasAudible = audible;
  ring.written.store(written + kChunkFrames);
  if (audible && ring.asleep.exchange(0) == 1) MAIN_THREAD_ASYNC_EM_ASM({ kelmAudio.wake(); });
}

void RunAudioThread() {
  const Clock::duration chunkTime = FramesTime(kChunkFrames, output.rate);
  std::uint32_t lastRendered = ring.rendered.load();
  Clock::time_point lastHeard = Clock::now() - kPageSilentAfter;
  // While the page does not play: since when, and the frames mixed since.
  Clock::time_point pacedSince = Clock::now();
  std::uint64_t pacedFrames = 0;
  bool pagePlaying = false;
  bool wasAudible = false;

  std::unique_lock<std::mutex> held(output.lock);
  while (output.running) {
    const Clock::time_point now = Clock::now();
    const std::uint32_t rendered = ring.rendered.load();
    if (rendered != lastRendered) {
      lastRendered = rendered;
      lastHeard = now;
    }
    const bool playing = now - lastHeard < kPageSilentAfter;
    if (playing != pagePlaying) {
      pagePlaying = playing;
      pacedSince = now;
      pacedFrames = 0;
    }

    Clock::duration rest;
    if (playing) {
      const std::uint32_t ahead = ring.written.load(std::memory_order_relaxed) - ring.read.load();
      if (ahead + kChunkFrames <= kAheadFrames) {
        MixChunk(wasAudible);
        continue;
      }
      // Until there is room for a chunk; the page reads in bursts of a few
      // milliseconds, so no shorter than that, and a waking page is behind
      // until its worklet catches up, so no longer than a chunk.
      rest = std::clamp(FramesTime(ahead + kChunkFrames - kAheadFrames, output.rate), kShortestRest, chunkTime);
    } else {
      const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - pacedSince).count();
      const std::uint64_t due = std::uint64_t(elapsed) * output.rate / 1000000u;
      if (due >= pacedFrames + kChunkFrames) {
        MixChunk(wasAudible);
        pacedFrames += kChunkFrames;
        continue;
      }
      rest = FramesTime(std::uint32_t(pacedFrames + kChunkFrames - due), output.rate);
    }
    if (!RestFor(held, rest)) break;
  }
}

}  // namespace

bool OpenAudio(const HostAudioFormat& format, HostAudioMixer mixer, void* user) {
  if (!mixer || format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2 ||
      format.samplesPerSecond <= 0) {
    std::fprintf(stderr, "web host: unsupported audio format %d Hz, %d channels, %d bits\n",
                 format.samplesPerSecond, format.channels, format.bitsPerSample);
    return false;
  }
  if (!PageHasAudioScript()) {
    std::fprintf(stderr, "web host: the page has no audio (audio.js is missing)\n");
    return false;
  }
  std::lock_guard<std::mutex> guard(output.lock);
  if (output.running) return false;
  output.mixer = mixer;
  output.user = user;
  output.channels = static_cast<std::uint32_t>(format.channels);
  output.rate = static_cast<std::uint32_t>(format.samplesPerSecond);
  // The worklet takes the format with each chunk; what is left of the last
  // output's, if anything, plays out in the new one's.
  ring.channels.store(output.channels);
  ring.rate.store(output.rate);
  if (!output.pageTold) {
    MAIN_THREAD_EM_ASM({ kelmAudio.openSound(wasmMemory.buffer, $0); }, &ring);
    output.pageTold = true;
    // A program that ends with its output open stops the audio thread
    // before the mixer's state (made before this call) is destroyed.
    std::atexit(CloseAudio);
  }
  output.running = true;
  output.thread = std::thread(RunAudioThread);
  return true;
}

void CloseAudio() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.running) return;
    output.running = false;
    thread = std::move(output.thread);
  }
  output.wake.notify_all();
  thread.join();
  output.mixer = nullptr;
  output.user = nullptr;
}

int MidiOutputCount() {
  int known = midiOutputs.load();
  if (known >= 0) return known;
  const Clock::time_point giveUp = Clock::now() + kMidiAnswerWait;
  // The page learns whether its soundfont is there while the program
  // starts; on the page's own thread (no worker to run on) nothing waits.
  const bool mayWait = !emscripten_is_main_browser_thread();
  int answer;
  for (;;) {
    answer = MAIN_THREAD_EM_ASM_INT({ return typeof kelmAudio == 'object' && kelmAudio ? kelmAudio.midiOutputs() : 0; });
    if (answer >= 0 || !mayWait || Clock::now() >= giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (answer < 0) {
    std::fprintf(stderr, "web host: the page did not say whether it has a soundfont; no MIDI output\n");
    answer = 0;
  }
  midiOutputs.store(answer);
  return answer;
}

bool OpenMidiOutput(int device) {
  if (device != 0 || MidiOutputCount() == 0 || midiOpen.load()) return false;
  MAIN_THREAD_EM_ASM({ kelmAudio.openMidi(); });
  midiOpen.store(true);
  return true;
}

void SendMidiShort(DWORD message) {
  if (!midiOpen.load()) return;
  MAIN_THREAD_ASYNC_EM_ASM({ kelmAudio.midiShort($0); }, message);
}

void SendMidiLong(const BYTE* data, std::size_t size) {
  if (!midiOpen.load() || !data || size == 0) return;
  // Waits for the page, which copies the bytes out of the caller's buffer.
  MAIN_THREAD_EM_ASM({ kelmAudio.midiLong(new Uint8Array(wasmMemory.buffer, $0, $1).slice()); }, data, size);
}

void CloseMidiOutput() {
  if (!midiOpen.exchange(false)) return;
  // Proxied calls run in order: the messages sent before are played first.
  MAIN_THREAD_EM_ASM({ kelmAudio.closeMidi(); });
}

}  // namespace kelm::platform::web
