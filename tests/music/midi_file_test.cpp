// Reading Standard MIDI Files into stream buffers, from small files built here.
#include "midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelm_exception.h"
#include "smf_builder.h"

using kelmwmid::MidiStreamData;
using kelmwmid::ReadStandardMidiFile;
using Bytes = std::vector<unsigned char>;

namespace {

using smf::Cat;
using smf::kEndOfTrack;
using smf::Smf;

// One stream event as decoded from a buffer.
struct StreamEvent {
    // Ticks since the event before it. Buffers follow on from each other, so in a later buffer the
    // first delta counts from the end of the previous one.
    std::uint32_t delta;
    // For a short event the status is in the lowest byte with the data above it: 90 3C 64 becomes
    // 0x643C90. A tempo has 1 in the top byte and its three data bytes below, so 07 A1 20 becomes
    // 0x0107A120. A long message has a flag at the top and its unpadded length in the low 24 bits.
    std::uint32_t word;
    Bytes message;  // long messages: the bytes after the header, padding included

    // EXPECT_EQ on vectors of events compares them with this.
    bool operator==(const StreamEvent& o) const {
        return delta == o.delta && word == o.word && message == o.message;
    }
};

// GoogleTest uses this to print events when a comparison fails. It returns the stream to decimal
// after the word, because std::hex would otherwise stay in force for the numbers that follow.
std::ostream& operator<<(std::ostream& os, const StreamEvent& e) {
    os << "{delta " << e.delta << ", word 0x" << std::hex << e.word << std::dec;
    if (!e.message.empty()) os << ", " << e.message.size() << " message bytes";
    return os << "}";
}

// Puts four bytes together with the lowest first, whatever the byte order of the host. The last
// byte is widened to an unsigned type before its shift: as a promoted int, a value from 0x80 up
// would be shifted into the sign bit. The caller must have four bytes left from at.
std::uint32_t Little(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Walks one buffer from event to event. Each has a header of 12 bytes (delta, stream identifier,
// word), and a long message is followed by its bytes, padded to a multiple of four. The position
// after the last event must be exactly the end of the buffer, or the loop takes the rest for
// another header.
std::vector<StreamEvent> Decode(const Bytes& buffer) {
    std::vector<StreamEvent> events;
    std::size_t at = 0;
    while (at < buffer.size()) {
        EXPECT_LE(at + 12, buffer.size()) << "a stream event header is cut off";
        EXPECT_EQ(Little(buffer, at + 4), 0u) << "stream identifier";
        StreamEvent e{Little(buffer, at), Little(buffer, at + 8), {}};
        at += 12;
        if (e.word & kelmwmid::kEventLong) {
            // Rounds the length up to a multiple of four: 6 gives (6 + 3) & ~3 = 8, and 8 stays 8.
            // Stepping by the unpadded length would leave the next header misaligned.
            std::size_t padded = ((e.word & 0xFFFFFF) + 3) & ~std::size_t{3};
            e.message.assign(buffer.begin() + at, buffer.begin() + at + padded);
            at += padded;
        }
        events.push_back(e);
    }
    return events;
}

// Joins the events of all buffers, which hides where one ends and the next begins. Tests about the
// splitting look at data.buffers instead.
std::vector<StreamEvent> DecodeAll(const MidiStreamData& data) {
    std::vector<StreamEvent> events;
    for (const Bytes& buffer : data.buffers) {
        std::vector<StreamEvent> part = Decode(buffer);
        events.insert(events.end(), part.begin(), part.end());
    }
    return events;
}

// Leaves the choice of tracks at its default, for which the tests below expect the events of the
// first track only. ReadMerged is its counterpart for all tracks.
MidiStreamData Read(const Bytes& file) { return ReadStandardMidiFile(file.data(), file.size()); }

// The word of an event that sounds nothing and only passes time. The expected lists have one at
// the end of a track and before each loop mark, with the ticks left up to that point as its delta.
constexpr std::uint32_t kNop = kelmwmid::kEventNop;

// One file and the events it must become, over all buffers. The name becomes part of the test's
// name, so GoogleTest wants it unique within its table and made of letters, digits and
// underscores.
struct ConversionCase {
    const char* name;
    Bytes file;
    std::vector<StreamEvent> expected;
};

// Adds nothing to the base; the separate type gives this table its own suite, so that the merge
// table can use the same kind of case with another way of reading.
class MidiConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(MidiConversion, WritesTheFirstTracksEvents) {
    const ConversionCase& c = GetParam();
    MidiStreamData data = Read(c.file);
    EXPECT_EQ(DecodeAll(data), c.expected);
}

// A skipped event must not lose its time: the track name at 0x64 and the note 0x14 later give one
// event with delta 100 + 20 = 120, and the short tempo passes its 0x10 on to make 0x20. In the
// system exclusive row the file counts five bytes after F0; the stream counts F0 too, so the word
// says 6 and two zeros pad the message to 8. A track's end writes a kNop, while a track that
// simply stops writes none.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiConversion,
    testing::Values(
        ConversionCase{"Format0EveryEvent",
                       Smf(0, 480, {Cat({{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x10, 0xC1, 0x05,
                                          0x05, 0xE2, 0x00, 0x40, 0x00, 0xF8},
                                         kEndOfTrack})}),
                       {{0, 0x643C90, {}},
                        {0x60, 0x003C80, {}},
                        {0x10, 0x05C1, {}},
                        {0x05, 0x4000E2, {}},
                        {0, 0xF8, {}},
                        {0, kNop, {}}}},
        ConversionCase{"Format1OnlyFirstTrack",
                       Smf(1, 96,
                           {Cat({{0x00, 0x90, 0x40, 0x7F}, kEndOfTrack}),
                            Cat({{0x00, 0x91, 0x41, 0x7F}, kEndOfTrack}),
                            Cat({{0x00, 0x92, 0x42, 0x7F}, kEndOfTrack})}),
                       {{0, 0x7F4090, {}}, {0, kNop, {}}}},
        ConversionCase{"RunningStatusWrittenExplicitly",
                       Smf(0, 96, {Cat({{0x00, 0x91, 0x3C, 0x40, 0x10, 0x3E, 0x41, 0x10, 0x3C, 0x00}, kEndOfTrack})}),
                       {{0, 0x403C91, {}}, {0x10, 0x413E91, {}}, {0x10, 0x003C91, {}}, {0, kNop, {}}}},
        ConversionCase{"SkippedMetaCarriesItsDelta",
                       Smf(0, 96, {Cat({{0x64, 0xFF, 0x03, 0x03, 'P', 'i', 'e', 0x14, 0x90, 0x3C, 0x40}, kEndOfTrack})}),
                       {{120, 0x403C90, {}}, {0, kNop, {}}}},
        ConversionCase{"SystemExclusivePadded",
                       Smf(0, 96, {Cat({{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, kEndOfTrack})}),
                       {{0, 0x80000006, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0x00}}, {0, kNop, {}}}},
        ConversionCase{"TempoWord",
                       Smf(0, 96, {Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEndOfTrack})}),
                       {{0, 0x0107A120, {}}, {0, kNop, {}}}},
        ConversionCase{"MetaWithTwoByteLengthSteppedOver",
                       [] {
                           // A length in groups of seven bits, the high bit marking that more
                           // follow: 0x81 0x48 is 1 * 128 + 72 = 200.
                           Bytes track = {0x00, 0xFF, 0x7F, 0x81, 0x48};  // length 200
                           // The filler has the value of a note status, so a reader that took the
                           // length wrongly and landed inside it would produce events that are not
                           // expected.
                           track.resize(track.size() + 200, 0x90);
                           return Smf(0, 96, {Cat({track, {0x05, 0x90, 0x3C, 0x40}, kEndOfTrack})});
                       }(),
                       {{5, 0x403C90, {}}, {0, kNop, {}}}},
        ConversionCase{"OtherLengthsOfSystemMessages",
                       // 0xF7 with three bytes goes out as its status alone; 0xF2 with two, whole.
                       Smf(0, 96, {Cat({{0x00, 0xF7, 0x03, 0x01, 0x02, 0x03, 0x00, 0xF2, 0x11, 0x22, 0x00, 0xF3, 0x05},
                                        kEndOfTrack})}),
                       {{0, 0xF7, {}}, {0, 0x2211F2, {}}, {0, 0x05F3, {}}, {0, kNop, {}}}},
        ConversionCase{"ShortTempoSkipped",
                       Smf(0, 96, {Cat({{0x10, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x10, 0x90, 0x3C, 0x40}, kEndOfTrack})}),
                       {{0x20, 0x403C90, {}}, {0, kNop, {}}}},
        ConversionCase{"EventsAfterEndOfTrackIgnored",
                       Smf(0, 96, {Cat({kEndOfTrack, {0x00, 0x90, 0x3C, 0x40}})}),
                       {{0, kNop, {}}}},
        ConversionCase{"TrackWithoutEndStopsAtItsLastEvent",
                       Smf(1, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00}, kEndOfTrack}),
                       {{0, 0x403C90, {}}, {0, 0x003C80, {}}}},
        ConversionCase{"NoTrackAtAll", Smf(0, 96, {}), {}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(MidiFile, DivisionIsTakenFromTheHeader) {
    // 1920 is the largest division accepted; the refusal table has 1921 as the first one too many.
    EXPECT_EQ(Read(Smf(0, 1920, {kEndOfTrack})).division, 1920);
    EXPECT_EQ(Read(Smf(1, 1, {kEndOfTrack})).division, 1);
}

// A text event of the single letter S or E closes the current buffer, even an otherwise empty one,
// with a kNop, and what follows goes into a new buffer.
TEST(MidiFile, LoopMarksBeginNewBuffers) {
    MidiStreamData data = Read(Smf(0, 96,
                                   {Cat({{0x00, 0xFF, 0x01, 0x01, 'S', 0x00, 0x90, 0x3C, 0x40, 0x60, 0xFF, 0x01, 0x01,
                                          'E', 0x00, 0x80, 0x3C, 0x00},
                                         kEndOfTrack})}));
    // Fatal, because the buffers are indexed below.
    ASSERT_EQ(data.buffers.size(), 3u);
    EXPECT_EQ(Decode(data.buffers[0]), (std::vector<StreamEvent>{{0, kNop, {}}}));
    // The wait of 0x60 up to the E stays in this buffer as its kNop, so playing the buffer again
    // takes the full length of the loop, and the buffer after it starts at delta 0.
    EXPECT_EQ(Decode(data.buffers[1]), (std::vector<StreamEvent>{{0, 0x403C90, {}}, {0x60, kNop, {}}}));
    EXPECT_EQ(Decode(data.buffers[2]), (std::vector<StreamEvent>{{0, 0x003C80, {}}, {0, kNop, {}}}));
    // Both values are buffer indices: loopStart is the buffer that begins at S, and loopEnd is the
    // first one after E, so the loop is made of the buffers from 1 up to but not including 2.
    EXPECT_EQ(data.loopStart, std::optional<std::size_t>(1));
    EXPECT_EQ(data.loopEnd, std::optional<std::size_t>(2));
}

// The text must be exactly one letter and in upper case: neither two letters S nor a small s
// splits the buffer or sets a mark.
TEST(MidiFile, OtherTextsAreNoMarks) {
    MidiStreamData data =
        Read(Smf(0, 96, {Cat({{0x00, 0xFF, 0x01, 0x02, 'S', 'S', 0x00, 0xFF, 0x01, 0x01, 's'}, kEndOfTrack})}));
    EXPECT_EQ(data.buffers.size(), 1u);
    EXPECT_FALSE(data.loopStart);
    EXPECT_FALSE(data.loopEnd);
}

TEST(MidiFile, MarkAtTheEndOfATrackWithoutEndPointsPastTheLastBuffer) {
    MidiStreamData data = Read(Smf(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 'E'}}));
    EXPECT_EQ(data.buffers.size(), 1u);
    // The E closes buffer 0 and no event comes after it, so the index equals the number of
    // buffers. Code using loopEnd has to allow for that before indexing with it.
    EXPECT_EQ(data.loopEnd, std::optional<std::size_t>(1));
}

TEST(MidiFile, BufferClosesBeforeTheEventThatWouldReachTheLimit) {
    // 2730 short events fill 32760 bytes; the 2731st would reach 32772.
    Bytes track;
    // Each event passes one tick, so the delta checked in the second buffer shows that the time of
    // the moved event went along with it.
    for (int i = 0; i < 2731; ++i) track.insert(track.end(), {0x01, 0x90, 0x3C, 0x40});
    MidiStreamData data = Read(Smf(0, 96, {Cat({track, kEndOfTrack})}));
    ASSERT_EQ(data.buffers.size(), 2u);
    // Exactly the short events and no kNop: a buffer closed for its size, unlike one closed at a
    // loop mark, gets no event added.
    EXPECT_EQ(data.buffers[0].size(), 2730u * 12);
    EXPECT_EQ(Decode(data.buffers[1]), (std::vector<StreamEvent>{{1, 0x403C90, {}}, {0, kNop, {}}}));
}

TEST(MidiFile, LongMessageMovesToTheNextBufferWithItsCarriedDelta) {
    // Two short events, a skipped meta, then a sysex of 32739 bytes (32740
    // padded): 24 + 12 + 32740 reaches the limit, so the sysex starts buffer 2.
    Bytes track = {0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00, 0x05, 0xFF, 0x03, 0x00, 0x07, 0xF0, 0x81, 0xFF, 0x62};
    // The length 0x81 0xFF 0x62 is 16384 + 127 * 128 + 98 = 32738 data bytes; with the F0 in front
    // the message has the 32739 bytes checked below.
    track.resize(track.size() + 32738, 0x11);
    MidiStreamData data = Read(Smf(0, 96, {Cat({track, kEndOfTrack})}));
    ASSERT_EQ(data.buffers.size(), 2u);
    // Two short events of 12 bytes each. The time of the skipped meta event is not written here
    // but waits for the next event.
    EXPECT_EQ(data.buffers[0].size(), 24u);
    std::vector<StreamEvent> second = Decode(data.buffers[1]);
    ASSERT_EQ(second.size(), 2u);
    // 5 ticks from the skipped meta event and 7 of the message's own. Closing the buffer in
    // between must not drop the carried part.
    EXPECT_EQ(second[0].delta, 12u);
    // The flag for a long message plus the length without padding.
    EXPECT_EQ(second[0].word, 0x80000000u + 32739);
    EXPECT_EQ(second[1], (StreamEvent{0, kNop, {}}));
}

// Reads a file with all its tracks brought together into one stream.
MidiStreamData ReadMerged(const Bytes& file) {
    return ReadStandardMidiFile(file.data(), file.size(), kelmwmid::MidiTracks::Merged);
}

class MidiMerge : public testing::TestWithParam<ConversionCase> {};

TEST_P(MidiMerge, WritesEveryTracksEventsInTimeOrder) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(DecodeAll(ReadMerged(c.file)), c.expected);
}

// The first row has events at ticks 0, 0, 48, 48, 96, 96 and 144, which gives the deltas 0, 0, 48,
// 0, 48, 0 and 48. The last track ends at 48 + 48 + 112 = 208, so the single closing kNop comes 64
// ticks after the last note. The second track's tempo at 96 is missing from the result, as is the
// note after its end: only the conductor's tempos count. Running status belongs to each track, or
// the note at 48 would depend on what another track sent before it. In format 0 the first track
// still stands alone.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiMerge,
    testing::Values(
        ConversionCase{
            "ConductorAndTwoVoices",
            Smf(1, 96,
                {// tempo at 0 and 96, end at 96
                 {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F,
                  0x00},
                 // notes at 0, 48 (running status) and 144, a tempo of its own at 96, end at 160, a note after it
                 {0x00, 0x90, 0x3C, 0x40, 0x30, 0x3E, 0x41, 0x30, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01, 0x30, 0x80, 0x3C,
                  0x00, 0x10, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x7F, 0x7F},
                 // notes at 48 and 96 under its own running status, end at 208
                 {0x30, 0x91, 0x40, 0x50, 0x30, 0x41, 0x51, 0x70, 0xFF, 0x2F, 0x00}}),
            {{0, 0x0107A120, {}},
             {0, 0x403C90, {}},
             {48, 0x413E90, {}},
             {0, 0x504091, {}},  // a tie: the earlier track first
             {48, 0x010F4240, {}},
             {0, 0x514191, {}},
             {48, 0x003C80, {}},
             {64, kNop, {}}}},
        ConversionCase{"TheConductorEndsLast",
                       Smf(1, 96, {{0x7F, 0xFF, 0x2F, 0x00}, Cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack})}),
                       {{0, 0x403C90, {}}, {0x7F, kNop, {}}}},
        ConversionCase{"TracksWithoutEndsWriteNoEnd",
                       Smf(1, 96, {{0x00, 0x90, 0x3C, 0x40}, {0x10, 0x91, 0x3D, 0x40}}),
                       {{0, 0x403C90, {}}, {0x10, 0x403D91, {}}}},
        ConversionCase{"Format0AsItIs",
                       Smf(0, 96, {Cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack}), Cat({{0x00, 0x91, 0x3D, 0x40}, kEndOfTrack})}),
                       {{0, 0x403C90, {}}, {0, kNop, {}}}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// The S is at tick 48 and the E at 144, both in a track without notes, while the notes of another
// track lie at 0, 96 and 192. The marks cut between them, so each delta is split at the cut: from
// 0 to 96 becomes 48 in the first buffer's kNop and 48 before the note in the second.
TEST(MidiFile, MergedLoopMarksComeFromAnyTrack) {
    MidiStreamData data = ReadMerged(Smf(
        1, 96,
        {kEndOfTrack,
         Cat({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x90, 0x3E, 0x40, 0x60, 0x80, 0x3C, 0x00}, kEndOfTrack}),  // 0, 96, 192
         Cat({smf::Text('S', 0x30), smf::Text('E', 0x60), kEndOfTrack})}));                                 // 48, 144
    ASSERT_EQ(data.buffers.size(), 3u);
    EXPECT_EQ(Decode(data.buffers[0]), (std::vector<StreamEvent>{{0, 0x403C90, {}}, {48, kNop, {}}}));
    EXPECT_EQ(Decode(data.buffers[1]), (std::vector<StreamEvent>{{48, 0x403E90, {}}, {48, kNop, {}}}));
    EXPECT_EQ(Decode(data.buffers[2]), (std::vector<StreamEvent>{{48, 0x003C80, {}}, {0, kNop, {}}}));
    EXPECT_EQ(data.loopStart, std::optional<std::size_t>(1));
    EXPECT_EQ(data.loopEnd, std::optional<std::size_t>(2));
}

// A file that must be refused and the whole message expected, not just a part of it.
struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message;
};

class MidiRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MidiRefusal, ThrowsItsMessage) {
    const RefusalCase& c = GetParam();
    // Only kelm_exception is caught. Another type of exception leaves the test body and is
    // reported by GoogleTest as a failure of its own.
    try {
        Read(c.file);
        FAIL() << "expected the file to be refused with \"" << c.message << "\"";
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

// Says that the data ends partway through the file. The rows from HeaderCut on all expect it,
// whatever part of the file is cut.
const char* const kTruncated = "不正なMIDIファイルです: データがファイルの途中で終わっています";

// Works on its own copy, so the shared sample stays whole. The rows only shorten it; a larger size
// would append zero bytes.
Bytes Resized(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Replaces one byte in a copy. The position must lie inside the file, as it is not checked.
Bytes WithByte(Bytes b, std::size_t at, unsigned char value) {
    b[at] = value;
    return b;
}

// The sample that the rows below damage by position. The header takes bytes 0 to 13, with the low
// byte of its length at 7 and of the track count at 11. The track starts at 14 with its four
// letters, the low byte of its length is at 21, and its 8 bytes of events begin at 22.
const Bytes kNoteFile = Smf(0, 96, {Cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack})});

// An empty file fails the check for MThd, before any check for cut data. A time-code division such
// as 0xE728 is 59176 when read as a plain number and so falls under the limit of 1920 as well. The
// undefined status in a later track is refused although Read writes only the first track, so the
// other tracks are checked too. Byte 21 raised to 9 claims one byte more than the track has. The
// huge length is 268435455, yet the answer is that the data ends early, not that the message is
// too long for a buffer.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiRefusal,
    testing::Values(
        RefusalCase{"NotMThd", WithByte(kNoteFile, 3, 'D'),
                    "不正なMIDIファイルです: データの先頭4バイトが「MThd」ではありません"},
        RefusalCase{"Empty", {}, "不正なMIDIファイルです: データの先頭4バイトが「MThd」ではありません"},
        RefusalCase{"Format2", Smf(2, 96, {kEndOfTrack}),
                    "不正なMIDIファイルです: このプログラムではformat2以降のデータを扱えません"},
        RefusalCase{"Division1921", Smf(0, 1921, {kEndOfTrack}),
                    "不正なMIDIファイルです: このプログラムでは分解能1920を超えるデータを扱えません"},
        RefusalCase{"TimeCodeDivision", Smf(0, 0xE728, {kEndOfTrack}),
                    "不正なMIDIファイルです: このプログラムでは分解能1920を超えるデータを扱えません"},
        RefusalCase{"NotMTrk", WithByte(kNoteFile, 14, 'X'),
                    "不正なMIDIファイルです: トラックの先頭4バイトが「MTrk」ではありません"},
        RefusalCase{"UndefinedStatus", Smf(0, 96, {Cat({{0x00, 0xF4}, kEndOfTrack})}), "不正なイベントを発見しました"},
        RefusalCase{"UndefinedStatusInALaterTrack",
                    Smf(1, 96, {kEndOfTrack, Cat({{0x00, 0xFD}, kEndOfTrack})}), "不正なイベントを発見しました"},
        RefusalCase{"SystemExclusiveThatNeverFits",
                    [] {
                        // 0x81 0xFF 0x73 is 16384 + 16256 + 115 = 32755. The F0 makes it 32756,
                        // and the 12 bytes of the header bring it to 32768, too much even for an
                        // empty buffer, so starting a new one would not help.
                        Bytes track = {0x00, 0xF0, 0x81, 0xFF, 0x73};  // 32755 bytes: 32756 padded
                        track.resize(track.size() + 32755, 0x11);
                        return Smf(0, 96, {Cat({track, kEndOfTrack})});
                    }(),
                    "不正なMIDIファイルです: ストリームバッファに収まらない長さのシステムエクスクルーシブがあります"},
        RefusalCase{"HeaderCut", Resized(kNoteFile, 12), kTruncated},
        RefusalCase{"HeaderLongerThanFile", WithByte(kNoteFile, 7, 0xF0), kTruncated},
        RefusalCase{"TrackLongerThanFile", WithByte(kNoteFile, 21, 0x09), kTruncated},
        RefusalCase{"TrackHeaderCut", Resized(kNoteFile, 20), kTruncated},
        RefusalCase{"MoreTracksThanFile", WithByte(kNoteFile, 11, 2), kTruncated},
        RefusalCase{"EventDataPastTheEnd", Smf(0, 96, {{0x00, 0x90, 0x3C}}), kTruncated},
        RefusalCase{"DeltaPastTheEnd", Smf(0, 96, {{0x81, 0x82}}), kTruncated},
        RefusalCase{"MetaLengthPastTheEnd", Smf(0, 96, {{0x00, 0xFF, 0x01, 0x05, 'a'}}), kTruncated},
        RefusalCase{"HugeSystemExclusiveLength", Smf(0, 96, {{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}}),
                    kTruncated}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
