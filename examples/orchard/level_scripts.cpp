#include "level_scripts.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "message_box.h"

namespace orchard {
namespace {

// The game's side of the protocol, defined before the level scripts load:
// each answer is checked here, in the scripts' own terms, so that a wrong
// one is reported as a script error naming the procedure and what it gave.
constexpr char kCheckedCalls[] = R"(
(define (orchard-plan level)
  (let ((size (level-size level))
        (interval (drop-interval level)))
    (if (and (exact-integer? size) (<= 1 size 1000)
             (exact-integer? interval) (<= 10 interval 600))
        (list size interval)
        (error "level-size must give 1 to 1000 fruits and drop-interval 10 to 600 frames; they gave"
               size interval))))
(define (orchard-fruit level)
  (let ((fruit (next-fruit level)))
    (if (and (list? fruit) (= (length fruit) 3)
             (exact-integer? (car fruit)) (<= 0 (car fruit) 616)
             (exact-integer? (cadr fruit)) (<= 30 (cadr fruit) 960)
             (memv (caddr fruit) '(0 1 2)))
        fruit
        (error "next-fruit must give (x speed kind) with x 0 to 616, speed 30 to 960 and kind 0, 1 or 2; it gave"
               fruit))))
(define (orchard-random bound)
  (if (and (exact-integer? bound) (<= 1 bound 1073741823))
      (orchard-random-below bound)
      (error "orchard-random wants a bound from 1 to 1073741823; it got" bound)))
)";

// The file's time and size in one number that changes when either does.
std::int64_t FileStamp(const std::string& name) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(name, error);
    if (error) return 0;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    return static_cast<std::int64_t>(time.time_since_epoch().count()) ^ static_cast<std::int64_t>(error ? 0 : size);
}

// The first n integers of a checked answer (the wrappers made sure they are
// some).
template <std::size_t N>
std::array<int, N> Integers(LUContext context, LUValue list) {
    std::array<int, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const LUValue item = LUListRef(context, list, static_cast<std::uint32_t>(i));
        values[i] = LUGetInteger(context, item);
        LURelease(context, item);
    }
    return values;
}

// Behind (orchard-random n), which has checked n: an integer from 0 to n - 1.
LUValue LUCALL OnRandomBelow(void* user, LUContext context, LUValue arguments) {
    auto* scripts = static_cast<LevelScripts*>(user);
    const int bound = LUGetInteger(context, LUListRef(context, arguments, 0));
    return LUMakeInteger(context, scripts->random.Below(static_cast<std::uint32_t>(bound)));
}

}  // namespace

std::uint32_t Random::Below(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The product's high half spreads the state over the bound evenly enough
    // for a game, and costs no division.
    return static_cast<std::uint32_t>((std::uint64_t{state_} * bound) >> 32);
}

LevelScripts::LevelScripts(std::uint32_t seed) : context(LUCreateContext()), random(seed) {}

// The session holds values of the context (the console's printer): it lets
// them go while the context is still there.
LevelScripts::~LevelScripts() {
    session.Release();
    LUDestroyContext(context);
}

void LevelScripts::Load(const std::string& fileName, const std::string& logName) {
    fileName_ = fileName;
    kelmiscr::ScriptSession::SetErrorHandler(ShowScriptError);
    LUSetBudget(context, 0, kScriptMillisPerCall);
#ifdef _WIN32
    session.LogOutputTo(logName, false);
#else
    session.LogOutputTo(logName, true);
#endif
    const LUValue primitive = LUMakeCallBackPrimitive(context, OnRandomBelow, this);
    LUDefine(context, LUReadFromString(context, "orchard-random-below"), primitive);
    LURelease(context, primitive);
    LURelease(context, LUEvalString(context, kCheckedCalls, "orchard", 1));
    session.Load(fileName);
}

void LevelScripts::Poll() {
    session.Poll(true);
    session.PollConsole();
    if (!failed) return;
    // The session looks at the file once a second and loads it again when it
    // changed; a change seen here is asked again a second later, when the
    // session has surely loaded it.
    if (retryIn_ > 0) {
        if (--retryIn_ == 0) failed = false;
        return;
    }
    if (--framesToCheck_ > 0) return;
    framesToCheck_ = session.framesPerCheck;
    if (Stamp() != failedStamp_) retryIn_ = session.framesPerCheck + 1;
}

std::int64_t LevelScripts::Stamp() const { return FileStamp(fileName_); }

LUValue LevelScripts::Call(const char* procedure, int level) {
    if (failed) return 0;
    const LUValue function = LUEval(context, LUMakeSymbol(context, procedure));
    const LUValue argument = LUMakeInteger(context, level);
    const LUValue result = LUApply(context, function, 1, &argument);
    LURelease(context, function);
    if (LUIsPair(context, result)) return result;
    // Every good answer is a list: anything else means the call failed, and
    // the error handler has shown why.
    LURelease(context, result);
    failed = true;
    failedStamp_ = Stamp();
    framesToCheck_ = session.framesPerCheck;
    retryIn_ = 0;
    return 0;
}

std::optional<LevelPlan> LevelScripts::Plan(int level) {
    const LUValue answer = Call("orchard-plan", level);
    if (!answer) return std::nullopt;
    const auto values = Integers<2>(context, answer);
    const LevelPlan plan{values[0], values[1]};
    LURelease(context, answer);
    return plan;
}

std::optional<FruitOrder> LevelScripts::NextFruit(int level) {
    const LUValue answer = Call("orchard-fruit", level);
    if (!answer) return std::nullopt;
    const auto values = Integers<3>(context, answer);
    const FruitOrder order{values[0], values[1], values[2]};
    LURelease(context, answer);
    return order;
}

int LUCALL ShowScriptError(const char* message) {
    return kelmwapp::HeldMessageBox932(nullptr, message, "Lumo エラー", MB_OK);
}

}  // namespace orchard
