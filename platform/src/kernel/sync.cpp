// Events, waits and threads of the kernel. Implemented features:
//  [x] CreateEventA: unnamed, manual or automatic reset, either initial state
//  [x] SetEvent, ResetEvent
//  [x] WaitForSingleObject on events and threads: 0, INFINITE, or a timeout
//      on the host's clock (on the test host it passes as the test moves it)
//  [x] CreateThread (not suspended), GetExitCodeThread; a thread lives on
//      after its handle is closed, as on the system
//  [x] CloseHandle through the one handle table (kernel.cpp)
//  [ ] named events, mutexes, semaphores, WaitForMultipleObjects, ExitThread
// Setting an event and waiting are not traced and take no injected failure:
// they run on other threads at times no test can fix, and a trace that
// depended on them would differ from run to run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <synchapi.h>

#include "desktop/calls_internal.h"
#include "host/host.h"
#include "kernel/kernel_internal.h"
#include "kernel/sync_internal.h"

namespace kelm::platform {
namespace {

// Every event and thread shares one lock and one condition: a change to any
// of them wakes every waiter, which then looks at its own object again.
struct SyncState {
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t activity = 0;
};

SyncState& Sync() {
  static SyncState state;
  return state;
}

// Guarded by Sync().lock.
struct Waitable : KernelObject {
  virtual bool Signalled() const = 0;
  // A successful wait takes an automatic-reset event's signal.
  virtual void Taken() {}
};

struct Event final : Waitable {
  Event(bool manual, bool set) : manual(manual), set(set) {}
  bool Signalled() const override { return set; }
  void Taken() override {
    if (!manual) set = false;
  }
  const bool manual;
  bool set;
};

struct Thread final : Waitable {
  bool Signalled() const override { return ended; }
  ~Thread() override {
    if (!thread.joinable()) return;
    // The last reference may be the thread's own, dropped as it ends.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD id = 0;
  const Waitable* waitingOn = nullptr;
  std::thread thread;
};

std::set<const Thread*>& RunningThreads() {
  static std::set<const Thread*> running;
  return running;
}

thread_local Thread* currentThread = nullptr;

// The body of a thread that CreateThread starts.
void RunThread(std::shared_ptr<Thread> self, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
  {
    std::lock_guard<std::mutex> started(Sync().lock);
    self->id = static_cast<DWORD>(gettid());
  }
  Sync().changed.notify_all();
  currentThread = self.get();
  const DWORD code = start(parameter);
  currentThread = nullptr;
  {
    std::lock_guard<std::mutex> ended(Sync().lock);
    self->ended = true;
    self->exitCode = code;
    RunningThreads().erase(self.get());
    ++Sync().activity;
  }
  Sync().changed.notify_all();
}

BOOL Signal(HANDLE handle, bool set) {
  auto event = FindHandleOf<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(Sync().lock);
    event->set = set;
    if (set) ++Sync().activity;
  }
  if (set) Sync().changed.notify_all();
  return TRUE;
}

}  // namespace

bool CreatedThreadsIdle() {
  std::lock_guard<std::mutex> guard(Sync().lock);
  for (const Thread* thread : RunningThreads()) {
    if (!thread->waitingOn || thread->waitingOn->Signalled()) return false;
  }
  return true;
}

std::uint64_t SyncActivity() {
  std::lock_guard<std::mutex> guard(Sync().lock);
  return Sync().activity;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (auto fault = EnterCall("CreateEventA", {attributes, manualReset, initialState, name}))
    return Injected<HANDLE>(*fault);
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE handle) { return Signal(handle, true); }

BOOL WINAPI ResetEvent(HANDLE handle) { return Signal(handle, false); }

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto object = FindHandleOf<Waitable>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const std::uint64_t deadlineUs = CurrentHost().NowMicroseconds() + std::uint64_t{ms} * 1000;
  std::unique_lock<std::mutex> guard(Sync().lock);
  if (currentThread) currentThread->waitingOn = object.get();
  DWORD result = WAIT_OBJECT_0;
  for (;;) {
    if (object->Signalled()) {
      object->Taken();
      break;
    }
    if (ms != INFINITE && CurrentHost().NowMicroseconds() >= deadlineUs) {
      result = WAIT_TIMEOUT;
      break;
    }
    if (ms == INFINITE) {
      Sync().changed.wait(guard);
    } else {
      // Short slices: the host's clock may be virtual and jump.
      Sync().changed.wait_for(guard, std::chrono::milliseconds(1));
    }
  }
  if (currentThread) currentThread->waitingOn = nullptr;
  return result;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (auto fault = EnterCall("CreateThread", {attributes, stackSize, start, parameter, flags, threadId}))
    return Injected<HANDLE>(*fault);
  if (!start || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto created = std::make_shared<Thread>();
  std::unique_lock<std::mutex> guard(Sync().lock);
  RunningThreads().insert(created.get());
  try {
    created->thread = std::thread(RunThread, created, start, parameter);
  } catch (const std::system_error&) {
    RunningThreads().erase(created.get());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The caller may ask for the id at once.
  Sync().changed.wait(guard, [&] { return created->id != 0; });
  if (threadId) *threadId = created->id;
  guard.unlock();
  return AddHandle(std::move(created));
}

BOOL WINAPI GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  if (auto fault = EnterCall("GetExitCodeThread", {handle, exitCode})) return Injected<BOOL>(*fault);
  auto thread = FindHandleOf<Thread>(handle);
  if (!thread || !exitCode) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(Sync().lock);
  *exitCode = thread->exitCode;
  return TRUE;
}

}  // extern "C"
