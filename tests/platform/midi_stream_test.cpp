// MIDI streams: opening, headers, timing of events from division and tempo,
// pause, stop and the completion notices.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "fixture.h"
#include "media_testing.h"

namespace kt = kelm::testing;

namespace {

struct Notices {
  std::mutex lock;
  std::vector<MIDIHDR*> done;
  std::atomic<int> count{0};
};

void CALLBACK Notify(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* notices = reinterpret_cast<Notices*>(instance);
  if (message != MOM_DONE) return;
  std::lock_guard<std::mutex> guard(notices->lock);
  notices->done.push_back(reinterpret_cast<MIDIHDR*>(param1));
  ++notices->count;
}

void PutEvent(std::vector<BYTE>& buffer, DWORD delta, DWORD word, const std::vector<BYTE>& longData = {}) {
  DWORD header[3] = {delta, 0, word};
  const BYTE* p = reinterpret_cast<const BYTE*>(header);
  buffer.insert(buffer.end(), p, p + 12);
  buffer.insert(buffer.end(), longData.begin(), longData.end());
  buffer.resize(buffer.size() + ((4 - longData.size() % 4) % 4), 0);
}

class MidiStreamTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    kt::ClearMidiMessages();
  }
  void TearDown() override {
    if (stream) {
      midiStreamStop(stream);
      for (MIDIHDR& h : headers) midiOutUnprepareHeader(Out(), &h, sizeof h);
      midiStreamClose(stream);
    }
    EXPECT_EQ(kt::OpenMidiStreams(), 0);
    PlatformTest::TearDown();
  }

  HMIDIOUT Out() { return reinterpret_cast<HMIDIOUT>(stream); }

  void Open() {
    UINT device = MIDI_MAPPER;
    ASSERT_EQ(midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&Notify),
                             reinterpret_cast<DWORD_PTR>(&notices), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }

  void SetTiming(DWORD division, DWORD tempo) {
    MIDIPROPTIMEDIV div = {sizeof div, division};
    ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&div), MIDIPROP_SET | MIDIPROP_TIMEDIV),
              MMSYSERR_NOERROR);
    MIDIPROPTEMPO tem = {sizeof tem, tempo};
    ASSERT_EQ(midiStreamProperty(stream, reinterpret_cast<LPBYTE>(&tem), MIDIPROP_SET | MIDIPROP_TEMPO),
              MMSYSERR_NOERROR);
  }

  MIDIHDR* Queue(int i, std::vector<BYTE> events) {
    data[i] = std::move(events);
    MIDIHDR& h = headers[i];
    std::memset(&h, 0, sizeof h);
    h.lpData = reinterpret_cast<LPSTR>(data[i].data());
    h.dwBufferLength = h.dwBytesRecorded = static_cast<DWORD>(data[i].size());
    EXPECT_EQ(midiOutPrepareHeader(Out(), &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiStreamOut(stream, &h, sizeof h), MMSYSERR_NOERROR);
    return &h;
  }

  // Message and due time in whole milliseconds.
  std::vector<std::pair<DWORD, std::uint64_t>> Sent() {
    std::vector<std::pair<DWORD, std::uint64_t>> sent;
    for (const kt::MidiMessage& m : kt::MidiMessages()) sent.emplace_back(m.shortMessage, m.timeUs / 1000);
    return sent;
  }

  HMIDISTRM stream = nullptr;
  Notices notices;
  MIDIHDR headers[2];
  std::vector<BYTE> data[2];
};

TEST_F(MidiStreamTest, NoOutputMeansNoDevice) {
  kt::SetMidiOutputs(0);
  UINT device = MIDI_MAPPER;
  EXPECT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MIDIERR_NODEVICE));
  EXPECT_EQ(midiOutGetNumDevs(), 0u);
  stream = nullptr;
}

TEST_F(MidiStreamTest, EventsAreTimedFromDivisionAndTempo) {
  Open();
  SetTiming(480, 250000);  // a tick is 250000 / 480 µs
  std::vector<BYTE> events;
  PutEvent(events, 0, 0x403C90);
  PutEvent(events, 480, 0x003C80);   // +250 ms
  PutEvent(events, 0, 0x01000000 | 1000000);  // tempo: a quarter note is now 1 s
  PutEvent(events, 240, 0x403E90);   // +500 ms
  PutEvent(events, 960, 0x003E80);   // +2 s
  kt::AdvanceClock(100);
  Queue(0, events);
  ASSERT_EQ(midiStreamRestart(stream), MMSYSERR_NOERROR);
  kt::AdvanceClockWithMidi(3000);
  EXPECT_EQ(Sent(), (std::vector<std::pair<DWORD, std::uint64_t>>{
                        {0x403C90, 100}, {0x003C80, 350}, {0x403E90, 850}, {0x003E80, 2850}}));
  EXPECT_EQ(notices.count.load(), 1);
  EXPECT_TRUE(headers[0].dwFlags & MHDR_DONE);
  EXPECT_FALSE(headers[0].dwFlags & MHDR_INQUEUE);
}

TEST_F(MidiStreamTest, LongMessagesGoOutWhole) {
  Open();
  std::vector<BYTE> events;
  PutEvent(events, 0, MEVT_F_LONG | 6, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  PutEvent(events, 0, 0x02000000);
  Queue(0, events);
  midiStreamRestart(stream);
  kt::AdvanceClockWithMidi(2);
  std::vector<kt::MidiMessage> sent = kt::MidiMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].longMessage, (std::vector<BYTE>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

TEST_F(MidiStreamTest, PauseHoldsTheTimeline) {
  Open();
  SetTiming(96, 500000);
  std::vector<BYTE> events;
  PutEvent(events, 0, 0x403C90);
  PutEvent(events, 96, 0x003C80);  // 500 ms after the first
  Queue(0, events);
  midiStreamRestart(stream);
  kt::AdvanceClockWithMidi(200);
  ASSERT_EQ(midiStreamPause(stream), MMSYSERR_NOERROR);
  kt::AdvanceClockWithMidi(1000);
  EXPECT_EQ(Sent().size(), 1u) << "nothing is sent while paused";
  midiStreamRestart(stream);
  kt::AdvanceClockWithMidi(400);
  EXPECT_EQ(Sent(), (std::vector<std::pair<DWORD, std::uint64_t>>{{0x403C90, 0}, {0x003C80, 1500}}));
}

TEST_F(MidiStreamTest, StopReturnsEveryQueuedHeader) {
  Open();
  std::vector<BYTE> events;
  PutEvent(events, 0, 0x403C90);
  PutEvent(events, 10000, 0x003C80);
  Queue(0, events);
  Queue(1, events);
  midiStreamRestart(stream);
  kt::AdvanceClockWithMidi(5);
  EXPECT_EQ(midiOutUnprepareHeader(Out(), &headers[0], sizeof(MIDIHDR)), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  ASSERT_EQ(midiStreamStop(stream), MMSYSERR_NOERROR);
  ASSERT_TRUE(kt::SettleMidi());
  EXPECT_EQ(notices.count.load(), 2);
  for (MIDIHDR& h : headers) {
    EXPECT_TRUE(h.dwFlags & MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(Out(), &h, sizeof h), MMSYSERR_NOERROR);
  }
}

TEST_F(MidiStreamTest, HeadersMustBePrepared) {
  Open();
  std::vector<BYTE> events;
  PutEvent(events, 0, 0x403C90);
  MIDIHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(events.data());
  h.dwBufferLength = h.dwBytesRecorded = static_cast<DWORD>(events.size());
  EXPECT_EQ(midiStreamOut(stream, &h, sizeof h), static_cast<MMRESULT>(MIDIERR_UNPREPARED));
  EXPECT_EQ(midiStreamClose(reinterpret_cast<HMIDISTRM>(&h)), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST_F(MidiStreamTest, ATruncatedEventEndsItsHeader) {
  Open();
  std::vector<BYTE> events;
  PutEvent(events, 0, 0x403C90);
  PutEvent(events, 0, MEVT_F_LONG | 100, {0xF0, 0xF7});  // says 100 bytes, holds 4
  events.resize(events.size() + 2, 0);
  Queue(0, events);
  midiStreamRestart(stream);
  kt::AdvanceClockWithMidi(2);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(notices.count.load(), 1);
}

// A callback that queues its finished header again, as a refill inside the
// notice would.
struct Resubmit {
  std::atomic<MMRESULT> result{MMSYSERR_NOERROR};
  std::atomic<int> calls{0};
};

void CALLBACK SubmitFromNotice(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != MOM_DONE) return;
  auto* resubmit = reinterpret_cast<Resubmit*>(instance);
  resubmit->result = midiStreamOut(reinterpret_cast<HMIDISTRM>(out), reinterpret_cast<MIDIHDR*>(param1), sizeof(MIDIHDR));
  ++resubmit->calls;
}

TEST_F(MidiStreamTest, OutFromInsideItsOwnCallbackIsRefused) {
  Resubmit resubmit;
  auto playOnce = [&] {
    UINT device = MIDI_MAPPER;
    ASSERT_EQ(midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&SubmitFromNotice),
                             reinterpret_cast<DWORD_PTR>(&resubmit), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<BYTE> events;
    PutEvent(events, 0, 0x403C90);
    Queue(0, events);
    midiStreamRestart(stream);
    kt::AdvanceClockWithMidi(5);
  };
#ifdef NDEBUG
  playOnce();
  EXPECT_EQ(resubmit.calls.load(), 1) << "the refused header must not come back again";
  EXPECT_EQ(resubmit.result.load(), static_cast<MMRESULT>(MMSYSERR_HANDLEBUSY));
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_TRUE(headers[0].dwFlags & MHDR_DONE);
  EXPECT_FALSE(headers[0].dwFlags & MHDR_INQUEUE);
  // From any other thread the same header goes out again.
  EXPECT_EQ(midiStreamOut(stream, &headers[0], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  midiStreamStop(stream);
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(playOnce(), "inside the stream's own callback");
#endif
}

TEST_F(MidiStreamTest, ShortMessagesOnTheStreamGoOutAtOnce) {
  Open();
  kt::AdvanceClock(42);
  EXPECT_EQ(midiOutShortMsg(Out(), 0x640BB3), MMSYSERR_NOERROR);
  EXPECT_EQ(Sent(), (std::vector<std::pair<DWORD, std::uint64_t>>{{0x640BB3, 42}}));
}

}  // namespace
