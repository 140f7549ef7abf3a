// Events, waits and threads: reset kinds, timeouts on the host's clock, a
// thread's end and exit code, and a settle that waits for a woken thread.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "media_testing.h"

namespace kt = kelm::testing;

namespace {

class SyncTest : public PlatformTest {};

TEST_F(SyncTest, EventsKeepOrTakeTheirSignalAsCreated) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  };
  for (Case c : {Case{FALSE, WAIT_TIMEOUT}, Case{TRUE, WAIT_OBJECT_0}}) {
    SCOPED_TRACE(c.manual ? "manual reset" : "automatic reset");
    HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
  EXPECT_EQ(kt::Live().kernelHandles, 0);
}

struct Worker {
  HANDLE wake = nullptr;
  DWORD timeoutMs = INFINITE;
  std::atomic<DWORD> waited{0xDEAD};
  std::atomic<int> rounds{0};
  bool slow = false;
};

// Waits, then works a while in real time, until woken with `slow` cleared.
DWORD WINAPI WorkerMain(LPVOID parameter) {
  auto* worker = static_cast<Worker*>(parameter);
  for (;;) {
    worker->waited = WaitForSingleObject(worker->wake, worker->timeoutMs);
    if (worker->waited != WAIT_OBJECT_0 || !worker->slow) return 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++worker->rounds;
  }
}

TEST_F(SyncTest, ThreadEndsWithItsCodeAndOutlivesNothing) {
  Worker worker;
  worker.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, &worker, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  SetEvent(worker.wake);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(CreateThread(nullptr, 0, &WorkerMain, &worker, CREATE_SUSPENDED, nullptr), nullptr);
  CloseHandle(thread);
  CloseHandle(worker.wake);
  EXPECT_EQ(kt::Live().kernelHandles, 0);
}

TEST_F(SyncTest, SettleWaitsUntilAWokenThreadHasDoneItsWork) {
  Worker worker;
  worker.slow = true;
  worker.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, &worker, 0, nullptr);
  ASSERT_TRUE(kt::SettleMidi());
  EXPECT_EQ(worker.rounds.load(), 0);
  SetEvent(worker.wake);
  ASSERT_TRUE(kt::SettleMidi());
  EXPECT_EQ(worker.rounds.load(), 1) << "settled while the woken thread was still at work";

  worker.slow = false;
  SetEvent(worker.wake);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(worker.wake);
}

TEST_F(SyncTest, TimeoutsRunOnTheHostClock) {
  Worker worker;
  worker.timeoutMs = 100;
  worker.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WorkerMain, &worker, 0, nullptr);
  ASSERT_TRUE(kt::SettleMidi());  // the thread waits from now
  kt::AdvanceClock(99);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "the wait ended before its time on the host's clock";
  kt::AdvanceClock(1);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(worker.waited.load(), WAIT_TIMEOUT);
  CloseHandle(thread);
  CloseHandle(worker.wake);
}

}  // namespace
