// The input journal without a window: a run recorded through the director
// and the producer's fan-out, played back on another clock, and the files it
// refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input_journal.h"
#include "recording.h"

using kelmiapp::CursorPoint;
using kelmiapp::InputJournal;
using kelmiapp::journal_error;
using kelmiapp::WindowEvent;
using kelmtest::EventLog;
using kelmtest::FakeDirector;
using kelmtest::RecordingManager;
using kelmtest::RecordingProducer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Stands for an input manager: each update hands its state to the journal,
// which keeps it or, replaying, replaces it; the states seen are logged.
class StateManager : public kelmiapp::IManager {
public:
    void Update(kelmiapp::IDirector* d) override {
        Bytes state = next;
        if (InputJournal* j = d->producer->journal) j->Input(state, false);
        seen.push_back(state);
    }
    Bytes next;
    std::vector<Bytes> seen;
};

// A producer, a director on a test clock, the state manager and a recorder.
struct Tree {
    EventLog log;
    RecordingProducer producer;
    FakeDirector director;
    StateManager input;
    RecordingManager game{log, "G"};

    Tree() {
        producer.Add(&director);
        director.Add(&input);
        director.Add(&game);
    }
    void StepAt(std::uint32_t clock) {
        director.clock = clock;
        director.Step();
    }
};

void Click(kelmiapp::IProducer& producer, std::int32_t x, std::int32_t y) {
    kelmiapp::Deliver(producer, {WindowEvent::Kind::LButtonDown, 1, {x, y}});
    kelmiapp::Deliver(producer, {WindowEvent::Kind::LButtonUp, 0, {x, y}});
}

// What one session logs: the tree's calls with the points the game got.
struct Session {
    std::vector<std::string> log;
    std::vector<Bytes> states;
    std::vector<std::uint32_t> seeds;
    std::vector<CursorPoint> points;
};

// The session: a starting state and a seed, then activation, a click, a
// stall that runs five updates, a key held across a thousand quiet steps,
// a joystick that appears (the state grows) and events after the last step.
Session Play(Tree& t, InputJournal& journal, bool replaying) {
    Session s;
    journal.Attach(t.producer);
    t.director.maxCatchUp = 4;
    t.director.clock = replaying ? 777 : 0;
    t.director.Startup();
    Bytes start(8, 0);
    journal.Input(start, true);
    s.states.push_back(start);
    s.seeds.push_back(t.director.RandomSeed());
    t.input.next = Bytes(8, 0);
    // Replayed, every step comes a second after the last: whatever number of
    // updates that would make due, the recorded number is made.
    std::uint32_t replayClock = 777;
    auto step = [&](std::uint32_t recordClock) { t.StepAt(replaying ? replayClock += 1000 : recordClock); };
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::Activate});
    step(0);  // two updates
    Click(t.producer, 65535, -3);
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::MouseMove, 0x11, {-70000, 480}});
    step(17);  // one
    step(10000);  // five, and the rest dropped
    t.input.next[3] = 0x80;
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::KeyF4});
    // One update each: the clock at the moment each next frame falls due.
    for (std::uint32_t k = 1; k <= 1000; ++k) step(((600 + k) * 1000 + 59) / 60);
    t.input.next.resize(88, 7);
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::SetCursor});
    step(30000);  // five
    s.seeds.push_back(t.director.RandomSeed());
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::KeyF11});
    step(30017);  // one
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::Deactivate});
    s.log = t.log.entries;
    s.states.insert(s.states.end(), t.input.seen.begin(), t.input.seen.end());
    s.points.push_back(t.game.lastPoint);
    return s;
}

Bytes Record(const std::string& program = "game") {
    Bytes file;
    Tree t;
    InputJournal journal(program, [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
    Play(t, journal, false);
    journal.Finish();
    return file;
}

std::string RefusalOf(const Bytes& file, const std::string& program = "game") {
    try {
        InputJournal journal(program, file);
    } catch (const journal_error& e) {
        return e.what();
    }
    return "(accepted)";
}

std::uint32_t Crc32(const Bytes& b, std::size_t size) {
    std::uint32_t crc = ~0u;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Writes the checksum a finished file ends with over what precedes it.
void Reseal(Bytes& file) {
    const std::uint32_t crc = Crc32(file, file.size() - 4);
    for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = std::uint8_t(crc >> (8 * i));
}

}  // namespace

TEST(Journal, ReplayGivesTheManagersTheRecordedRunWhateverTheClockSays) {
    Bytes file;
    Session recorded;
    {
        Tree t;
        InputJournal journal("game", [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
        recorded = Play(t, journal, false);
        EXPECT_EQ(journal.steps(), 1005u);
        journal.Finish();
    }
    Tree t;
    InputJournal journal("game", file);
    // Live events while replaying are the devices': dropped.
    t.producer.journal = &journal;
    Click(t.producer, 1, 1);
    const Session replayed = Play(t, journal, true);

    // The events after the last step play once asked for, and then it is over.
    ASSERT_EQ(recorded.log.back(), "G.OnDeactivate");
    EXPECT_EQ(replayed.log, std::vector<std::string>(recorded.log.begin(), recorded.log.end() - 1));
    EXPECT_TRUE(journal.PlayedOut());
    EXPECT_EQ(t.log.entries, recorded.log);
    EXPECT_EQ(replayed.states, recorded.states);
    EXPECT_EQ(replayed.seeds, recorded.seeds);
    EXPECT_NE(recorded.seeds[0], recorded.seeds[1]);
    std::uint32_t updates = 0;
    EXPECT_FALSE(journal.NextStep(&updates, 5));
    EXPECT_EQ(journal.steps(), 1005u);
    // A move far left of the window keeps its value.
    EXPECT_EQ(recorded.points[0].x, -70000);
    EXPECT_EQ(replayed.points[0].x, -70000);
    EXPECT_EQ(replayed.points[0].y, 480);
    EXPECT_EQ(t.log.Matching("G.Update").size(), 2u + 1 + 5 + 1000 + 5 + 1);
    // A thousand steps with nothing new take a few bytes, not a thousand records.
    EXPECT_LT(file.size(), 200u);
}

TEST(Journal, AStepWithoutUpdatesAndOneWithoutInputReplay) {
    Bytes file;
    std::vector<std::string> recorded;
    {
        Tree t;
        t.director.Remove(&t.input);
        InputJournal journal("game", [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
        journal.Attach(t.producer);
        t.director.maxCatchUp = -1;  // draws only
        t.director.Startup();
        t.StepAt(0);
        t.director.maxCatchUp = 0;
        t.StepAt(17);
        t.StepAt(34);
        journal.Finish();
        recorded = t.log.entries;
    }
    Tree t;
    t.director.Remove(&t.input);
    InputJournal journal("game", file);
    journal.Attach(t.producer);
    t.director.Startup();
    for (std::uint32_t clock = 0; !journal.PlayedOut(); clock += 17) t.StepAt(clock);
    EXPECT_EQ(t.log.entries, recorded);
    EXPECT_EQ(t.log.Matching("G.Update").size(), 2u);
}

TEST(Journal, AReplayThatAsksForSomethingElseThanTheRecordIsStopped) {
    const Bytes file = Record();
    Tree t;
    InputJournal journal("game", file);
    journal.Attach(t.producer);
    t.director.Startup();
    // The recorded run gave its starting state before its first seed.
    try {
        t.director.RandomSeed();
        FAIL() << "a seed where the starting state was recorded was given";
    } catch (const journal_error& e) {
        EXPECT_STREQ(e.what(), "再生が記録と食い違いました (0 ステップ目に記録にない乱数の種)");
    }
}

TEST(Journal, AStepOfMoreUpdatesThanTheGameMakesIsStopped) {
    const Bytes file = Record();  // its stalls made five updates
    Tree t;
    InputJournal journal("game", file);
    journal.Attach(t.producer);
    t.director.maxCatchUp = 3;
    t.director.Startup();
    Bytes start;
    journal.Input(start, true);
    t.director.RandomSeed();
    try {
        for (std::uint32_t clock = 0; clock < 100000; clock += 17) t.StepAt(clock);
        FAIL() << "a five-update step was played by a director that makes four at most";
    } catch (const journal_error& e) {
        EXPECT_STREQ(e.what(), "再生が記録と食い違いました (3 ステップ目の更新 5 回はこのゲームの上限 4 回を超えます)");
    }
}

TEST(Journal, WithoutAJournalTheSeedComesFromTheClock) {
    Tree t;
    t.director.clock = 5000;
    const std::uint32_t first = t.director.RandomSeed();
    EXPECT_EQ(t.director.RandomSeed(), first);
    t.director.clock = 5001;
    EXPECT_NE(t.director.RandomSeed(), first);
}

TEST(Journal, RefusesFilesOfAnotherKindVersionOrProgramAndDamagedOnes) {
    const Bytes good = Record();
    ASSERT_EQ(RefusalOf(good), "(accepted)");

    struct Case {
        const char* name;
        Bytes file;
        std::string program;
        std::string refusal;
    };
    Bytes otherVersion = good;
    otherVersion[8] = 2;
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    Bytes unfinished(good.begin(), good.end() - 9);
    // A checksum that holds over records that do not: an unknown tag after the header.
    Bytes badRecord(good.begin(), good.begin() + 15);
    badRecord.push_back(0x66);
    badRecord.insert(badRecord.end(), {0, 0, 0, 0});
    Reseal(badRecord);
    const std::vector<Case> cases = {
        {"text", Bytes{'s', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', '\n'}, "game", "記録ファイルではありません"},
        {"empty", Bytes{}, "game", "記録ファイルではありません"},
        {"other version", otherVersion, "game", "版 2 の記録ファイルです (読めるのは版 1)"},
        {"flipped bit", flipped, "game", "記録ファイルが壊れているか、最後まで書かれていません"},
        {"unfinished", unfinished, "game", "記録ファイルが壊れているか、最後まで書かれていません"},
        {"other program", good, "orchard", "game の記録ファイルです"},
        {"unknown record", badRecord, "game", "記録ファイルが壊れています (15 バイト目)"},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusalOf(c.file, c.program), c.refusal) << c.name;

    // Cut anywhere, the file is refused, and never read past its end.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_NE(RefusalOf(cut), "(accepted)") << "cut to " << size << " bytes";
    }
}

TEST(Journal, RefusesRecordsThatRunPastTheirStateOrTheFile) {
    // Header for program "g", then one starting state of the given bytes, the
    // end record, and a checksum that holds.
    auto fileWith = [](const Bytes& record) {
        Bytes file = {'K', 'E', 'L', 'M', 'R', 'E', 'C', 0x1A, 1, 0, 1, 'g'};
        file.insert(file.end(), record.begin(), record.end());
        file.insert(file.end(), {0x7F, 0, 0, 0, 0, 0});
        Reseal(file);
        return file;
    };
    struct Case {
        const char* name;
        Bytes record;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a run inside the state", {0x04, 4, 1, 1, 2, 9, 9}, true},
        {"a run past the state's end", {0x04, 4, 1, 3, 2, 9, 9}, false},
        {"an empty run", {0x04, 4, 1, 0, 0}, false},
        {"a state beyond any input", {0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0}, false},
        {"a varint of six bytes", {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false},
        {"a quiet run of no steps", {0x02, 0}, false},
        // Counted, not walked: refused at once for the end record's count.
        {"four billion quiet steps the end does not count", {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false},
        {"a seed cut short", {0x05, 1, 2}, false},
    };
    for (const Case& c : cases) {
        const std::string refusal = RefusalOf(fileWith(c.record), "g");
        if (c.accepted) {
            EXPECT_EQ(refusal, "(accepted)") << c.name;
        } else {
            EXPECT_EQ(refusal.rfind("記録ファイルが壊れています (", 0), 0u) << c.name << ": " << refusal;
        }
    }
}

// A step of a real run gets a few events; a file that crams more into one
// would stall the replay before its frame, so it is refused when checked.
TEST(Journal, RefusesAStepOfMoreEventsThanTheLimitAndAFileBeyondTheSizeLimit) {
    // n F4 presses before the first step, then the step and the end.
    auto pressesThenStep = [](std::uint32_t n) {
        Bytes file = {'K', 'E', 'L', 'M', 'R', 'E', 'C', 0x1A, 1, 0, 1, 'g'};
        file.insert(file.end(), n, 0x10 + 7);
        file.insert(file.end(), {0x01, 1, 0x7F, 1, 0, 0, 0, 0});
        Reseal(file);
        return file;
    };
    EXPECT_EQ(RefusalOf(pressesThenStep(kelmiapp::kMostEventsPerStep), "g"), "(accepted)");
    EXPECT_EQ(RefusalOf(pressesThenStep(kelmiapp::kMostEventsPerStep + 1), "g"),
              "記録ファイルの 1 ステップ目の入力が多すぎます (上限 1000 個)");
    Bytes huge = pressesThenStep(0);
    huge.resize(kelmiapp::kMostJournalBytes + 1);
    EXPECT_EQ(RefusalOf(huge, "g"), "記録ファイルが大きすぎます (上限 64 MB)");
}

// So that no recording exceeds the limit: moves and cursor requests beyond
// half of it in one step are left out of the run as of the recording, and
// presses still count.
TEST(Journal, ARecordingLeavesOutTheMovesBeyondHalfTheLimitOfAStep) {
    Bytes file;
    Tree t;
    InputJournal journal("game", [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
    journal.Attach(t.producer);
    t.director.Startup();
    const std::uint32_t half = kelmiapp::kMostEventsPerStep / 2;
    for (std::uint32_t i = 0; i < half + 10; ++i) {
        kelmiapp::Deliver(t.producer, {WindowEvent::Kind::MouseMove, 0, {1, 1}});
        kelmiapp::Deliver(t.producer, {WindowEvent::Kind::SetCursor});
    }
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::KeyF4});
    EXPECT_EQ(t.log.Matching("G.OnMouseMove").size() + t.log.Matching("G.OnSetCursor").size(), half);
    EXPECT_EQ(t.log.Matching("G.OnKeyF4").size(), 1u);
    t.StepAt(0);
    kelmiapp::Deliver(t.producer, {WindowEvent::Kind::MouseMove, 0, {2, 2}});
    EXPECT_EQ(t.log.Matching("G.OnMouseMove").size() + t.log.Matching("G.OnSetCursor").size(), half + 1)
        << "a new step takes moves again";
    journal.Finish();
    EXPECT_EQ(RefusalOf(file), "(accepted)");
}

// The tags of the window events are the file's format: the kinds' rows in
// their order from 0x11, and only those that carry a point add its flags
// and position, whatever the table of kinds is made into.
TEST(Journal, EachWindowEventIsWrittenUnderItsDocumentedTag) {
    struct Case {
        WindowEvent::Kind kind;
        std::uint8_t tag;
        bool point;
    };
    using K = WindowEvent::Kind;
    const Case cases[] = {{K::Activate, 0x11, false},   {K::Deactivate, 0x12, false}, {K::SetCursor, 0x13, false},
                          {K::LButtonDown, 0x14, true}, {K::LButtonUp, 0x15, true},   {K::MouseMove, 0x16, true},
                          {K::KeyF4, 0x17, false},      {K::KeyF11, 0x18, false}};
    static_assert(sizeof cases / sizeof cases[0] == kelmiapp::kWindowEventKinds, "a case for every kind");
    for (const Case& c : cases) {
        Bytes file;
        RecordingProducer producer;
        InputJournal journal("game", [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
        journal.Attach(producer);
        const std::size_t header = file.size();
        kelmiapp::Deliver(producer, {c.kind, 5, {-1, 2}});
        // flags 5, zigzag -1 is 1, zigzag 2 is 4
        const Bytes expected = c.point ? Bytes{c.tag, 5, 1, 4} : Bytes{c.tag};
        EXPECT_EQ(Bytes(file.begin() + header, file.end()), expected) << "kind " << int(c.kind);
    }
}

// A recording that fills up ends, finished, with the steps before it; the
// run goes on unrecorded and its file replays.
TEST(Journal, ARecordingThatReachesItsLimitEndsFinishedAndReplays) {
    Bytes file;
    Tree t;
    InputJournal journal("game", [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); });
    journal.Attach(t.producer);
    t.director.Startup();
    // 256 KB of input that changes whole at every update.
    std::uint32_t clock = 0;
    std::uint32_t steps = 0;
    for (; journal.Recording() && steps < 1000; ++steps) {
        t.input.next.assign(256 * 1024, std::uint8_t(steps));
        t.StepAt(clock += 17);
    }
    ASSERT_FALSE(journal.Recording()) << "never full";
    EXPECT_LE(file.size(), kelmiapp::kMostJournalBytes - kelmiapp::kStepRoom + 2 * 256 * 1024);
    t.StepAt(clock += 17);
    EXPECT_EQ(journal.steps(), steps - 1) << "the step that found it full is not in it";
    EXPECT_EQ(RefusalOf(file), "(accepted)");
}
