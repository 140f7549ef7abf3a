// The music manager playing converted files through a MIDI stream of the
// test host: timing, looping, pause and resume, stop, the fade, and a machine
// without MIDI output.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "kelmwmid.h"
#include "media_testing.h"

namespace kt = kelm::testing;
using kelmwmid::WindowsMusic;
using kelmwmid::WindowsMusicManager;
using Bytes = std::vector<unsigned char>;

namespace {

// Appends the low count bytes of value, most significant first, as MIDI files store numbers:
// PutBig(out, 480, 2) adds 0x01, 0xE0. Higher bytes of a larger value are dropped.
void PutBig(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A format 0 file of one track.
Bytes Smf(std::uint32_t division, const Bytes& track) {
    // The header's body is 6 bytes: format 0 and one track stand here, and the two division bytes
    // that PutBig adds next complete it.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    PutBig(out, division, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The 4 added bytes are the end of track event appended below, so callers pass their events
    // without one. The 11 bytes of kLongTrack give a chunk length of 15.
    PutBig(out, static_cast<std::uint32_t>(track.size() + 4), 4);
    out.insert(out.end(), track.begin(), track.end());
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

// A note, then one so far away that nothing else is due while a test runs.
const Bytes kLongTrack = {0x00, 0x90, 0x3C, 0x40, 0x8F, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x00};

// A text event of length 1 at delta 0, so a mark falls on the same tick as the event before it and
// adds no time to the track.
Bytes Text(char mark) { return {0x00, 0xFF, 0x01, 0x01, static_cast<unsigned char>(mark)}; }

// Short messages sent, with their due times in milliseconds.
using Sent = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

// Copies what the host has recorded since the last ClearMidiMessages. Microseconds are cut down to
// whole milliseconds, one reason why the tests compare times with a tolerance. A message is packed
// with its status in the low byte: 0x403C90 is 90 3C 40.
Sent Messages() {
    Sent sent;
    for (const kt::MidiMessage& m : kt::MidiMessages()) sent.emplace_back(m.shortMessage, m.timeUs / 1000);
    return sent;
}

// Drops the times, so that the messages can be compared exactly while their times are compared
// with a tolerance.
std::vector<std::uint32_t> Words(const Sent& sent) {
    std::vector<std::uint32_t> words;
    for (const auto& s : sent) words.push_back(s.first);
    return words;
}

// Startup is left to each test, because some must remove the MIDI output or arm a fault before the
// stream is opened.
class MusicManagerTest : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        kt::ClearMidiMessages();
    }

    void TearDown() override {
        // Runs for tests that have already closed the stream or shut down too, so Shutdown must
        // bear being repeated. The counts below are read before ResetDesktop, while they still
        // tell what the test left open.
        manager.Shutdown();
        EXPECT_EQ(kt::OpenMidiStreams(), 0);
        EXPECT_EQ(kt::Live().timerPeriods, 0);
        kt::ResetDesktop();
    }

    // The music keeps a pointer to its file, so the bytes are copied into a list, whose elements
    // stay where they are when more are added. The data must be set before Add, which converts it:
    // the buffers can be inspected as soon as this returns, and a file that is refused makes Add
    // throw.
    WindowsMusic* Attach(const Bytes& file) {
        files.push_back(file);
        auto* music = static_cast<WindowsMusic*>(manager.CreateMusic());
        music->data = &files.back();
        manager.Add(music);
        manager.current = music;
        return music;
    }

    // Counts buffers submitted to the stream as far as the trace holds them, so a test enables or
    // clears the trace just before the step it measures.
    int StreamOuts() { return static_cast<int>(kt::Trace("midiStreamOut").size()); }

    WindowsMusicManager manager;
    std::list<Bytes> files;
};

TEST_F(MusicManagerTest, PlaysAtTheDivisionAndTempo) {
    manager.Startup();
    ASSERT_EQ(manager.state, WindowsMusicManager::Open);
    // Division 480 at the starting 120 beats per minute: 480 ticks are 500 ms.
    Attach(Smf(480, {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00,   // +480 ticks
                     0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,                // 1 s per quarter
                     0x81, 0x70, 0x90, 0x3E, 0x40}));                         // +240 ticks
    // Starting the music at 1000 rather than 0 shows that due times count from Play, not from the
    // opening of the stream.
    kt::AdvanceClock(1000);
    manager.Play();
    kt::AdvanceClockWithMidi(2000);
    Sent sent = Messages();
    ASSERT_EQ(Words(sent), (std::vector<std::uint32_t>{0x403C90, 0x003C80, 0x403E90}));
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, 500 ms at the starting tempo. The tempo
    // 0x0F4240 is 1000000 us per quarter, so the next 240 ticks, half a quarter, last 500 ms as
    // well.
    std::uint64_t expected[] = {1000, 1500, 2000};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(sent[i].second), expected[i], 2.0) << "message " << i;
    EXPECT_EQ(manager.state, WindowsMusicManager::Stopped);
}

TEST_F(MusicManagerTest, OneBufferIsQueuedOnceWithoutLoopAndTwiceWithIt) {
    manager.Startup();
    Attach(Smf(96, kLongTrack));
    kt::EnableTrace();
    manager.Play();
    // Without loop the state is Stopped as soon as the last buffer is queued, while its notes are
    // still to be played. Stopped therefore doesn't mean that the device has finished.
    EXPECT_EQ(manager.state, WindowsMusicManager::Stopped);
    EXPECT_EQ(StreamOuts(), 1);

    manager.Stop();
    kt::ClearTrace();
    manager.loop = true;
    manager.Play();
    EXPECT_EQ(manager.state, WindowsMusicManager::Playing);
    // With loop the same buffer is queued a second time behind itself, so the music has something
    // to go on with when the first pass ends.
    EXPECT_EQ(StreamOuts(), 2);
}

TEST_F(MusicManagerTest, LoopsBetweenTheMarks) {
    manager.Startup();
    Bytes track = {0x00, 0x90, 0x01, 0x40};  // intro
    Bytes s = Text('S'), e = Text('E');
    track.insert(track.end(), s.begin(), s.end());
    track.insert(track.end(), {0x60, 0x90, 0x02, 0x40});  // the loop
    track.insert(track.end(), e.begin(), e.end());
    track.insert(track.end(), {0x00, 0x90, 0x03, 0x40});  // heard only without loop
    WindowsMusic* music = Attach(Smf(96, track));
    // The marks cut the track into three buffers: the intro, the loop and the rest.
    ASSERT_EQ(music->buffers.size(), 3u);
    manager.loop = true;
    manager.Play();
    // The loop lasts 0x60 = 96 ticks, 500 ms at division 96, with its note at the end. Note 1 is
    // due at 0 and note 2 at 500, 1000 and 1500, so 1600 ms covers the four messages compared
    // below.
    kt::AdvanceClockWithMidi(1600, 5);
    std::vector<std::uint32_t> words = Words(Messages());
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 4),
              (std::vector<std::uint32_t>{0x400190, 0x400290, 0x400290, 0x400290}));
    for (std::uint32_t w : words) EXPECT_NE(w, 0x400390u) << "the part after the loop end was played";
}

TEST_F(MusicManagerTest, PauseHoldsAndResumeGoesOn) {
    manager.Startup();
    manager.loop = true;
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}));  // off 500 ms after on
    manager.Play();
    kt::AdvanceClockWithMidi(100);
    manager.Pause();
    EXPECT_EQ(manager.state, WindowsMusicManager::Paused);
    manager.Play();  // nothing while paused
    EXPECT_EQ(manager.state, WindowsMusicManager::Paused);
    kt::AdvanceClockWithMidi(1000);
    // The note-on from before the pause is still the only message, although the clock has passed
    // the 500 ms at which the note-off would have been due.
    EXPECT_EQ(Messages().size(), 1u);
    manager.Resume();
    EXPECT_EQ(manager.state, WindowsMusicManager::Playing);
    kt::AdvanceClockWithMidi(450);
    Sent sent = Messages();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, 0x003C80u);
    // 100 ms were played before the pause, which held the stream from 100 to 1100. The remaining
    // 400 ms put the note-off at 1500.
    EXPECT_NEAR(static_cast<double>(sent[1].second), 1500.0, 2.0);
}

TEST_F(MusicManagerTest, ABufferThatFinishesAsAPauseBeginsIsRefilledOnResume) {
    manager.Startup();
    manager.loop = true;
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}));  // a buffer of 83 ms
    manager.Play();
    manager.Pause();
    // Tracing starts after Play, so the two submissions it made are not counted.
    kt::EnableTrace();
    // The stream runs on behind the manager's back, as it does between a
    // buffer's end and the pause: the first buffer finishes while Paused.
    midiStreamRestart(manager.stream);
    // 100 ms is longer than one buffer of 83 ms but shorter than two, so exactly one buffer
    // finishes and one refill falls due.
    kt::AdvanceClockWithMidi(100, 5);
    midiStreamPause(manager.stream);
    EXPECT_EQ(StreamOuts(), 0) << "nothing is submitted while paused";
    manager.Resume();
    // The refill is made by the manager's worker thread, so the count is read only after the host
    // has settled.
    ASSERT_TRUE(kt::SettleMidi());
    EXPECT_EQ(StreamOuts(), 1) << "the refill the pause held";
    EXPECT_EQ(manager.state, WindowsMusicManager::Playing);
}

TEST_F(MusicManagerTest, PauseAndResumeOnlyInTheirStates) {
    manager.Startup();
    Attach(Smf(96, kLongTrack));
    kt::EnableTrace();
    manager.Pause();  // Open
    manager.Resume();
    manager.loop = true;
    manager.Play();
    manager.Resume();  // Playing
    manager.Stop();
    manager.Pause();  // Stopped
    // The two early calls, the Resume while Playing and the Pause after Stop must not reach the
    // device. What remains is one restart from Play and one pause from Stop.
    EXPECT_TRUE(kt::Trace("midiStreamPause").size() == 1u) << kt::TraceText();
    EXPECT_EQ(kt::Trace("midiStreamRestart").size(), 1u) << kt::TraceText();
}

TEST_F(MusicManagerTest, StopSubmitsNothingMore) {
    manager.Startup();
    manager.loop = true;
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}));
    manager.Play();
    kt::AdvanceClockWithMidi(300, 5);
    manager.Stop();
    kt::EnableTrace();
    // The baseline is taken after Stop. The next 300 ms span more than three 83 ms buffers, so a
    // refill still being made would show up as a submission or a message.
    std::size_t sent = Messages().size();
    kt::AdvanceClockWithMidi(300, 5);
    EXPECT_EQ(StreamOuts(), 0);
    EXPECT_EQ(Messages().size(), sent);

    // Play after Stop starts from the beginning.
    kt::ClearMidiMessages();
    manager.Play();
    // The first note is at tick 0, so 1 ms is enough to hear whether the music began again at its
    // start.
    kt::AdvanceClockWithMidi(1);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0].first, 0x403C90u);
}

TEST_F(MusicManagerTest, FadeSendsHalfAtHalfTimeAndNothingAfterItEnds) {
    manager.Startup();
    manager.loop = true;
    Attach(Smf(96, kLongTrack));
    manager.Play();
    kt::SetClock(10000);
    manager.BeginFade(1000);
    kt::SetClock(10500);
    ASSERT_TRUE(kt::SettleMidi());
    // Removes the note-on that Play sent, leaving only what the fade sends.
    kt::ClearMidiMessages();
    manager.Update(nullptr);
    Sent sent = Messages();
    ASSERT_EQ(sent.size(), 1u);
    // 0xB0 is a control change, 0x0B the expression controller and 0x32 the value 50, reached 500
    // ms into a fade of 1000. One Update sends to one channel only, which is added to the low four
    // bits of the status.
    EXPECT_EQ(sent[0].first, 0x320BB0u + manager.fadeStep % 16) << "expression 50 on the step's channel";

    // One millisecond past the end of the fade. The second Update shows that the manager stays
    // silent after the one that ends it.
    kt::SetClock(11001);
    kt::ClearMidiMessages();
    manager.Update(nullptr);
    manager.Update(nullptr);
    EXPECT_FALSE(manager.fading);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MusicManagerTest, ChannelVolumeOnlyWhilePlaying) {
    manager.Startup();
    manager.loop = true;
    Attach(Smf(96, kLongTrack));
    manager.SetChannelVolume(3, 80);  // Open
    manager.Play();
    ASSERT_TRUE(kt::SettleMidi());
    manager.Pause();
    manager.SetChannelVolume(3, 80);
    // The calls made while Open and Paused are dropped, not kept for later: after Resume only the
    // third call adds a message, 0x500BB3, which is expression 80 (0x50) on channel 3.
    EXPECT_EQ(Words(Messages()), (std::vector<std::uint32_t>{0x403C90}));
    manager.Resume();
    manager.SetChannelVolume(3, 80);
    EXPECT_EQ(Words(Messages()), (std::vector<std::uint32_t>{0x403C90, 0x500BB3}));
}

TEST_F(MusicManagerTest, ClosingWhilePausedOrAfterTheEndIsClean) {
    manager.Startup();
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}));
    manager.Play();
    manager.Pause();
    // The buffer is still queued in the paused stream here, so closing has to get it back from the
    // device before it can be released.
    EXPECT_NO_THROW(manager.CloseStream());
    EXPECT_EQ(manager.state, WindowsMusicManager::Closed);

    // Ended without loop, its buffer still queued.
    manager.OpenStream();
    // The music attached before the stream was closed plays again on the new one without another
    // Add.
    manager.Play();
    ASSERT_EQ(manager.state, WindowsMusicManager::Stopped);
    EXPECT_NO_THROW(manager.CloseStream());
}

TEST_F(MusicManagerTest, NoMidiOutputLeavesTheManagerClosedAndSilent) {
    kt::SetMidiOutputs(0);
    manager.Startup();
    EXPECT_EQ(manager.state, WindowsMusicManager::Closed);
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40}));
    kt::EnableTrace();
    manager.Play();
    manager.Pause();
    manager.Resume();
    manager.Stop();
    manager.CloseStream();
    // rfind with position 0 matches only at the start of the name, so this rejects calls whose
    // names begin with "midi" and lets other system calls pass. Startup's own calls came before
    // the trace.
    for (const kt::Call& call : kt::Trace()) EXPECT_NE(call.name.rfind("midi", 0), 0u) << call.ToString();
}

TEST_F(MusicManagerTest, RefillWorkerLivesWithTheStream) {
    manager.Startup();
    // Its wake-up event and its thread.
    EXPECT_EQ(kt::Live().kernelHandles, 2);
    manager.CloseStream();
    EXPECT_EQ(kt::Live().kernelHandles, 0);
    manager.OpenStream();
    EXPECT_EQ(kt::Live().kernelHandles, 2);
    manager.Shutdown();
    EXPECT_EQ(kt::Live().kernelHandles, 0);

    // Without its worker the stream is not opened, and the manager stays silent.
    for (const char* entry : {"CreateEventA", "CreateThread"}) {
        SCOPED_TRACE(entry);
        // The next call of this entry returns 0, which both functions use for failure. When the
        // thread is refused the event already exists, so the handle count of 0 below also proves
        // that it was released.
        kt::FailNext(entry, 1, 0, ERROR_NOT_ENOUGH_MEMORY);
        manager.Startup();
        EXPECT_EQ(manager.state, WindowsMusicManager::Closed);
        EXPECT_EQ(kt::OpenMidiStreams(), 0);
        EXPECT_EQ(kt::Live().kernelHandles, 0);
        manager.Shutdown();
    }
}

TEST_F(MusicManagerTest, MusicWithoutBuffersIsNeverPlayed) {
    manager.Startup();
    // A valid header that announces no tracks. Add accepts it and leaves the music without
    // buffers, unlike a file with a wrong tag, which throws.
    Bytes empty = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96};
    WindowsMusic* music = Attach(empty);
    EXPECT_TRUE(music->buffers.empty());
    kt::EnableTrace();
    manager.Play();
    EXPECT_EQ(manager.state, WindowsMusicManager::Open);
    EXPECT_TRUE(kt::Trace().empty()) << kt::TraceText();
}

TEST_F(MusicManagerTest, RefusedFileKeepsTheBuffersItHad) {
    manager.Startup();
    WindowsMusic* music = Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40}));
    ASSERT_EQ(music->buffers.size(), 1u);
    Bytes bad = {'M', 'T', 'h', 'x'};
    music->data = &bad;
    // Taken out first so that the second Add converts the new data. As that conversion fails, the
    // single buffer from the first Add must remain.
    manager.Remove(music);
    EXPECT_THROW(manager.Add(music), kelm_exception);
    EXPECT_EQ(music->buffers.size(), 1u);
    // The music points at the local bad and is still the current one, so it is taken out, deleted
    // and cleared from current before TearDown shuts the manager down.
    manager.Remove(music);
    delete music;
    manager.current = nullptr;
}

// The system call made to fail and the text the exception must begin with. The error code is
// appended by the test.
struct FailureCase {
    const char* entry;
    const char* message;
};

class MusicFailure : public MusicManagerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(MusicFailure, ReportsTheTextAndTheCode) {
    manager.Startup();
    Attach(Smf(96, {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}));
    manager.loop = true;
    // Armed after Startup and Attach, so that the fault hits the step chosen below and not the
    // setup. The stream is already open by then, which is why the faults in opening and preparing
    // need it closed and opened again.
    kt::FailNext(GetParam().entry, 1, 11);
    try {
        std::string entry = GetParam().entry;
        if (entry == "midiStreamOpen" || entry == "midiOutPrepareHeader") {
            manager.CloseStream();
            manager.OpenStream();
        } else if (entry == "midiStreamPause") {
            manager.Play();
            manager.Pause();
        } else if (entry == "midiOutUnprepareHeader" || entry == "midiStreamClose") {
            manager.CloseStream();
        } else {
            // Setting the division, restarting and submitting all happen within Play, so one call
            // reaches each of these faults.
            manager.Play();
        }
        FAIL() << "expected \"" << GetParam().message << "\"";
    } catch (const kelm_exception& e) {
        // The message is the text, a space and the code the failed call returned, here 11.
        EXPECT_EQ(e.message(), std::string(GetParam().message) + " 11");
    }
    // Cleared before TearDown, whose Shutdown uses the same entries and must still leave no stream
    // open after the failure.
    kt::ClearFaults();
}

// The entry also names the test, so it must be unique in this list and made of characters allowed
// in a test name.
INSTANTIATE_TEST_SUITE_P(Entries, MusicFailure,
                         testing::Values(FailureCase{"midiStreamOpen", "MIDIストリームをオープンできません"},
                                         FailureCase{"midiOutPrepareHeader", "MIDIヘッダをprepareできません"},
                                         FailureCase{"midiStreamProperty", "MIDIストリームのDivisionを設定できません"},
                                         FailureCase{"midiStreamRestart", "MIDIストリームをリスタートできません"},
                                         FailureCase{"midiStreamOut", "演奏を継続できません"},
                                         FailureCase{"midiStreamPause", "MIDIをポーズできません"},
                                         FailureCase{"midiStreamClose", "MIDIストリームをクローズできません"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.entry); });

}  // namespace
