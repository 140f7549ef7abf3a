// The budget of one outermost library call: a host that runs scripts inside
// its own loop (the demo's event scripts) must get control back even from a
// script that never ends, and an interactive host (the REPL) must be able to
// stop the expression it runs without ending the session.
#include <atomic>
#include <chrono>

#include "internal.h"

namespace lumo {

namespace {

// The context whose running call should stop, 0 for none. A plain atomic
// word, so that a signal handler may set it.
std::atomic<uint32_t> g_interruptRequest{0};

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void requestInterrupt(uint32_t contextHandle) { g_interruptRequest.store(contextHandle, std::memory_order_relaxed); }

void Ctx::startCall() {
  stepsUsed = 0;
  nextCheck = budgetSteps && budgetSteps < kCheckSteps ? budgetSteps : kCheckSteps;
  if (budgetMillis) callStartMillis = nowMillis();
  uint32_t mine = handle;
  g_interruptRequest.compare_exchange_strong(mine, 0, std::memory_order_relaxed);
}

void Ctx::stopCall(const char *why) {
  Error e{location(node) + ": " + why};
  e.fatal = true;
  throw e;
}

void Ctx::checkBudget() {
  uint64_t next = stepsUsed + kCheckSteps;
  if (budgetSteps && next > budgetSteps) next = budgetSteps;
  nextCheck = next;
  uint32_t mine = handle;
  if (g_interruptRequest.load(std::memory_order_relaxed) == mine &&
      g_interruptRequest.compare_exchange_strong(mine, 0, std::memory_order_relaxed))
    stopCall("interrupted");
  if ((budgetSteps && stepsUsed >= budgetSteps) ||
      (budgetMillis && nowMillis() - callStartMillis >= static_cast<int64_t>(budgetMillis)))
    stopCall("the script ran too long");
}

}  // namespace lumo
