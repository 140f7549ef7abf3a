// Record and replay. The director steps at a fixed rate, so a run is decided
// by its input alone: the window events the producer fans out, the input
// manager's state after each logical update, the number of updates of each
// drawn step and the seeds the game asks for. The journal writes that input
// as it happens, or plays a written one back in its place.
//
// The file, little-endian throughout ("varint": 7 bits a byte, low first,
// the top bit set on all but the last; "zigzag": a signed value as
// 2|v| - (v < 0)):
//   header  "KELMREC" 0x1A, version (2 bytes), the program's name (varint
//           length, bytes)
//   records one tag byte each, then:
//     0x01 step      varint updates
//     0x02 quiet     varint n: n steps of one update whose input is the last one
//     0x03 input     the state after an update, as changed runs (below)
//     0x04 starting  the input manager's state when it starts, the same way
//     0x05 seed      4 bytes
//     0x11 + k       window event k, numbered from 0 in the rows of
//                    window_events.h (activate 0x11, deactivate, set cursor,
//                    button down, button up, mouse move, F4, F11 0x18); those
//                    that carry a point add varint flags, zigzag x, zigzag y
//     0x7F end       varint steps, then the CRC-32 of every byte before it
//   changed runs: varint length of the new state (the last one is cut or
//   padded with zeros to it), varint number of runs, each a varint count of
//   unchanged bytes skipped, a varint count of bytes and those bytes.
// A run that never reached its end record has no end record, and is refused.
//
// Limits, so that no recording can stall the program before its first frame
// or fill its memory: a recording is at most kMostJournalBytes long, and no
// step carries more than kMostEventsPerStep window events. The loop steps
// whenever no message waits, and the system merges mouse moves into one per
// look at the queue, so a step of a real run gets a few events; only a
// window left inactive with the mouse moving over it gathers more, and a
// recording leaves out the moves and cursor requests beyond half the limit.
// A recording that reaches kMostJournalBytes - kStepRoom (some 15 hours of a
// mouse always on the move) ends there, finished, and the run goes on
// unrecorded: the room left holds any step a game makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelmiapp.h"

namespace kelmiapp {

// A recording that cannot be written or played: the text says why, in the
// system's code page.
class journal_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands the event to every manager of every director of the producer.
void FanOut(IProducer& producer, const WindowEvent& event);

// The road of an event from the devices: written down when the producer
// records, then fanned out. While the producer replays, the devices' events
// are dropped: the recorded ones stand in for them.
void Deliver(IProducer& producer, const WindowEvent& event);

inline constexpr std::uint16_t kJournalVersion = 1;
inline constexpr std::size_t kMostJournalBytes = std::size_t{64} << 20;
inline constexpr std::uint32_t kMostEventsPerStep = 1000;
inline constexpr std::size_t kStepRoom = std::size_t{8} << 20;
// The refusal of a file beyond kMostJournalBytes.
std::string JournalTooLarge();

class InputJournal {
public:
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    // Records the run of the program `program` (its name without folder or
    // extension, in lower case), handing every byte to sink in order. The
    // header goes out at once.
    InputJournal(const std::string& program, Sink sink);
    // Replays bytes, which are checked whole first: a file of another
    // version, another program's, a damaged or an unfinished one is refused
    // here with journal_error.
    InputJournal(const std::string& program, std::vector<std::uint8_t> bytes);
    InputJournal(const InputJournal&) = delete;
    InputJournal& operator=(const InputJournal&) = delete;
    // Unlinks from the producer; a recording without Finish stays unfinished.
    ~InputJournal();

    // Links this journal to the producer, which reaches it through its
    // `journal` member, and through it every director and manager. The
    // producer must outlive the journal.
    void Attach(IProducer& producer);

    bool Replaying() const { return replaying_; }
    bool Recording() const { return !replaying_ && !finished_; }

    // ---- Recording (ignored while replaying) ----
    // Writes the event down; false when the step already holds as many moves
    // and cursor requests as it may, and this is one more: it is left out
    // of the run as of the recording.
    bool RecordEvent(const WindowEvent& event);
    void RecordStep(std::uint32_t updates);
    // Writes the end record; nothing is recorded afterwards.
    void Finish();

    // ---- Both (record or play back, whichever this journal does) ----
    // The input manager's state, after an update (starting: when the
    // manager starts). Replaying, state becomes the recorded one.
    void Input(std::vector<std::uint8_t>& state, bool starting);
    // A seed for the game's random numbers: fresh is recorded, or the
    // recorded one comes back instead.
    std::uint32_t Seed(std::uint32_t fresh);

    // ---- Replaying ----
    // Fans out the recorded events up to the next record of another kind.
    void PlayEvents();
    // Plays the events before the next step and gives its update count;
    // false when every step has been played. A step of more than `most`
    // updates cannot come from this game (its director never makes that
    // many) and stops the replay.
    bool NextStep(std::uint32_t* updates, std::uint32_t most);
    // True once every step and every event has been played.
    bool PlayedOut();
    // True once a step was due after the last one (NextStep gave false): the
    // last frame has been on the screen for a frame's time, as the recorded
    // run's was before its window closed.
    bool PlayedPast() const { return playedPast_; }

    // Steps recorded or played so far.
    std::uint32_t steps() const { return steps_; }

private:
    struct Reader;

    // Recording.
    void Put(const std::uint8_t* bytes, std::size_t size);
    void PutByte(std::uint8_t byte) { Put(&byte, 1); }
    void PutVarint(std::uint32_t value);
    void PutState(std::uint8_t tag, const std::vector<std::uint8_t>& state);
    void Settle();  // writes the quiet steps and a step still waiting for its input

    // Replaying: the next record, which must be of kind `tag`.
    void Expect(std::uint8_t tag, const char* what);

    bool replaying_ = false;
    bool finished_ = false;
    bool playedPast_ = false;
    IProducer* producer_ = nullptr;
    std::uint32_t steps_ = 0;
    std::vector<std::uint8_t> last_;  // the input state as last recorded or played

    Sink sink_;
    std::uint32_t crc_ = 0;
    bool stepWaiting_ = false;  // a one-update step whose input decides if it is quiet
    std::uint32_t quiet_ = 0;
    std::uint32_t stepEvents_ = 0;  // events recorded since the last step
    std::size_t written_ = 0;       // bytes handed to the sink

    std::unique_ptr<Reader> reader_;
};

}  // namespace kelmiapp
