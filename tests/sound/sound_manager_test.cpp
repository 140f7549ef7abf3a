// The sound manager on the test host: sounds read into DirectSound buffers,
// played through the mixer, and the failures of each step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "kelmwsnd.h"
#include "media_testing.h"

namespace kt = kelm::testing;
using kelmwsnd::WindowsSound;
using kelmwsnd::WindowsSoundManager;
using Bytes = std::vector<unsigned char>;

namespace {

void PutLittle(Bytes& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A WAVE file of PCM samples; the format chunk is the 16-byte one.
Bytes Wave(int channels, int rate, int bits, const Bytes& samples) {
    Bytes fmt;
    PutLittle(fmt, 1, 2);
    PutLittle(fmt, channels, 2);
    PutLittle(fmt, rate, 4);
    PutLittle(fmt, rate * channels * bits / 8, 4);
    PutLittle(fmt, channels * bits / 8, 2);
    PutLittle(fmt, bits, 2);
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLittle(out, static_cast<std::uint32_t>(fmt.size()), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLittle(out, static_cast<std::uint32_t>(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    if (samples.size() & 1) out.push_back(0);
    std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
    return out;
}

class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override { kt::ResetDesktop(); }
    void TearDown() override {
        manager.Shutdown();
        other.Shutdown();
        kt::ResetDesktop();
    }

    WindowsSound* Sound(const Bytes& file) {
        files.push_back(file);
        auto* sound = static_cast<WindowsSound*>(manager.CreateSound());
        sound->data = &files.back();
        return sound;
    }

    std::string Failure(WindowsSound* sound) {
        try {
            manager.Play(sound);
        } catch (const kelm_exception& e) {
            return e.message();
        }
        return "(no failure)";
    }

    WindowsSoundManager manager;
    WindowsSoundManager other;
    std::list<Bytes> files;
};

TEST_F(SoundManagerTest, PlayingSoundReachesTheMixer) {
    manager.Startup();
    ASSERT_NE(manager.directSound, nullptr);
    // 8-bit mono at 22050 Hz: each sample lasts two output frames.
    WindowsSound* sound = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    EXPECT_EQ(manager.Play(sound), 0);
    EXPECT_EQ(sound->owner, &manager) << "a sound without owner is added";
    EXPECT_EQ(manager.lastPlayed, sound);
    std::vector<std::int16_t> out = kt::MixAudio(30);
    ASSERT_EQ(out.size(), 60u);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out[i], 64 * 256) << "sample " << i;
    for (int i = 40; i < 60; ++i) ASSERT_EQ(out[i], 0) << "after the end, sample " << i;

    // Played again, it starts from its beginning.
    manager.Play(sound);
    out = kt::MixAudio(1);
    EXPECT_EQ(out[0], 64 * 256);
}

TEST_F(SoundManagerTest, StereoSixteenBitPassesUnchanged) {
    manager.Startup();
    Bytes samples;
    for (std::int16_t v : {1000, -1000, 2000, -2000, 32767, -32768}) PutLittle(samples, static_cast<std::uint16_t>(v), 2);
    WindowsSound* sound = Sound(Wave(2, 44100, 16, samples));
    manager.Play(sound);
    EXPECT_EQ(kt::MixAudio(4), (std::vector<std::int16_t>{1000, -1000, 2000, -2000, 32767, -32768, 0, 0}));
}

TEST_F(SoundManagerTest, NoDirectSoundMeansSilence) {
    kt::FailNext("DirectSoundCreate", 1, E_FAIL);
    manager.Startup();
    EXPECT_EQ(manager.directSound, nullptr);
    WindowsSound* sound = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    EXPECT_EQ(manager.Play(sound), 0);
    EXPECT_EQ(sound->owner, nullptr);
    manager.Stop();
    EXPECT_TRUE(kt::MixAudio(4).empty());
    delete sound;
}

TEST_F(SoundManagerTest, CooperativeLevelFailure) {
    kt::FailNext("IDirectSound::SetCooperativeLevel", 1, E_FAIL);
    try {
        manager.Startup();
        FAIL() << "expected a failure";
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), "DirectSound協調レベルを設定できません");
    }
    EXPECT_EQ(manager.directSound, nullptr);
}

TEST_F(SoundManagerTest, SoundOfAnotherManagerIsRefused) {
    manager.Startup();
    other.Startup();
    WindowsSound* mine = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    WindowsSound* theirs = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    other.Add(theirs);
    manager.Play(mine);
    EXPECT_EQ(Failure(theirs), "異なったサウンドマネージャで演奏しようとしています");
    EXPECT_EQ(manager.lastPlayed, mine);
}

TEST_F(SoundManagerTest, SoundOfAnotherKindIsRefused) {
    manager.Startup();
    class OtherSound : public kelmisnd::ISoundBuffer {} foreign;
    try {
        manager.Play(&foreign);
        FAIL();
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), "異なる形式のサウンドを鳴らそうとしています");
    }
}

TEST_F(SoundManagerTest, StopTwiceStopsOnce) {
    manager.Startup();
    manager.Play(Sound(Wave(1, 22050, 8, Bytes(100, 0xC0))));
    kt::EnableTrace();
    manager.Stop();
    manager.Stop();
    EXPECT_EQ(kt::Trace("IDirectSoundBuffer::Stop").size(), 1u);
    EXPECT_EQ(manager.lastPlayed, nullptr);
    EXPECT_EQ(kt::MixAudio(1), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(SoundManagerTest, EmptySamplesAreRefusedByDirectSound) {
    manager.Startup();
    kt::EnableTrace();
    WindowsSound* sound = Sound(Wave(1, 22050, 8, {}));
    EXPECT_THROW(manager.Add(sound), kelm_exception);
    std::vector<kt::Call> calls = kt::Trace("IDirectSound::CreateSoundBuffer");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg(0), 0xE8) << "control volume, pan, frequency, in software";
    EXPECT_EQ(calls[0].Arg(1), 0) << "the buffer is asked for with the samples' size";
    EXPECT_EQ(Failure(sound), "サウンドバッファを作成できません");
}

TEST_F(SoundManagerTest, BadWaveIsReportedWhenTheSoundStarts) {
    manager.Startup();
    Bytes file = Wave(1, 22050, 8, Bytes(10, 0xC0));
    file.resize(file.size() - 3);
    try {
        manager.Add(Sound(file));
        FAIL();
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), "WAVEフォーマットが不正です");
    }
}

struct StepFailure {
    const char* entry;
    const char* message;
};

class SoundStepFailure : public SoundManagerTest, public testing::WithParamInterface<StepFailure> {};

TEST_P(SoundStepFailure, ThrowsItsText) {
    manager.Startup();
    WindowsSound* sound = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    kt::FailNext(GetParam().entry, 1, E_FAIL);
    EXPECT_EQ(Failure(sound), GetParam().message);
    EXPECT_EQ(manager.lastPlayed, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Steps, SoundStepFailure,
                         testing::Values(StepFailure{"IDirectSound::CreateSoundBuffer", "サウンドバッファを作成できません"},
                                         StepFailure{"IDirectSoundBuffer::Lock", "サウンドバッファをロックできません"},
                                         StepFailure{"IDirectSoundBuffer::SetCurrentPosition",
                                                     "サウンドの演奏位置を設定できません"},
                                         StepFailure{"IDirectSoundBuffer::Play", "サウンドを演奏できません"}),
                         [](const testing::TestParamInfo<StepFailure>& info) {
                             std::string name = info.param.entry;
                             return name.substr(name.find("::") + 2);
                         });

TEST_F(SoundManagerTest, RestartGivesSoundsNewBuffers) {
    manager.Startup();
    WindowsSound* sound = Sound(Wave(1, 22050, 8, Bytes(10, 0xC0)));
    manager.Add(sound);
    manager.Shutdown();
    EXPECT_EQ(sound->buffer, nullptr);
    manager.Startup();
    EXPECT_NE(sound->buffer, nullptr);
    manager.Play(sound);
    EXPECT_EQ(kt::MixAudio(1)[0], 64 * 256);
}

}  // namespace
