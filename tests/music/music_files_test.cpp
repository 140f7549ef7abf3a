// Whole files through the music manager and the test host's MIDI device:
// where a looping music goes back to, and the tracks of a format 1 file
// merged into one.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "kelm_testing.h"
#include "kelmwmid.h"
#include "media_testing.h"
#include "smf_builder.h"

namespace kt = kelm::testing;
using kelmwmid::WindowsMusic;
using kelmwmid::WindowsMusicManager;
using smf::Bytes;
using smf::Cat;

namespace {

// Short messages sent, with their due times in milliseconds.
using Sent = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

Sent Messages() {
    Sent sent;
    for (const kt::MidiMessage& m : kt::MidiMessages()) sent.emplace_back(m.shortMessage, m.timeUs / 1000);
    return sent;
}

class MusicFilesTest : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        kt::ClearMidiMessages();
        manager.Startup();
        ASSERT_EQ(manager.state, WindowsMusicManager::Open);
    }

    void TearDown() override {
        manager.Shutdown();
        EXPECT_EQ(kt::OpenMidiStreams(), 0);
        kt::ResetDesktop();
    }

    WindowsMusic* Play(const Bytes& file, bool mergeTracks, bool loop) {
        files.push_back(file);
        auto* music = static_cast<WindowsMusic*>(manager.CreateMusic());
        music->data = &files.back();
        music->mergeTracks = mergeTracks;
        manager.Add(music);
        manager.current = music;
        manager.loop = loop;
        manager.Play();
        return music;
    }

    WindowsMusicManager manager;
    std::list<Bytes> files;
};

// Notes 1, 2 and 3 at 500 ms apart (division 96 at the starting tempo).
const Bytes kNote1 = {0x00, 0x90, 0x01, 0x40};
const Bytes kNote2 = {0x60, 0x90, 0x02, 0x40};
const Bytes kNote3 = {0x60, 0x90, 0x03, 0x40};

struct LoopCase {
    const char* name;
    Bytes track;  // the whole track, its end included where it has one
    Sent notes;   // the first notes heard (the key of each note-on) and when
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopMarks : public MusicFilesTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(LoopMarks, LoopingGoesBackWhereTheMarksSay) {
    const LoopCase& c = GetParam();
    Play(smf::Smf(0, 96, {c.track}), false, true);
    kt::AdvanceClockWithMidi(2600, 5);
    Sent sent = Messages();
    ASSERT_GE(sent.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
        EXPECT_EQ((sent[i].first >> 8) & 0xFF, c.notes[i].first) << "note " << i;
        EXPECT_NEAR(static_cast<double>(sent[i].second), static_cast<double>(c.notes[i].second), 2.0)
            << "note " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoopMarks,
    testing::Values(
        // Without an end mark the whole music repeats from its first buffer:
        // the intro before the start mark is heard at every turn.
        LoopCase{"StartWithoutEnd",
                 Cat({kNote1, smf::Text('S'), kNote2, smf::kEndOfTrack}),
                 {{1, 0}, {2, 500}, {1, 500}, {2, 1000}, {1, 1000}, {2, 1500}}},
        // Without a start mark the end mark goes back to the first buffer,
        // and what follows it is never heard.
        LoopCase{"EndWithoutStart",
                 Cat({kNote1, smf::Text('E', 0x60), kNote3, smf::kEndOfTrack}),
                 {{1, 0}, {1, 500}, {1, 1000}, {1, 1500}}},
        // An end mark that ends a track without an end of track is a mark
        // all the same: the music goes back to the start mark.
        LoopCase{"EndMarkEndsATrackWithoutEnd",
                 Cat({kNote1, smf::Text('S'), kNote2, smf::Text('E', 0x60)}),
                 {{1, 0}, {2, 500}, {2, 1500}, {2, 2500}}}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// A conductor track (a tempo of 250000 us per quarter) and the voices in
// tracks 2 and 3, as the format 1 files of most players are written.
const Bytes kConductorFile = smf::Smf(
    1, 96,
    {{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00},
     Cat({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}, smf::kEndOfTrack}),  // on at 0, off at 96
     Cat({{0x30, 0x91, 0x40, 0x50, 0x30, 0x80, 0x40, 0x00}, smf::kEndOfTrack})});

TEST_F(MusicFilesTest, MergedTracksReachTheDeviceInTimeOrderAtTheConductorsTempo) {
    Play(kConductorFile, true, false);
    kt::AdvanceClockWithMidi(1000);
    Sent sent = Messages();
    const Sent expected = {{0x403C90, 0}, {0x504091, 125}, {0x003C90, 250}, {0x004080, 250}};
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].first, expected[i].first) << "message " << i;
        EXPECT_NEAR(static_cast<double>(sent[i].second), static_cast<double>(expected[i].second), 2.0)
            << "message " << i;
    }
    EXPECT_EQ(manager.state, WindowsMusicManager::Stopped);
}

TEST_F(MusicFilesTest, WithoutMergingOnlyTheConductorTrackPlays) {
    Play(kConductorFile, false, false);
    kt::AdvanceClockWithMidi(1000);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
