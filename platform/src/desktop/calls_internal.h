// INTERNAL to the platform layer: not part of the emulated API and not for
// the framework. Every emulated entry point announces itself here first, so
// that one place records the call trace and decides injected failures.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <windows.h>

namespace kelm::platform {

// One argument of a traced call: a number (integers, handles, pointers) or a text.
struct CallArg {
  std::int64_t number = 0;
  std::string text;
  bool isText = false;

  // Resource names such as IDC_ARROW are small integers dressed as pointers.
  CallArg(const char* s)
      : number(s && IS_INTRESOURCE(s) ? static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(s)) : 0),
        text(s && !IS_INTRESOURCE(s) ? s : ""),
        isText(s && !IS_INTRESOURCE(s)) {}
  CallArg(char* s) : CallArg(static_cast<const char*>(s)) {}
  CallArg(std::nullptr_t) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
  CallArg(T v) : number(static_cast<std::int64_t>(v)) {}
  template <typename T>
  CallArg(T* p) : number(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p))) {}
};

struct TracedCall {
  std::string name;
  std::vector<CallArg> args;
  std::uint64_t timeMs = 0;  // virtual clock when the call was made

  std::int64_t Arg(std::size_t i) const { return i < args.size() ? args[i].number : 0; }
  std::string Text(std::size_t i) const { return i < args.size() ? args[i].text : std::string(); }
  // "Sleep(0)", "CreateFileA("a.bin", 2147483648, 1, 0, 3, 128, 0)".
  std::string ToString() const;
};

// An injected failure: the entry point returns `result` (converted to its
// return type) and, when `lastError` is not 0, sets it as the last error.
struct Fault {
  std::int64_t result = 0;
  DWORD lastError = 0;
};

using CallPredicate = std::function<bool(const TracedCall&)>;

// Records the call (when tracing is on) and returns the failure to inject, if
// one is armed for `name` and applies to these arguments. Thread-safe.
std::optional<Fault> EnterCall(const char* name, std::initializer_list<CallArg> args);

// The injected result as the entry point's return type; sets the last error.
template <typename T>
T Injected(const Fault& fault) {
  if (fault.lastError != 0) SetLastError(fault.lastError);
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<std::intptr_t>(fault.result));
  else
    return static_cast<T>(fault.result);
}

// Control of the trace and of the armed failures (used by the testing library).
void SetTraceEnabled(bool enabled);
std::vector<TracedCall> TraceSnapshot();
void ClearTrace();
void ArmFaultCount(const std::string& name, int count, Fault fault);
void ArmFaultWhile(const std::string& name, CallPredicate predicate, Fault fault);
void ClearFaults();

}  // namespace kelm::platform
