// The call trace and injected failures shared by every emulated library.
#include "calls_internal.h"

#include <list>
#include <mutex>

#include "host/host.h"

namespace kelm::platform {
namespace {

struct ArmedFault {
  std::string name;
  int remaining = 0;  // for a counted fault; -1 while a predicate decides
  CallPredicate predicate;
  Fault fault;
};

struct CallState {
  std::mutex lock;
  bool tracing = false;
  std::vector<TracedCall> trace;
  std::list<ArmedFault> faults;
};

CallState& State() {
  static CallState state;
  return state;
}

}  // namespace

std::string TracedCall::ToString() const {
  std::string s = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += args[i].isText ? "\"" + args[i].text + "\"" : std::to_string(args[i].number);
  }
  return s + ")";
}

std::optional<Fault> EnterCall(const char* name, std::initializer_list<CallArg> args) {
  CallState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.tracing && state.faults.empty()) return std::nullopt;
  TracedCall call{name, std::vector<CallArg>(args), CurrentHost().NowMicroseconds() / 1000};
  std::optional<Fault> injected;
  for (auto it = state.faults.begin(); it != state.faults.end(); ++it) {
    if (it->name != name) continue;
    if (it->predicate) {
      if (!it->predicate(call)) continue;
    } else if (--it->remaining <= 0) {
      injected = it->fault;
      state.faults.erase(it);
      break;
    }
    injected = it->fault;
    break;
  }
  if (state.tracing) state.trace.push_back(std::move(call));
  return injected;
}

void SetTraceEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().tracing = enabled;
}

std::vector<TracedCall> TraceSnapshot() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().trace;
}

void ClearTrace() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().trace.clear();
}

void ArmFaultCount(const std::string& name, int count, Fault fault) {
  if (count <= 0) return;
  std::lock_guard<std::mutex> guard(State().lock);
  State().faults.push_back({name, count, nullptr, fault});
}

void ArmFaultWhile(const std::string& name, CallPredicate predicate, Fault fault) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().faults.push_back({name, -1, std::move(predicate), fault});
}

void ClearFaults() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().faults.clear();
}

}  // namespace kelm::platform
