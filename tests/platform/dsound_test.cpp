// DirectSound: buffer formats, locks across the wrap, looping play in the mixer.
#include <dsound.h>

#include <cstring>
#include <vector>

#include "fixture.h"
#include "media_testing.h"

namespace kt = kelm::testing;

namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

class DirectSoundTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    if (buffer) buffer->Release();
    if (sound) sound->Release();
    EXPECT_TRUE(kt::MixAudio(1).empty()) << "the output closes with the last object";
    PlatformTest::TearDown();
  }

  HRESULT Create(WAVEFORMATEX format, DWORD bytes) {
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    return sound->CreateSoundBuffer(&desc, &buffer, nullptr);
  }

  IDirectSound* sound = nullptr;
  IDirectSoundBuffer* buffer = nullptr;
};

TEST_F(DirectSoundTest, RefusesWhatItCannotPlay) {
  EXPECT_EQ(Create(Pcm(1, 22050, 8), 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(Create(Pcm(3, 22050, 8), 300), DSERR_BADFORMAT);
  EXPECT_EQ(Create(Pcm(1, 22050, 12), 300), DSERR_BADFORMAT);
  WAVEFORMATEX adpcm = Pcm(1, 22050, 8);
  adpcm.wFormatTag = 2;
  EXPECT_EQ(Create(adpcm, 300), DSERR_BADFORMAT);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(DirectSoundTest, LockAcrossTheWrapGivesTwoRegions) {
  ASSERT_EQ(Create(Pcm(1, 44100, 8), 8), DS_OK);
  void *first, *second;
  DWORD firstBytes, secondBytes;
  ASSERT_EQ(buffer->Lock(6, 4, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
  EXPECT_EQ(firstBytes, 2u);
  EXPECT_EQ(secondBytes, 2u);
  std::memset(first, 0xC0, firstBytes);
  std::memset(second, 0x40, secondBytes);
  ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
  EXPECT_EQ(buffer->Lock(8, 1, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);

  // Looping from the start: two silent-low samples, four at the centre, two high.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<std::int16_t> out = kt::MixAudio(10);
  std::vector<std::int16_t> left;
  for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_EQ(left, (std::vector<std::int16_t>{-16384, -16384, 0, 0, 0, 0, 16384, 16384, -16384, -16384}));
  DWORD status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
}

TEST_F(DirectSoundTest, OncePlayStopsAtTheEnd) {
  ASSERT_EQ(Create(Pcm(1, 11025, 16), 4), DS_OK);  // two samples, four output frames each
  void *first, *second;
  DWORD firstBytes, secondBytes;
  ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER), DS_OK);
  std::int16_t values[2] = {8000, 8000};
  std::memcpy(first, values, 4);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  buffer->Play(0, 0, 0);
  std::vector<std::int16_t> out = kt::MixAudio(10);
  EXPECT_EQ(out[14], 8000);
  EXPECT_EQ(out[16], 0);
  DWORD status = 1;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
}

}  // namespace
