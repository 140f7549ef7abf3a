// The virtual clock: timeGetTime, Sleep, timer periods, and a program's busy
// loop paced by it.
#include <mmsystem.h>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

// The framework's loop in miniature: steps while active, blocks while not,
// and paces 60 updates a second with the same integer schedule.
struct PacedLoop {
  bool active = false;
  DWORD start = 0;
  DWORD done = 0;
  int updates = 0;
  int steps = 0;

  void Step() {
    ++steps;
    DWORD elapsed = timeGetTime() - start;
    DWORD target = (elapsed % 1000) * 60 / 1000 + elapsed / 1000 * 60 + 2;
    if (done >= target) {
      Sleep(0);
      return;
    }
    ++updates;
    done = target;
  }

  void Run() {
    start = timeGetTime();
    MSG msg;
    for (;;) {
      if (active) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (msg.message == WM_QUIT) return;
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
          continue;
        }
        if (active) {
          Step();
          continue;
        }
      }
      if (!GetMessageA(&msg, nullptr, 0, 0)) return;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
};

PacedLoop* loop;

LRESULT CALLBACK LoopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATEAPP) loop->active = wParam != 0;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateLoopWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = LoopProc;
  wc.lpszClassName = "LoopClass";
  if (!RegisterClassA(&wc)) return nullptr;
  return CreateWindowExA(0, "LoopClass", "Loop", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                         nullptr);
}

class TimeTest : public PlatformTest {};

}  // namespace

TEST_F(TimeTest, SleepAdvancesTheClockByItsArgumentAndSleepZeroToTheNextMillisecond) {
  kt::SetClock(100);
  Sleep(25);
  EXPECT_EQ(timeGetTime(), 125u);
  Sleep(0);
  EXPECT_EQ(timeGetTime(), 126u);
  EXPECT_EQ(GetTickCount(), 126u);
  EXPECT_EQ(timeGetTime(), 126u) << "reading the clock must not move it";
}

TEST_F(TimeTest, TimeGetTimeWrapsAtTwoToThe32) {
  kt::SetClock((std::uint64_t(1) << 32) - 2);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFFEu);
  Sleep(3);
  EXPECT_EQ(timeGetTime(), 1u);
}

TEST_F(TimeTest, TimerPeriodsPairUpAndRejectWhatTheSystemRejects) {
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(kt::Live().timerPeriods, 1);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(kt::Live().timerPeriods, 0);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO) << "an end without a begin";
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(kt::Live().timerPeriods, 0);
}

// Ten virtual seconds of a busy loop give exactly 600 updates, whatever the
// clock read when it started (including across the 32-bit wrap).
class PacedLoopTest : public TimeTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(PacedLoopTest, TenVirtualSecondsCountSixHundredUpdates) {
  kt::SetClock(GetParam());
  PacedLoop paced;
  loop = &paced;
  HWND window = CreateLoopWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(paced.active) << "the first visible window of the foreground program is activated at creation";
  kt::InjectCloseRequest(GetParam() + 10000, window);
  paced.Run();
  EXPECT_EQ(paced.updates, 600);
  EXPECT_EQ(kt::Now(), GetParam() + 10000);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(kt::Hangs(), 0);
}

INSTANTIATE_TEST_SUITE_P(StartTimes, PacedLoopTest,
                         ::testing::Values(std::uint64_t(0), std::uint64_t(123456),
                                           (std::uint64_t(1) << 32) - 4000));

TEST_F(TimeTest, AnInactiveLoopSleepsInGetMessageUntilReactivatedAndThenCatchesUp) {
  PacedLoop paced;
  loop = &paced;
  HWND window = CreateLoopWindow();
  ASSERT_NE(window, nullptr);
  kt::InjectActivation(1000, false);
  kt::InjectActivation(5000, true);
  // Activation itself is a sent message and does not wake GetMessageA; the
  // user's click or move that comes with it does.
  kt::InjectMouseMove(5000, window, 10, 10);
  int stepsAt5000 = -1;
  kt::InjectCall(5000, [&] { stepsAt5000 = paced.steps; });
  kt::InjectCloseRequest(6000, window);
  int stepsBefore1000 = 0;
  kt::InjectCall(999, [&] { stepsBefore1000 = paced.steps; });
  paced.Run();
  EXPECT_EQ(stepsAt5000 - stepsBefore1000, 1) << "one step may run at 999..1000, none while inactive";
  // 60 frames in [0, 1000), one catch-up step at 5000, then the 59 that fall due in (5000, 6000).
  EXPECT_EQ(paced.updates, 60 + 1 + 59);
}

TEST_F(TimeTest, GetMessageWithNothingScheduledReportsAHangAndQuits) {
  MSG msg;
  kt::SetClock(42);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(kt::Hangs(), 1);
  EXPECT_EQ(kt::Now(), 42u) << "a hang does not move the clock";
}

TEST_F(TimeTest, ALoopThatNeverEndsIsStoppedAtTheRunawayLimit) {
  PacedLoop paced;
  loop = &paced;
  ASSERT_NE(CreateLoopWindow(), nullptr);
  kt::SetRunawayLimit(2000);
  paced.Run();  // nothing closes the window
  EXPECT_EQ(kt::Now(), 2001u);
  EXPECT_EQ(kt::RunawayStops(), 1);
  EXPECT_EQ(paced.updates, 121) << "the loop ran normally until then";
}

TEST_F(TimeTest, GetMessageJumpsTheClockToTheNextScheduledEvent) {
  ASSERT_NE(CreateTestWindow(), nullptr);
  kt::InjectKey(750, VK_SPACE, true);
  MSG msg;
  do {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    DispatchMessageA(&msg);
  } while (msg.message != WM_KEYDOWN);
  EXPECT_EQ(kt::Now(), 750u);
  EXPECT_EQ(msg.time, 750u);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SPACE));
}
