// The control API itself: fault injection, the call trace, message boxes,
// live object counts, the screen readback and the choice of host.
#include <mmsystem.h>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class ControlTest : public PlatformTest {};

}  // namespace

TEST_F(ControlTest, FailNextFailsExactlyThatManyCallsWithTheGivenResultAndError) {
  kt::FailNext("RegisterClassA", 2, 0, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RegisterTestClass(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(RegisterTestClass(), 0);
  EXPECT_NE(RegisterTestClass(), 0) << "the third call is the system's again";
  kt::FailNext("CreateWindowExA", 1, 0);
  EXPECT_EQ(CreateWindowExA(0, "TestClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(kt::Live().windows, 0) << "an injected failure does nothing";
  kt::FailNext("timeBeginPeriod", 1, TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOCANDO);
  EXPECT_EQ(kt::Live().timerPeriods, 0);
}

TEST_F(ControlTest, FailWhileFailsTheCallsItsPredicateChooses) {
  kt::FailWhile(
      "CreateFileA", [](const kt::Call& call) { return call.Text(0) == "locked.bin"; },
      reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileA("locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileA("locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE)
      << "still failing while the predicate holds";
  EXPECT_EQ(CreateFileA("other.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the real failure, not the injected one";
  kt::ClearFaults();
  kt::FailWhile("Sleep", [](const kt::Call& call) { return call.Arg(0) == 0; }, 0);
  Sleep(5);
  EXPECT_EQ(kt::Now(), 5u) << "a void entry point still runs: injection only changes results";
}

TEST_F(ControlTest, TraceRecordsEntryPointsWithTheirArgumentsOnlyWhileEnabled) {
  timeGetTime();
  kt::EnableTrace();
  timeGetTime();
  Sleep(0);
  CreateFileA("missing.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LoadCursorA(nullptr, IDC_ARROW);
  kt::EnableTrace(false);
  Sleep(3);
  std::vector<kt::Call> calls = kt::Trace();
  ASSERT_EQ(calls.size(), 4u) << kt::TraceText();
  EXPECT_EQ(calls[0].ToString(), "timeGetTime()");
  EXPECT_EQ(calls[1].ToString(), "Sleep(0)");
  EXPECT_EQ(calls[1].timeMs, 0u) << "the clock when the call was made";
  EXPECT_EQ(calls[2].ToString(), "CreateFileA(\"missing.bin\", 2147483648, 1, 0, 3, 128, 0)");
  EXPECT_EQ(calls[3].ToString(), "LoadCursorA(0, 32512)") << "resource ids are numbers, not texts";
  EXPECT_EQ(kt::Trace("Sleep").size(), 1u);
  kt::ClearTrace();
  EXPECT_TRUE(kt::Trace().empty());
}

TEST_F(ControlTest, MessageBoxesAreAnsweredAtOnceAndRecorded) {
  HWND owner = CreateTestWindow();
  kt::AdvanceClock(250);
  EXPECT_EQ(MessageBoxA(nullptr, "本文", "Lumo エラー", MB_OK), IDOK);
  kt::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(MessageBoxA(owner, "Quit?", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x9999), "x", "y", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, "本文");
  EXPECT_EQ(boxes[0].caption, "Lumo エラー");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(boxes[0].timeMs, 250u);
  EXPECT_EQ(boxes[1].owner, owner);
  EXPECT_EQ(boxes[1].caption, "Error") << "the system's caption when none is given";
  EXPECT_EQ(boxes[1].answer, IDNO);
}

struct DefaultAnswer {
  UINT type;
  int answer;
};

class MessageBoxDefaultTest : public ControlTest, public ::testing::WithParamInterface<DefaultAnswer> {};

TEST_P(MessageBoxDefaultTest, UnansweredBoxesTakeTheirDefaultButton) {
  EXPECT_EQ(MessageBoxA(nullptr, "", "", GetParam().type), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Types, MessageBoxDefaultTest,
                         ::testing::Values(DefaultAnswer{MB_OK, IDOK}, DefaultAnswer{MB_OKCANCEL, IDOK},
                                           DefaultAnswer{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                                           DefaultAnswer{MB_YESNO, IDYES}, DefaultAnswer{MB_YESNO | MB_DEFBUTTON2, IDNO},
                                           DefaultAnswer{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                                           DefaultAnswer{MB_ABORTRETRYIGNORE, IDABORT},
                                           DefaultAnswer{MB_RETRYCANCEL, IDRETRY}));

TEST_F(ControlTest, ResetClearsEverythingATestLeftBehind) {
  HWND window = CreateTestWindow();
  CreateSolidBrush(0);
  GetDC(window);
  timeBeginPeriod(1);
  kt::EnableTrace();
  kt::FailNext("Sleep", 5, 0);
  kt::InjectKey(100, 'A', true);
  kt::LiveObjects live = kt::Live();
  EXPECT_EQ(live.windows, 1);
  EXPECT_EQ(live.windowClasses, 1);
  EXPECT_EQ(live.gdiObjects, 2);
  EXPECT_EQ(live.timerPeriods, 1);
  kt::ResetDesktop();
  live = kt::Live();
  EXPECT_EQ(live.windows + live.windowClasses + live.gdiObjects + live.timerPeriods + live.kernelHandles, 0);
  EXPECT_TRUE(kt::Trace().empty());
  EXPECT_EQ(kt::Now(), 0u);
  EXPECT_FALSE(IsWindow(window));
  MSG msg;
  kt::AdvanceClock(200);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the schedule went with the old host";
}

TEST_F(ControlTest, ScreenShowsVisibleClientAreasInZOrder) {
  kt::ResetDesktop({8, 4, 32});
  RegisterTestClass();
  HWND below = CreateWindowExA(0, "TestClass", "", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  HWND above = CreateWindowExA(0, "TestClass", "", WS_POPUP | WS_VISIBLE, 2, 1, 3, 2, nullptr, nullptr, nullptr, nullptr);
  for (auto [window, brush] : {std::pair{below, WHITE_BRUSH}, std::pair{above, GRAY_BRUSH}}) {
    HDC dc = GetDC(window);
    RECT all{0, 0, 10, 10};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(brush)));
    ReleaseDC(window, dc);
  }
  kt::Pixels screen = kt::ReadScreenPixels();
  ASSERT_EQ(screen.width, 8);
  EXPECT_EQ(screen.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(screen.At(2, 1), 0x808080u);
  EXPECT_EQ(screen.At(4, 2), 0x808080u);
  EXPECT_EQ(screen.At(5, 0), 0u) << "the desktop is black";
  ShowWindow(above, SW_HIDE);
  EXPECT_EQ(kt::ReadScreenPixels().At(2, 1), 0xFFFFFFu);
  EXPECT_TRUE(kt::ReadClientPixels(reinterpret_cast<HWND>(0x1)).Empty());
}

TEST_F(ControlTest, HostChoiceFallsBackToTheTestHost) {
  EXPECT_EQ(kt::HostChosenFor(nullptr), "test");
  EXPECT_EQ(kt::HostChosenFor("test"), "test");
  // Where SDL's video starts the SDL2 host is there; elsewhere the test host stands in.
  const std::string sdl2 = kt::HostChosenFor("sdl2");
  EXPECT_TRUE(sdl2 == "sdl2" || sdl2 == "test") << sdl2;
}
