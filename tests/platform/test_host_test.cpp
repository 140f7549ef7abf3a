// The parts of the test host and the desktop that the later libraries use
// from inside the layer: worker threads waiting on the virtual clock, the
// audio pull, and DirectDraw's hold on the screen.
#include <atomic>
#include <thread>

#include "desktop/desktop_internal.h"
#include "fixture.h"
#include "host/test_host.h"

namespace kt = kelm::testing;
namespace kp = kelm::platform;

namespace {

class TestHostTest : public PlatformTest {};

}  // namespace

// A headless run shows its boxes where its user looks: standard error.
TEST_F(TestHostTest, EveryMessageBoxIsWrittenToStandardErrorInUtf8) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "event.lsc:2: 閉じ括弧がありません", "Lumo エラー", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "second", "KELM", MB_OK | MB_ICONERROR), IDOK);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, reinterpret_cast<const char*>(u8"[Lumo エラー] event.lsc:2: 閉じ括弧がありません\n[KELM] second\n"));
  EXPECT_EQ(kt::MessageBoxes().size(), 2u) << "and each is kept as before";
}

TEST_F(TestHostTest, AWorkerWaitingOnTheClockIsReleasedWhenTheProgramSleepsPastItsDeadline) {
  kp::Host& host = kp::CurrentHost();
  std::atomic<bool> reached{false};
  std::thread worker([&] { reached = host.WaitUntil(50 * 1000); });
  Sleep(49);
  Sleep(1);
  worker.join();
  EXPECT_TRUE(reached);
}

TEST_F(TestHostTest, WakeWaitersReleasesAWorkerBeforeItsDeadline) {
  kp::Host& host = kp::CurrentHost();
  std::atomic<int> result{-1};
  std::thread worker([&] { result = host.WaitUntil(1000 * 1000) ? 1 : 0; });
  // The worker may not be waiting yet: wake until it has returned.
  while (result.load() < 0) {
    host.WakeWaiters();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(kt::Now(), 0u);
}

namespace {

void FillWithSamples(void* user, void* out, std::size_t bytes) {
  ++*static_cast<int*>(user);
  for (std::size_t i = 0; i < bytes; ++i) static_cast<BYTE*>(out)[i] = static_cast<BYTE>(i);
}

}  // namespace

TEST_F(TestHostTest, AudioIsMixedOnlyWhileOutputIsOpen) {
  kp::TestHost* host = kp::CurrentTestHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->MixAudio(16).empty());
  int calls = 0;
  ASSERT_TRUE(host->OpenAudio({}, FillWithSamples, &calls));
  std::vector<BYTE> mixed = host->MixAudio(4);
  EXPECT_EQ(mixed, (std::vector<BYTE>{0, 1, 2, 3}));
  host->CloseAudio();
  EXPECT_TRUE(host->MixAudio(4).empty());
  EXPECT_EQ(calls, 1);
}

TEST_F(TestHostTest, ExclusiveFullScreenReplacesTheWindowsOnTheScreen) {
  kt::ResetDesktop({4, 2, 32});
  kp::SetExclusiveScreenSource([](kp::ClientFramebuffer& screen) { screen.Row(1)[3] = 0x123456; });
  kt::Pixels pixels = kt::ReadScreenPixels();
  EXPECT_EQ(pixels.At(3, 1), 0x123456u);
  EXPECT_EQ(pixels.At(0, 0), 0u);
  kp::SetExclusiveScreenSource(nullptr);
  EXPECT_EQ(kt::ReadScreenPixels().At(3, 1), 0u);
}

TEST_F(TestHostTest, ActivationListenersHearTheApplicationComeAndGo) {
  std::vector<bool> heard;
  int id = kp::AddActivationListener([&](bool active) { heard.push_back(active); });
  HWND window = CreateTestWindow();
  EXPECT_TRUE(kp::IsApplicationActive());
  EXPECT_EQ(kp::ActiveWindowInternal(), window);
  kt::InjectActivation(1, false);
  kt::AdvanceClock(1);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_FALSE(kp::IsApplicationActive());
  kp::RemoveActivationListener(id);
  DestroyWindow(window);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(TestHostTest, ADisplayModeChangeIsSeenByMetricsAndGivenBack) {
  kp::SetDisplayModeInternal({640, 480, 8});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  kp::RestoreDesktopMode();
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(kp::CurrentDisplayMode().width, 1920);
  ReleaseDC(nullptr, screen);
}
