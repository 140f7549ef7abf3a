// The budget of one outermost library call: a host that runs scripts inside
// its own loop (the demo's event scripts) must get control back even from a
// script that never ends, and an interactive host (the REPL) must be able to
// stop the expression it runs without ending the session.
#include <atomic>
#include <chrono>

#include "internal.h"

namespace lumo {

namespace {

// The interrupt requests, one word per slot of the context table: the low
// 16 bits of a context's handle are its slot (api.cpp), and the word holds
// the whole handle of the context asked to stop, so a request for a context
// destroyed since cannot stop the slot's next one. Plain atomic words, so
// that a signal handler may set them; each context has its own, so no
// request is lost to another context's.
std::atomic<uint32_t> g_interruptRequests[1u << 16];

std::atomic<uint32_t> &requestOf(uint32_t handle) { return g_interruptRequests[handle & 0xffffu]; }

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void requestInterrupt(uint32_t contextHandle) { requestOf(contextHandle).store(contextHandle, std::memory_order_relaxed); }

void Ctx::startCall() {
  // A library's load that an error ended left its namespace behind.
  libraryStack.clear();
  pendingTrace.clear();
  stepsUsed = 0;
  nextCheck = budgetSteps && budgetSteps < kCheckSteps ? budgetSteps : kCheckSteps;
  if (budgetMillis) callStartMillis = nowMillis();
  uint32_t mine = handle;
  requestOf(handle).compare_exchange_strong(mine, 0, std::memory_order_relaxed);
}

void Ctx::stopCall(const char *why) {
  Error e{location(node) + ": " + why};
  e.at = node;
  e.fatal = true;
  throw e;
}

void Ctx::checkBudget() {
  uint64_t next = stepsUsed + kCheckSteps;
  if (budgetSteps && next > budgetSteps) next = budgetSteps;
  nextCheck = next;
  uint32_t mine = handle;
  std::atomic<uint32_t> &request = requestOf(handle);
  if (request.load(std::memory_order_relaxed) == mine && request.compare_exchange_strong(mine, 0, std::memory_order_relaxed))
    stopCall("interrupted");
  if ((budgetSteps && stepsUsed >= budgetSteps) ||
      (budgetMillis && nowMillis() - callStartMillis >= static_cast<int64_t>(budgetMillis)))
    stopCall("the script ran too long");
}

}  // namespace lumo
