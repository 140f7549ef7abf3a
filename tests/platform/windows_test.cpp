// Windows and messages: classes, creation, rectangles, window longs, the
// queue, default processing, activation, keyboard, mouse and capture.
#include <imm.h>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

constexpr DWORD kWindowed = 0x90C80000;    // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
constexpr DWORD kFullScreen = 0x90080000;  // WS_POPUP | WS_VISIBLE | WS_SYSMENU

class WindowsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ClearLog();
  }
};

// Takes and dispatches every message that is waiting.
void DispatchWaiting() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void RunUntil(std::uint64_t ms) {
  DispatchWaiting();
  while (kt::Now() < ms) {
    kt::AdvanceClock(1);
    DispatchWaiting();
  }
}

const Received* Find(UINT message) {
  for (const Received& r : Log())
    if (r.message == message) return &r;
  return nullptr;
}

void* createParamSeen = nullptr;
LRESULT CALLBACK CreateParamProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) createParamSeen = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
  return RecordingProc(window, message, wParam, lParam);
}

LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RecordingProc(window, message, wParam, lParam);
  return message == WM_CREATE ? -1 : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

TEST_F(WindowsTest, CreationSendsWmCreateWithTheParameterBeforeReturningThenActivates) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CreateParamProc;
  wc.lpszClassName = "KELMClass";
  ASSERT_NE(RegisterClassA(&wc), 0);
  int token = 0;
  HWND window = CreateWindowExA(0, "KELMClass", "KELM", kWindowed, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, &token);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(createParamSeen, &token);
  std::vector<UINT> expected = {WM_NCCREATE,    WM_CREATE,    WM_SIZE,     WM_MOVE,    WM_SHOWWINDOW,
                                WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS};
  EXPECT_EQ(LoggedMessages(), expected);
  EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(GetActiveWindow(), window);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0) << "a pop-up given CW_USEDEFAULT gets no size";
}

TEST_F(WindowsTest, ABackgroundProgramsWindowIsNotActivatedUntilItComesForward) {
  RegisterTestClass();
  kt::InjectActivation(0, false);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  HWND window = CreateWindowExA(0, "TestClass", "", kWindowed, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Find(WM_ACTIVATEAPP), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  kt::InjectActivation(5, true);
  RunUntil(5);
  EXPECT_EQ(GetActiveWindow(), window);
  ASSERT_NE(Find(WM_ACTIVATEAPP), nullptr);
}

TEST_F(WindowsTest, ClassRegistrationAndLookupFailures) {
  ASSERT_NE(RegisterTestClass(), 0);
  EXPECT_EQ(RegisterTestClass(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  HWND window = CreateWindowExA(0, "testclass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << "class names are case-insensitive";
  EXPECT_FALSE(UnregisterClassA("TestClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassA("TestClass", nullptr));
  EXPECT_EQ(kt::Live().windowClasses, 0);
}

TEST_F(WindowsTest, WmCreateReturningMinusOneFailsCreationAndDestroysTheWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = "Refusing";
  RegisterClassA(&wc);
  EXPECT_EQ(CreateWindowExA(0, "Refusing", "", kWindowed, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(kt::Live().windows, 0);
}

struct FrameCase {
  const char* name;
  DWORD style;
  DWORD exStyle;
  RECT frame;  // left, top, right, bottom widths
};

class FrameTest : public WindowsTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, WindowAndClientRectanglesAgreeWithAdjustWindowRectEx) {
  const FrameCase& c = GetParam();
  RegisterTestClass();
  RECT adjusted{100, 50, 740, 530};
  ASSERT_TRUE(AdjustWindowRectEx(&adjusted, c.style, FALSE, c.exStyle));
  EXPECT_EQ(100 - adjusted.left, c.frame.left);
  EXPECT_EQ(50 - adjusted.top, c.frame.top);
  EXPECT_EQ(adjusted.right - 740, c.frame.right);
  EXPECT_EQ(adjusted.bottom - 530, c.frame.bottom);
  HWND window = CreateWindowExA(c.exStyle, "TestClass", "", c.style, adjusted.left, adjusted.top,
                                adjusted.right - adjusted.left, adjusted.bottom - adjusted.top, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 50);
  ScreenToClient(window, &origin);
  EXPECT_EQ(origin.x, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FrameTest,
    ::testing::Values(FrameCase{"Popup", WS_POPUP, 0, {0, 0, 0, 0}},
                      FrameCase{"PopupBorder", WS_POPUP | WS_BORDER, 0, {1, 1, 1, 1}},
                      FrameCase{"PopupDialogFrame", WS_POPUP | WS_DLGFRAME, 0, {3, 3, 3, 3}},
                      FrameCase{"WindowedDemo", kWindowed, 0, {3, 22, 3, 3}},
                      FrameCase{"FullScreenDemo", kFullScreen, 0, {0, 0, 0, 0}},
                      FrameCase{"Overlapped", WS_OVERLAPPEDWINDOW, 0, {4, 23, 4, 4}},
                      FrameCase{"ClientEdge", WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, MetricsMatchTheFrameCalculation) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, kWindowed, FALSE, 0);
  EXPECT_EQ(-r.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME));
  EXPECT_EQ(-r.left, GetSystemMetrics(SM_CXDLGFRAME));
  kt::ResetDesktop({640, 480, 8});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

TEST_F(WindowsTest, GrowingAWindowAroundItsClientAreaNeedsTwoPassesFromZeroSize) {
  // The display manager's way: keep the place, size = wanted + window - client.
  RegisterTestClass();
  HWND window = CreateWindowExA(0, "TestClass", "", kWindowed, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  auto resize = [&] {
    RECT w, c;
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    SetWindowPos(window, nullptr, w.left, w.top, 640 + (w.right - w.left) - c.right,
                 480 + (w.bottom - w.top) - c.bottom, 0x116);
    GetClientRect(window, &c);
    return c;
  };
  RECT first = resize();
  EXPECT_EQ(first.right, 640 - 6) << "from zero size the frame is not yet known";
  RECT second = resize();
  EXPECT_EQ(second.right, 640);
  EXPECT_EQ(second.bottom, 480);
}

TEST_F(WindowsTest, AStyleChangeReachesTheClientAreaOnlyWhenTheFrameIsRecalculated) {
  HWND window = CreateTestWindow(640, 480, kFullScreen);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kWindowed)), static_cast<LONG>(kFullScreen));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), kWindowed);
  RECT c;
  GetClientRect(window, &c);
  EXPECT_EQ(c.right, 640) << "cached until SetWindowPos";
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  GetClientRect(window, &c);
  EXPECT_EQ(c.right, 634);
  EXPECT_EQ(c.bottom, 480 - 25);
}

TEST_F(WindowsTest, WindowLongsCoverStylesInstanceAndExtraBytes) {
  HWND window = CreateTestWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), 0);
  EXPECT_EQ(GetWindowLongA(window, GWL_HINSTANCE), 0);
  EXPECT_EQ(GetWindowLongA(window, 0), 0) << "extra bytes start zeroed";
  EXPECT_EQ(SetWindowLongA(window, 4, 0x12345678), 0);
  EXPECT_EQ(GetWindowLongA(window, 4), 0x12345678);
  int object = 0;
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(window, 0)), &object);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA)), &object);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)), RecordingProc);

  SetLastError(0);
  EXPECT_EQ(GetWindowLongA(window, 5), 0) << "LONG at 5 would end past the 8 extra bytes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtrA(window, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  DestroyWindow(window);
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowsTest, WmCloseDestroysAndDestroyingTheActiveWindowDeactivatesFirst) {
  HWND window = CreateTestWindow();
  PostMessageA(window, WM_USER, 0, 0);
  ClearLog();
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(LoggedMessages({WM_ACTIVATEAPP, WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_ACTIVATEAPP, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(FALSE));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "its posted messages go with it";
  RECT r;
  EXPECT_FALSE(GetWindowRect(window, &r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(kt::Live().windows, 0);
}

TEST_F(WindowsTest, AltF4ClosesThroughTheSystemCommandAndPlainF4DoesNot) {
  HWND window = CreateTestWindow();
  kt::InjectKeyPress(10, VK_F4);
  RunUntil(20);
  ASSERT_TRUE(IsWindow(window));
  const Received* key = Find(WM_KEYDOWN);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->wParam, static_cast<WPARAM>(VK_F4));
  EXPECT_EQ(static_cast<DWORD>(key->lParam), 0x003E0001u) << "repeat 1, scan code 0x3E";
  EXPECT_EQ(Find(WM_CLOSE), nullptr);

  kt::InjectAltKeyPress(30, VK_F4);
  RunUntil(40);
  const Received* sys = nullptr;
  for (const Received& r : Log())
    if (r.message == WM_SYSKEYDOWN && r.wParam == VK_F4) sys = &r;
  ASSERT_NE(sys, nullptr);
  EXPECT_NE(sys->lParam & (1 << 29), 0) << "the context bit says Alt is held";
  EXPECT_NE(Find(WM_CLOSE), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowsTest, KeyStateFollowsTheMessagesTakenAndAsyncStateTheKeyboard) {
  CreateTestWindow();
  DispatchWaiting();
  kt::InjectKey(5, VK_SHIFT, true);
  kt::AdvanceClock(5);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0) << "down as soon as the event arrived";
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "not until its message is taken";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  BYTE keys[256];
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_LSHIFT] & 0x80, 0x80);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(WindowsTest, CapturedMouseLeftOfTheWindowArrivesAs16BitCoordinates) {
  HWND window = CreateTestWindow();
  RunUntil(1);
  kt::InjectMouseMove(5, window, -1, -2);
  RunUntil(6);
  EXPECT_EQ(Find(WM_MOUSEMOVE), nullptr) << "outside the client area without capture nothing arrives";
  EXPECT_EQ(SetCapture(window), nullptr);
  EXPECT_EQ(GetCapture(), window);
  kt::InjectMouseMove(10, window, -1, -2);
  RunUntil(11);
  const Received* move = Find(WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(LOWORD(move->lParam), 65535);
  EXPECT_EQ(HIWORD(move->lParam), 65534);
  EXPECT_EQ(Find(WM_SETCURSOR), nullptr) << "a captured mouse asks for no cursor";
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_NE(Find(WM_CAPTURECHANGED), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowsTest, ClickInTheClientAreaSetsTheClassCursorAndReportsButtons) {
  HWND window = CreateTestWindow();
  SetCursor(nullptr);
  kt::InjectMouseButton(5, window, 30, 40, kt::MouseButton::Left, true);
  RunUntil(6);
  const Received* cursor = Find(WM_SETCURSOR);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(LOWORD(cursor->lParam), HTCLIENT);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  const Received* down = Find(WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(LOWORD(down->lParam), 30);
  EXPECT_EQ(HIWORD(down->lParam), 40);
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  POINT p;
  GetCursorPos(&p);
  POINT expected{30, 40};
  ClientToScreen(window, &expected);
  EXPECT_EQ(p.x, expected.x);
  EXPECT_EQ(p.y, expected.y);
}

TEST_F(WindowsTest, SwitchingAwayAndBackSendsTheSystemsActivationSequences) {
  HWND window = CreateTestWindow();
  RunUntil(1);
  ClearLog();
  kt::InjectActivation(5, false);
  kt::InjectKeyPress(6, 'A');
  RunUntil(10);
  EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}))
      << "and no key reaches an inactive program";
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ClearLog();
  kt::InjectActivation(20, true);
  RunUntil(20);
  EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_EQ(Find(WM_ACTIVATEAPP)->wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(GetActiveWindow(), window);
}

TEST_F(WindowsTest, QueueOrderPostedThenInputThenQuitThenPaint) {
  HWND window = CreateTestWindow();
  DispatchWaiting();
  InvalidateRect(window, nullptr, FALSE);
  kt::InjectKey(1, 'A', true);
  kt::AdvanceClock(1);
  PostQuitMessage(3);
  PostMessageA(window, WM_USER + 1, 7, 8);
  MSG msg;
  std::vector<UINT> order;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u);
      break;
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_QUIT}));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_PAINT stays until the window is validated";
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageA(&msg);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowsTest, PeekFiltersAndLeavesMessagesWithoutPmRemove) {
  HWND window = CreateTestWindow();
  DispatchWaiting();
  PostMessageA(window, WM_USER, 1, 0);
  PostMessageA(nullptr, WM_USER + 5, 2, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
}

TEST_F(WindowsTest, TranslateMessageQueuesTheCharacterNext) {
  HWND window = CreateTestWindow();
  DispatchWaiting();
  PostMessageA(window, WM_USER, 0, 0);
  MSG key{window, WM_KEYDOWN, 'Q', 0x00100001, 0, {0, 0}};
  EXPECT_TRUE(TranslateMessage(&key));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('q'));
  MSG other{window, WM_USER, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&other));
}

TEST_F(WindowsTest, UpdateWindowPaintsAtOnceAndBeginPaintValidates) {
  HWND window = CreateTestWindow();
  ClearLog();
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  ClearLog();
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_TRUE(LoggedMessages().empty()) << "nothing left to paint";
  RECT part{10, 10, 20, 20};
  InvalidateRect(window, &part, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.bottom, 20);
  EXPECT_FALSE(ps.fErase);
  EXPECT_TRUE(EndPaint(window, &ps));
  EXPECT_EQ(kt::Live().gdiObjects, 0) << "EndPaint gives the context back";
}

TEST_F(WindowsTest, AnInjectedCloseRequestClosesTheWindow) {
  HWND window = CreateTestWindow();
  kt::InjectCloseRequest(50, window);
  RunUntil(50);
  EXPECT_FALSE(IsWindow(window));
  const Received* command = Find(WM_SYSCOMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->wParam, static_cast<WPARAM>(SC_CLOSE));
}

TEST_F(WindowsTest, InputMethodContextCanBeTurnedOffAndBack) {
  HWND window = CreateTestWindow();
  HIMC original = ImmAssociateContext(window, nullptr);
  EXPECT_NE(original, nullptr) << "a window starts with its default context";
  EXPECT_EQ(ImmAssociateContext(window, original), nullptr);
  EXPECT_EQ(ImmAssociateContext(reinterpret_cast<HWND>(0x4321), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowsTest, ExtremePlacementIsClampedToSixteenBitCoordinates) {
  RegisterTestClass();
  HWND window = CreateWindowExA(0, "TestClass", "", WS_POPUP, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 32767);
  EXPECT_EQ(r.top, -32768);
  EXPECT_EQ(r.right - r.left, 32767);
  SetWindowPos(window, nullptr, -0x7FFFFFFF - 1, 0x7FFFFFFF, -5, 0x7FFFFFFF, SWP_NOZORDER);
  GetClientRect(window, &r);
  EXPECT_EQ(r.right, 0) << "a negative size is no size";
  EXPECT_EQ(r.bottom, 32767);
  EXPECT_TRUE(MoveWindow(window, 10, 20, 30, 40, FALSE));
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 60);
  POINT p{0x7FFFFFFF, 0};
  EXPECT_TRUE(ClientToScreen(window, &p));
  RECT edge{-0x7FFFFFFF - 1, 0, 0x7FFFFFFF, 0};
  EXPECT_TRUE(AdjustWindowRectEx(&edge, WS_OVERLAPPEDWINDOW, TRUE, 0));
}
