// Record and replay of a whole game on the test host: the program's command
// line set to --record or --replay, and a probe in the game's director that
// hashes the screen at every n-th drawn step, so a recorded run and its
// replay can be compared frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crt/command_line.h"
#include "kelm_testing.h"
#include "kelmiapp.h"

namespace replaytest {

// The arguments the next run reads through kelmwapp::ProgramArguments().
inline void SetOptions(const std::string& options) {
    kelm::platform::SetProgramCommandLine("game " + options);
}

// FNV-1a over the picture's bytes.
inline std::uint64_t Hash(const kelm::testing::Pixels& pixels) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : pixels.bgr) hash = (hash ^ byte) * 1099511628211ull;
    return hash ^ (std::uint64_t(pixels.width) << 32 | std::uint32_t(pixels.height));
}

// Counts the drawn steps and hashes the screen at every `every`-th one. It
// stands after the game in the director's list, before the actors, so each
// hash is of the screen as the step before left it.
class FrameProbe : public kelmiapp::IManager {
public:
    explicit FrameProbe(int every) : every_(every) {}
    void Draw(kelmiapp::IDirector*) override {
        if (++draws % every_ == 0) hashes.push_back(Hash(kelm::testing::ReadScreenPixels()));
    }

    int draws = 0;
    std::vector<std::uint64_t> hashes;

private:
    int every_;
};

}  // namespace replaytest
