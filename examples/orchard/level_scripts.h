// The bridge between Orchard and its level scripts (levels.lsc): the rules
// ask (level-size level), (drop-interval level) and (next-fruit level)
// through the game's checked wrappers, and the scripts draw their random
// numbers from (orchard-random n), which the game seeds, so a run is decided
// by its seed and its input alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "harvest.h"
#include "kelmiscr.h"
#include "lumo.h"

namespace orchard {

// The wall-clock time one call into the scripts may take before it is
// stopped as an error, so that a script that never ends gives the game back.
inline constexpr std::uint32_t kScriptMillisPerCall = 2000;

// The numbers behind (orchard-random n): a 32-bit xorshift generator.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // An integer from 0 to bound - 1 (bound 1 or more).
    std::uint32_t Below(std::uint32_t bound);

private:
    std::uint32_t state_;
};

class LevelScripts : public LevelSource {
public:
    // A context of its own; nothing is loaded until Load.
    explicit LevelScripts(std::uint32_t seed);
    ~LevelScripts() override;
    LevelScripts(const LevelScripts&) = delete;
    LevelScripts& operator=(const LevelScripts&) = delete;

    // Defines the game's procedures, then loads fileName (watched for
    // changes); what the scripts write goes to logName.
    void Load(const std::string& fileName, const std::string& logName);
    // Once per logical frame: a changed script is loaded again (no call of
    // the rules is ever under way between frames) and the console, when
    // open, is read.
    void Poll();

    std::optional<LevelPlan> Plan(int level) override;
    std::optional<FruitOrder> NextFruit(int level) override;

    LUContext context;
    kelmiscr::ScriptSession session{context};
    Random random;
    // A call failed (its error has been shown): the rules get nothing until
    // the script file has changed and been loaded again, so one mistake
    // shows one error box, not one a frame.
    bool failed = false;

private:
    // The value of (procedure level), or 0 when the call failed.
    LUValue Call(const char* procedure, int level);
    bool Available();
    std::int64_t Stamp() const;

    std::string fileName_;
    std::int64_t failedStamp_ = 0;
    int framesToCheck_ = 0;
    int retryIn_ = 0;  // frames until a changed file is asked again; 0: not yet changed
};

// The game's error handler: a box titled "Lumo エラー" with the line.
int LUCALL ShowScriptError(const char* message);

}  // namespace orchard
