// Recordings as a replay reads them: the input is a recording's records,
// wrapped in a header and a checksum that holds, so that the walk of the
// records is what gets fuzzed. Any input is refused with a message or plays
// out to its end or to a refusal, on a director that asks for what a game
// would: the starting state, a seed, the state after each update.
#include <cstdint>
#include <vector>

#include "input_journal.h"
#include "kelmiapp.h"

namespace {

class Producer : public kelmiapp::IProducer {
public:
    int Run() override { return 0; }
    void Quit(int) override {}
};

class Director : public kelmiapp::IDirector {
public:
    std::uint32_t GetTime() override { return clock; }
    std::uint32_t clock = 0;
};

class Input : public kelmiapp::IManager {
public:
    void Update(kelmiapp::IDirector* d) override {
        state.clear();
        d->producer->journal->Input(state, false);
    }
    std::vector<std::uint8_t> state;
};

std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = ~0u;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> file = {'K', 'E', 'L', 'M', 'R', 'E', 'C', 0x1A, 1, 0, 1, 'g'};
    file.insert(file.end(), bytes, bytes + size);
    const std::uint32_t crc = Crc32(file);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    // The tree outlives the journal, which unlinks itself from the producer.
    Producer producer;
    Director director;
    Input input;
    try {
        kelmiapp::InputJournal journal("g", file);
        producer.Add(&director);
        director.Add(&input);
        director.maxCatchUp = 4;
        journal.Attach(producer);
        director.Startup();
        std::vector<std::uint8_t> start;
        journal.Input(start, true);
        director.RandomSeed();
        // Each step is a second later, so each one is due; a long quiet run
        // is cut off rather than played to its end.
        for (int i = 0; i < 5000 && !journal.PlayedOut(); ++i) {
            director.clock += 1000;
            director.Step();
        }
    } catch (const kelmiapp::journal_error&) {
    }
    return 0;
}
