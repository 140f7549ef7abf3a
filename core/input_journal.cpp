#include "input_journal.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace kelmiapp {
namespace {

constexpr std::uint8_t kMagic[8] = {'K', 'E', 'L', 'M', 'R', 'E', 'C', 0x1A};
constexpr std::uint8_t kStep = 0x01;
constexpr std::uint8_t kQuiet = 0x02;
constexpr std::uint8_t kInput = 0x03;
constexpr std::uint8_t kStarting = 0x04;
constexpr std::uint8_t kSeed = 0x05;
constexpr std::uint8_t kEvent = 0x10;  // what Next gives for an event of any kind
constexpr std::uint8_t kFirstEvent = kEvent + 1;  // plus the event's kind
constexpr std::uint8_t kLastEvent = kFirstEvent + kWindowEventKinds - 1;
constexpr std::uint8_t kEnd = 0x7F;
static_assert(kLastEvent < kEnd, "the window events' tags run into the end record's");

// No input state comes near this; a length beyond it is damage, not data.
constexpr std::uint32_t kMaxState = 1u << 20;
// Unchanged bytes shorter than this between two changed runs are written
// as changed: a run costs two varints.
constexpr std::size_t kRunGap = 3;

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t ZigZag(std::int32_t value) {
    return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

std::int32_t UnZigZag(std::uint32_t value) {
    return static_cast<std::int32_t>((value >> 1) ^ (0u - (value & 1)));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

template <class... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// ---- Fan-out -----------------------------------------------------------------

void FanOut(IProducer& producer, const WindowEvent& event) {
    producer.children.ForEach([&](IDirector* d) { d->Relay(event.kind, event.flags, &event.point); });
}

void Deliver(IProducer& producer, const WindowEvent& event) {
    if (InputJournal* journal = producer.journal) {
        if (journal->Replaying()) return;
        if (!journal->RecordEvent(event)) return;
    }
    FanOut(producer, event);
}

std::string JournalTooLarge() {
    return Format("記録ファイルが大きすぎます (上限 %u MB)", unsigned(kMostJournalBytes >> 20));
}

// ---- Reading -----------------------------------------------------------------

// Walks the records of a file whose frame (magic, version, checksum) has
// been checked, expanding quiet steps, and keeps the input state they build.
struct InputJournal::Reader {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t end = 0;  // where the checksum starts
    std::uint32_t quietLeft = 0;
    bool inputOwed = false;  // a quiet step's unchanged input comes next
    bool ended = false;
    std::uint32_t steps = 0;
    std::vector<std::uint8_t> state;

    [[noreturn]] void Damaged(std::size_t at) const {
        throw journal_error(Format("記録ファイルが壊れています (%lu バイト目)", static_cast<unsigned long>(at)));
    }

    std::uint8_t Byte() {
        if (position >= end) Damaged(position);
        return bytes[position++];
    }

    std::uint32_t Varint() {
        const std::size_t start = position;
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = Byte();
            if (shift == 28 && b > 0x0F) Damaged(start);
            value |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
        Damaged(start);
    }

    // The tag of the next record as Next returns it: quiet steps are steps,
    // and every event is kEvent.
    std::uint8_t PeekTag() const {
        if (ended) return kEnd;
        if (inputOwed) return kInput;
        if (quietLeft) return kStep;
        if (position >= end) Damaged(position);
        const std::uint8_t tag = bytes[position];
        if (tag == kQuiet) return kStep;
        return tag >= kFirstEvent && tag <= kLastEvent ? kEvent : tag;
    }

    void ReadState() {
        const std::uint32_t length = Varint();
        if (length > kMaxState) Damaged(position);
        state.resize(length, 0);
        std::uint32_t runs = Varint();
        std::size_t at = 0;
        while (runs--) {
            const std::size_t start = position;
            const std::uint32_t skip = Varint(), count = Varint();
            if (count == 0 || skip > length - at || count > length - at - skip || count > end - position)
                Damaged(start);
            at += skip;
            std::memcpy(state.data() + at, bytes.data() + position, count);
            position += count;
            at += count;
        }
    }

    // Reads the next record and returns its tag (kEvent for every event).
    std::uint8_t Next(WindowEvent* event, std::uint32_t* value) {
        if (ended) return kEnd;
        if (inputOwed) {
            inputOwed = false;
            return kInput;
        }
        if (quietLeft) {
            --quietLeft;
            inputOwed = true;
            ++steps;
            *value = 1;
            return kStep;
        }
        const std::size_t start = position;
        const std::uint8_t tag = Byte();
        switch (tag) {
        case kStep:
            *value = Varint();
            ++steps;
            return kStep;
        case kQuiet: {
            const std::uint32_t count = Varint();
            if (count == 0) Damaged(start);
            quietLeft = count - 1;
            inputOwed = true;
            ++steps;
            *value = 1;
            return kStep;
        }
        case kInput:
        case kStarting:
            ReadState();
            return tag;
        case kSeed:
            if (end - position < 4) Damaged(position);
            *value = Le32(bytes.data() + position);
            position += 4;
            return kSeed;
        case kEnd:
            *value = Varint();
            if (*value != steps || position != end) Damaged(start);
            ended = true;
            return kEnd;
        default:
            if (tag < kFirstEvent || tag > kLastEvent) Damaged(start);
            event->kind = static_cast<WindowEvent::Kind>(tag - kFirstEvent);
            event->flags = 0;
            event->point = CursorPoint{0, 0};
            if (WindowEvent::CarriesPoint(event->kind)) {
                event->flags = Varint();
                event->point.x = UnZigZag(Varint());
                event->point.y = UnZigZag(Varint());
            }
            return kEvent;
        }
    }
};

InputJournal::InputJournal(const std::string& program, std::vector<std::uint8_t> bytes)
    : replaying_(true), reader_(std::make_unique<Reader>()) {
    Reader& r = *reader_;
    if (bytes.size() > kMostJournalBytes) throw journal_error(JournalTooLarge());
    r.bytes = std::move(bytes);
    const std::vector<std::uint8_t>& b = r.bytes;
    // What the file is comes first, then whether it is whole: a file of
    // another version is named as such, not as damage.
    if (b.size() < sizeof kMagic || std::memcmp(b.data(), kMagic, sizeof kMagic) != 0)
        throw journal_error("記録ファイルではありません");
    if (b.size() < sizeof kMagic + 2) throw journal_error("記録ファイルが途中で切れています");
    const unsigned version = b[8] | unsigned(b[9]) << 8;
    if (version != kJournalVersion)
        throw journal_error(Format("版 %u の記録ファイルです (読めるのは版 %u)", version, unsigned(kJournalVersion)));
    if (b.size() < sizeof kMagic + 2 + 4 || Crc32(b.data(), b.size() - 4) != Le32(b.data() + b.size() - 4))
        throw journal_error("記録ファイルが壊れているか、最後まで書かれていません");

    r.end = b.size() - 4;
    r.position = sizeof kMagic + 2;
    const std::uint32_t nameLength = r.Varint();
    if (nameLength > r.end - r.position) r.Damaged(r.position);
    const std::string name(b.begin() + static_cast<std::ptrdiff_t>(r.position),
                           b.begin() + static_cast<std::ptrdiff_t>(r.position + nameLength));
    r.position += nameLength;
    if (name != program) throw journal_error(Format("%s の記録ファイルです", name.c_str()));

    // Every record is read once before anything plays, so a damaged file
    // is refused before the run starts rather than somewhere in it.
    // A quiet run is counted, not walked: it may stand for years of steps.
    // The events before the first step are played with the window's making.
    Reader check = r;
    WindowEvent event;
    std::uint32_t value = 0;
    std::uint32_t events = 0;
    for (std::uint8_t tag; (tag = check.Next(&event, &value)) != kEnd;) {
        if (tag == kStep) events = 0;
        if (tag == kEvent && ++events > kMostEventsPerStep)
            throw journal_error(Format("記録ファイルの %lu ステップ目の入力が多すぎます (上限 %u 個)",
                                       static_cast<unsigned long>(check.steps) + 1, unsigned(kMostEventsPerStep)));
        check.steps += check.quietLeft;
        check.quietLeft = 0;
        check.inputOwed = false;
    }
}

InputJournal::~InputJournal() {
    if (producer_ && producer_->journal == this) producer_->journal = nullptr;
}

void InputJournal::Attach(IProducer& producer) {
    producer_ = &producer;
    producer.journal = this;
}

void InputJournal::PlayEvents() {
    if (!replaying_) return;
    WindowEvent event;
    std::uint32_t value = 0;
    while (reader_->PeekTag() == kEvent) {
        // Taken before it is fanned out: a manager may ask for the next
        // record while it handles this one.
        reader_->Next(&event, &value);
        if (producer_) FanOut(*producer_, event);
    }
}

void InputJournal::Expect(std::uint8_t tag, const char* what) {
    if (reader_->PeekTag() != tag)
        throw journal_error(Format("再生が記録と食い違いました (%u ステップ目に記録にない%s)", steps_, what));
    WindowEvent event;
    std::uint32_t value = 0;
    reader_->Next(&event, &value);
}

bool InputJournal::NextStep(std::uint32_t* updates, std::uint32_t most) {
    if (!replaying_) return false;
    PlayEvents();
    if (reader_->PeekTag() == kEnd) {
        playedPast_ = true;
        return false;
    }
    if (reader_->PeekTag() != kStep) Expect(kStep, "ステップ");
    WindowEvent event;
    reader_->Next(&event, updates);
    steps_ = reader_->steps;
    if (*updates > most)
        throw journal_error(Format("再生が記録と食い違いました (%u ステップ目の更新 %u 回はこのゲームの上限 %u 回を超えます)",
                                   steps_, *updates, most));
    return true;
}

bool InputJournal::PlayedOut() {
    if (!replaying_) return false;
    PlayEvents();
    return reader_->PeekTag() == kEnd;
}

// ---- Both ----------------------------------------------------------------

void InputJournal::Input(std::vector<std::uint8_t>& state, bool starting) {
    if (replaying_) {
        PlayEvents();
        Expect(starting ? kStarting : kInput, starting ? "開始時の入力" : "入力");
        state = reader_->state;
        return;
    }
    if (!Recording()) return;
    if (!starting && stepWaiting_ && state == last_ && quiet_ < std::numeric_limits<std::uint32_t>::max()) {
        stepWaiting_ = false;
        ++quiet_;
        return;
    }
    Settle();
    PutState(starting ? kStarting : kInput, state);
    last_ = state;
}

std::uint32_t InputJournal::Seed(std::uint32_t fresh) {
    if (replaying_) {
        PlayEvents();
        if (reader_->PeekTag() != kSeed) Expect(kSeed, "乱数の種");
        std::uint32_t seed = 0;
        WindowEvent event;
        reader_->Next(&event, &seed);
        return seed;
    }
    if (!Recording()) return fresh;
    Settle();
    const std::uint8_t bytes[5] = {kSeed, std::uint8_t(fresh), std::uint8_t(fresh >> 8), std::uint8_t(fresh >> 16),
                                   std::uint8_t(fresh >> 24)};
    Put(bytes, sizeof bytes);
    return fresh;
}

// ---- Recording -------------------------------------------------------------

InputJournal::InputJournal(const std::string& program, Sink sink) : sink_(std::move(sink)) {
    Put(kMagic, sizeof kMagic);
    const std::uint8_t version[2] = {std::uint8_t(kJournalVersion), std::uint8_t(kJournalVersion >> 8)};
    Put(version, sizeof version);
    PutVarint(static_cast<std::uint32_t>(program.size()));
    Put(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
}

void InputJournal::Put(const std::uint8_t* bytes, std::size_t size) {
    crc_ = Crc32(bytes, size, crc_);
    written_ += size;
    sink_(bytes, size);
}

void InputJournal::PutVarint(std::uint32_t value) {
    std::uint8_t bytes[5];
    std::size_t n = 0;
    do {
        bytes[n] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value) bytes[n] |= 0x80;
        ++n;
    } while (value);
    Put(bytes, n);
}

void InputJournal::PutState(std::uint8_t tag, const std::vector<std::uint8_t>& state) {
    std::vector<std::uint8_t> before = last_;
    before.resize(state.size(), 0);
    // The changed runs as (first, past the last) pairs, near ones merged.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (state[i] == before[i]) continue;
        if (!runs.empty() && i - runs.back().second < kRunGap) {
            runs.back().second = i + 1;
        } else {
            runs.emplace_back(i, i + 1);
        }
    }
    PutByte(tag);
    PutVarint(static_cast<std::uint32_t>(state.size()));
    PutVarint(static_cast<std::uint32_t>(runs.size()));
    std::size_t at = 0;
    for (const auto& [first, last] : runs) {
        PutVarint(static_cast<std::uint32_t>(first - at));
        PutVarint(static_cast<std::uint32_t>(last - first));
        Put(state.data() + first, last - first);
        at = last;
    }
}

bool InputJournal::RecordEvent(const WindowEvent& event) {
    if (!Recording()) return true;
    const bool flood = event.kind == WindowEvent::Kind::MouseMove || event.kind == WindowEvent::Kind::SetCursor;
    if (flood && stepEvents_ >= kMostEventsPerStep / 2) return false;
    ++stepEvents_;
    Settle();
    PutByte(static_cast<std::uint8_t>(kFirstEvent + static_cast<std::uint8_t>(event.kind)));
    if (WindowEvent::CarriesPoint(event.kind)) {
        PutVarint(event.flags);
        PutVarint(ZigZag(event.point.x));
        PutVarint(ZigZag(event.point.y));
    }
    return true;
}

void InputJournal::RecordStep(std::uint32_t updates) {
    if (!Recording()) return;
    // Full: the recording ends with the steps before this one, so that it
    // stays one that can be replayed; the run goes on unrecorded.
    if (written_ >= kMostJournalBytes - kStepRoom) {
        Finish();
        return;
    }
    ++steps_;
    stepEvents_ = 0;
    // A step still waiting had no input of its own after all.
    if (stepWaiting_) Settle();
    if (updates == 1) {
        stepWaiting_ = true;
        return;
    }
    Settle();
    PutByte(kStep);
    PutVarint(updates);
}

void InputJournal::Settle() {
    if (quiet_) {
        PutByte(kQuiet);
        PutVarint(quiet_);
        quiet_ = 0;
    }
    if (stepWaiting_) {
        stepWaiting_ = false;
        PutByte(kStep);
        PutVarint(1);
    }
}

void InputJournal::Finish() {
    if (!Recording()) return;
    Settle();
    PutByte(kEnd);
    PutVarint(steps_);
    finished_ = true;
    const std::uint8_t crc[4] = {std::uint8_t(crc_), std::uint8_t(crc_ >> 8), std::uint8_t(crc_ >> 16),
                                 std::uint8_t(crc_ >> 24)};
    sink_(crc, sizeof crc);
}

}  // namespace kelmiapp
