// DirectSound. Implemented features:
//  [x] DirectSoundCreate (the default device; fails when the host has no
//      audio output), SetCooperativeLevel, reference counts
//  [x] secondary buffers of 8- and 16-bit PCM, mono or stereo, 100 to
//      200000 Hz; Lock/Unlock with the second region across the wrap,
//      SetCurrentPosition, GetCurrentPosition, Play once or looping, Stop,
//      GetStatus, volume, pan and frequency
//  [x] a mixer that resamples (linearly) and mixes the playing buffers into
//      the host's 44100 Hz 16-bit stereo output, on the host's audio thread
//  [ ] primary buffers, 3D, DuplicateSoundBuffer, notifications
//
// One lock guards every buffer: the mixer runs on the host's audio thread.
// Lock hands out a copy of the region and Unlock writes it back under the
// lock, so the program never writes memory the mixer is reading.
#include <dsound.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "com/com_object.h"
#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"
#include "dsound/dsound_internal.h"

namespace kelm::platform {
namespace {

constexpr int kOutputRate = 44100;

// Objects alive, for the control API's live counts.
std::atomic<int> liveDirectSounds{0};
std::atomic<int> liveBuffers{0};

class Buffer;

struct Mixer {
  std::mutex lock;
  std::set<Buffer*> buffers;  // every buffer whose DirectSound object lives
  int outputs = 0;            // DirectSound objects holding the output open
};

Mixer& TheMixer() {
  static Mixer mixer;
  return mixer;
}

bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 &&
         f.nSamplesPerSec <= 200000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class Buffer final : public com::Object<IDirectSoundBuffer> {
 public:
  Buffer(int owner, const WAVEFORMATEX& format, DWORD bytes, DWORD flags)
      : owner(owner), format_(format), flags_(flags), data_(bytes, format.wBitsPerSample == 8 ? 0x80 : 0),
        frequency_(format.nSamplesPerSec) {
    format_.cbSize = 0;
    ++liveBuffers;
  }
  ~Buffer() override { --liveBuffers; }

  bool Answers(REFIID iid) const override { return iid == IID_IDirectSoundBuffer; }
  void Unreferenced() override {
    {
      std::lock_guard<std::mutex> guard(TheMixer().lock);
      TheMixer().buffers.erase(this);
    }
    delete this;
  }

  HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = static_cast<DWORD>(data_.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    DWORD at = static_cast<DWORD>(frame_) * format_.nBlockAlign;
    if (play) *play = at;
    if (write) *write = at;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    if (written) *written = sizeof(WAVEFORMATEX);
    if (!format) return written ? DS_OK : DSERR_INVALIDPARAM;
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = format_;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = frequency_;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE Initialize(IDirectSound*, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }

  HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                                 LPDWORD secondBytes, DWORD flags) override {
    if (auto fault = EnterCall("IDirectSoundBuffer::Lock", {offset, bytes, flags})) return Injected<HRESULT>(*fault);
    if (!first || !firstBytes || locked_) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    DWORD size = static_cast<DWORD>(data_.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = static_cast<DWORD>(frame_) * format_.nBlockAlign;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    DWORD head = std::min(bytes, size - offset);
    DWORD tail = bytes - head;
    if (tail && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
    lockOffset_ = offset;
    staging_.assign(data_.begin() + offset, data_.begin() + offset + head);
    staging_.insert(staging_.end(), data_.begin(), data_.begin() + tail);
    locked_ = true;
    *first = staging_.data();
    *firstBytes = head;
    if (second) *second = tail ? staging_.data() + head : nullptr;
    if (secondBytes) *secondBytes = tail;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD priority, DWORD flags) override {
    if (auto fault = EnterCall("IDirectSoundBuffer::Play", {priority, flags})) return Injected<HRESULT>(*fault);
    if (priority != 0) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    if (!TheMixer().buffers.count(this)) return DSERR_BUFFERLOST;
    playing_ = true;
    looping_ = flags & DSBPLAY_LOOPING;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override {
    if (auto fault = EnterCall("IDirectSoundBuffer::SetCurrentPosition", {position}))
      return Injected<HRESULT>(*fault);
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    if (position >= data_.size()) return DSERR_INVALIDPARAM;
    frame_ = position / format_.nBlockAlign;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }

  HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    volume_ = volume;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    pan_ = pan;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > 200000))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    frequency_ = frequency ? frequency : format_.nSamplesPerSec;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE Stop() override {
    if (auto fault = EnterCall("IDirectSoundBuffer::Stop", {})) return Injected<HRESULT>(*fault);
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    playing_ = false;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override {
    if (auto fault = EnterCall("IDirectSoundBuffer::Unlock", {firstBytes, secondBytes}))
      return Injected<HRESULT>(*fault);
    if (!locked_ || first != staging_.data()) return DSERR_INVALIDPARAM;
    DWORD head = std::min<DWORD>(firstBytes, static_cast<DWORD>(data_.size()) - lockOffset_);
    head = std::min<DWORD>(head, static_cast<DWORD>(staging_.size()));
    DWORD tail = second ? std::min<DWORD>(secondBytes, static_cast<DWORD>(staging_.size()) - head) : 0;
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    std::copy(staging_.begin(), staging_.begin() + head, data_.begin() + lockOffset_);
    std::copy(staging_.begin() + head, staging_.begin() + head + tail, data_.begin());
    locked_ = false;
    staging_.clear();
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }

  const int owner;  // the DirectSound object that created it

  // Adds this buffer's next `frames` output frames into `mix` (left, right
  // interleaved); runs under the mixer lock.
  void MixInto(std::vector<int>& mix, std::size_t frames) {
    if (!playing_) return;
    std::size_t count = data_.size() / format_.nBlockAlign;
    if (count == 0) {
      playing_ = false;
      return;
    }
    double step = static_cast<double>(frequency_) / kOutputRate;
    double gain = std::pow(10.0, volume_ / 2000.0);
    double left = gain * (pan_ > 0 ? std::pow(10.0, -pan_ / 2000.0) : 1.0);
    double right = gain * (pan_ < 0 ? std::pow(10.0, pan_ / 2000.0) : 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
      std::size_t at = static_cast<std::size_t>(frame_);
      if (at >= count) {
        if (!looping_) {
          playing_ = false;
          frame_ = 0;
          return;
        }
        frame_ -= static_cast<double>(count);
        at = static_cast<std::size_t>(frame_);
      }
      double t = frame_ - static_cast<double>(at);
      std::size_t next = at + 1 < count ? at + 1 : (looping_ ? 0 : at);
      for (int c = 0; c < 2; ++c) {
        int channel = format_.nChannels == 2 ? c : 0;
        double s = Sample(at, channel) * (1 - t) + Sample(next, channel) * t;
        mix[2 * i + c] += static_cast<int>(std::lround(s * (c == 0 ? left : right)));
      }
      frame_ += step;
    }
  }

 private:
  // One sample as 16-bit signed.
  int Sample(std::size_t frame, int channel) const {
    std::size_t at = frame * format_.nBlockAlign;
    if (format_.wBitsPerSample == 8) return (static_cast<int>(data_[at + channel]) - 128) * 256;
    std::size_t p = at + 2 * channel;
    return static_cast<std::int16_t>(data_[p] | (data_[p + 1] << 8));
  }

  WAVEFORMATEX format_;
  const DWORD flags_;
  std::vector<BYTE> data_;
  std::vector<BYTE> staging_;
  DWORD lockOffset_ = 0;
  bool locked_ = false;
  bool playing_ = false;
  bool looping_ = false;
  double frame_ = 0;  // the play position in sample frames, with the fraction resampling leaves
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_;
};

void MixCallback(void*, void* out, std::size_t bytes) { MixDirectSound(static_cast<std::int16_t*>(out), bytes / 4); }

class DirectSound final : public com::Object<IDirectSound> {
 public:
  DirectSound() { ++liveDirectSounds; }
  ~DirectSound() override {
    --liveDirectSounds;
    // Its buffers fall silent; each goes when its own last reference does.
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    std::set<Buffer*>& buffers = TheMixer().buffers;
    for (auto it = buffers.begin(); it != buffers.end();) it = (*it)->owner == id_ ? buffers.erase(it) : std::next(it);
  }

  bool Answers(REFIID iid) const override { return iid == IID_IDirectSound; }
  void Unreferenced() override {
    delete this;
    bool last;
    {
      std::lock_guard<std::mutex> guard(TheMixer().lock);
      last = --TheMixer().outputs == 0;
    }
    if (last) CurrentHost().CloseAudio();
  }

  HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out,
                                              LPUNKNOWN outer) override {
    if (auto fault = EnterCall("IDirectSound::CreateSoundBuffer",
                               {desc ? desc->dwFlags : 0, desc ? desc->dwBufferBytes : 0})) {
      if (out) *out = nullptr;
      return Injected<HRESULT>(*fault);
    }
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!level_) return DSERR_PRIOLEVELNEEDED;
    // The size of the version 5 description, or of the later one.
    if (!desc || (desc->dwSize != 20 && desc->dwSize != 36) || desc->dwReserved != 0) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_UNSUPPORTED;
    if (!desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
      return DSERR_INVALIDPARAM;
    WAVEFORMATEX format;
    std::memcpy(&format, desc->lpwfxFormat, 16);  // PCM: cbSize is not read
    format.cbSize = 0;
    if (!ValidFormat(format)) return DSERR_BADFORMAT;
    auto* buffer = new Buffer(id_, format, desc->dwBufferBytes - desc->dwBufferBytes % format.nBlockAlign, desc->dwFlags);
    {
      std::lock_guard<std::mutex> guard(TheMixer().lock);
      TheMixer().buffers.insert(buffer);
    }
    *out = buffer;
    return DS_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    std::memset(reinterpret_cast<BYTE*>(caps) + 4, 0, sizeof(DSCAPS) - 4);
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = 200000;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER*) override {
    return DSERR_UNSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
    if (auto fault = EnterCall("IDirectSound::SetCooperativeLevel", {window, level})) return Injected<HRESULT>(*fault);
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    // The system accepts a null window (it then follows the foreground one).
    if (window && !LookupWindow(window)) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Compact() override { return DS_OK; }
  HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) override {
    if (!config) return DSERR_INVALIDPARAM;
    *config = 4;  // stereo
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return DS_OK; }
  HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }

 private:
  static int NextId() {
    static int next = 0;
    return ++next;
  }

  DWORD level_ = 0;
  const int id_ = NextId();
};

}  // namespace

void MixDirectSound(std::int16_t* out, std::size_t frames) {
  std::vector<int> mix(frames * 2, 0);
  {
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    for (Buffer* buffer : TheMixer().buffers) buffer->MixInto(mix, frames);
  }
  for (std::size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
}

bool DirectSoundOutputOpen() {
  std::lock_guard<std::mutex> guard(TheMixer().lock);
  return TheMixer().outputs > 0;
}

int LiveDirectSounds() { return liveDirectSounds; }
int LiveSoundBuffers() { return liveBuffers; }

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* out, LPUNKNOWN outer) {
  if (auto fault = EnterCall("DirectSoundCreate", {device})) {
    if (out) *out = nullptr;
    return Injected<HRESULT>(*fault);
  }
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (device) return DSERR_NODRIVER;
  bool first;
  {
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    first = TheMixer().outputs == 0;
  }
  if (first) {
    HostAudioFormat format;
    format.samplesPerSecond = kOutputRate;
    if (!CurrentHost().OpenAudio(format, &MixCallback, nullptr)) return DSERR_NODRIVER;
  }
  {
    std::lock_guard<std::mutex> guard(TheMixer().lock);
    ++TheMixer().outputs;
  }
  *out = new DirectSound;
  return DS_OK;
}
