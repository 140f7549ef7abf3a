// The input manager on the test host: the windowed fallbacks, DirectInput
// in full screen, lost input, failures, joysticks and key bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "input_journal.h"
#include "kelm_testing.h"
#include "kelmwapp.h"
#include "kelmwinp.h"
#include "media_testing.h"

namespace kt = kelm::testing;
using kelmiinp::JoystickState;
using kelmwinp::WindowsInputManager;

namespace {

// Stands in for the application without a message loop: Run returns 0 at once and Quit does
// nothing. A test therefore decides itself when messages are taken and when the manager updates.
// The producer just carries the window handle and the full-screen flag.
class TestProducer : public kelmwapp::IWindowsProducer {
public:
    int Run() override { return 0; }
    void Quit(int) override {}
};

// Kinds as the platform's DirectInput traces them.
constexpr int kKeyboard = 0, kMouse = 1, kJoystick = 2;

// Links producer, director and input manager as a program would, then leaves the stepping to the
// test: Start picks the mode, kt::Inject calls schedule input, Pump makes it happen, and
// input.Update turns it into the keys, mouse and joysticks that are checked. Without the Update
// after Pump, the manager's state stays as it was.
class InputManagerTest : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        // A joystick left from another test would be opened by a full-screen Startup and upset the
        // counts expected here.
        kt::DetachJoysticks();
        WNDCLASSA cls{};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "InputTest";
        RegisterClassA(&cls);
        // A popup has no frame, so client point 0, 0 lies at screen 100, 50. Window and screen
        // coordinates therefore differ, and a test that mixes them up fails.
        window = CreateWindowExA(0, "InputTest", "input", WS_POPUP | WS_VISIBLE, 100, 50, 640, 480, nullptr, nullptr,
                                 cls.hInstance, nullptr);
        producer.windowHandle = window;
        producer.Add(&director);
        director.Add(&input);
    }

    // Runs after tests that never called Startup or whose Startup threw, too, so Shutdown has to
    // cope with both. The links are undone in the reverse order of SetUp, before the members are
    // destroyed, so that neither list is left holding a pointer to a dead member.
    void TearDown() override {
        input.Shutdown();
        director.Remove(&input);
        producer.Remove(&director);
        kt::DetachJoysticks();
        kt::ResetDesktop();
    }

    void Start(bool fullScreen) {
        // The flag must be set before Startup, which chooses between DirectInput and the Win32
        // fallbacks by it.
        producer.SetFullScreen(fullScreen);
        input.Startup();
    }

    // Lets the injected input happen and takes every message.
    void Pump(std::uint64_t ms = 10) {
        // Input is injected at Now() + 1 to Now() + 6, so the default 10 ms reaches it all. An
        // event set later than the step would still be waiting.
        kt::AdvanceClock(ms);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    // Turns the exception of one Update into text for a single comparison. The text for no
    // exception matches none of the expected messages, and exceptions of other types pass through
    // to the test framework.
    std::string Failure() {
        try {
            input.Update(&director);
        } catch (const kelmwinp::directinput_error& e) {
            return e.message();
        }
        return "(no failure)";
    }

    HWND window = nullptr;
    TestProducer producer;
    kelmwapp::WindowsMMDirector director;
    WindowsInputManager input;
};

TEST_F(InputManagerTest, WindowedStartUsesTheWin32Fallbacks) {
    // Tracing starts before Start, or the empty trace below would prove nothing.
    kt::EnableTrace();
    Start(false);
    EXPECT_TRUE(kt::Trace("DirectInputCreateA").empty());
    EXPECT_EQ(input.directInput, nullptr);
    EXPECT_EQ(input.GetJoystickCount(), 0);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(input.mouse.x, cursor.x) << "the mouse starts at the screen cursor";
    EXPECT_EQ(input.mouse.y, cursor.y);

    // The key travels through the host's input and needs Pump. The mouse does not: the window has
    // the default procedure, so the test calls the handlers itself, and 12, 34 come from their
    // argument.
    kt::InjectKey(kt::Now() + 1, 'A', true);
    Pump();
    kelmiapp::CursorPoint point{12, 34};
    input.OnLButtonDown(&director, 0, &point);
    input.Update(&director);
    EXPECT_TRUE(input.keys['A'] & 0x80) << "the table indexed by virtual-key code";
    // The two tables differ in their index: 'A' is 0x41 as a virtual key and 0x1E as DIK_A.
    EXPECT_FALSE(input.keys[DIK_A] & 0x80);
    EXPECT_TRUE(input.IsKeyDown('A'));
    EXPECT_EQ(input.mouse.x, 12);
    EXPECT_EQ(input.mouse.y, 34);
    EXPECT_TRUE(input.mouse.left);

    point = {50, 60};
    input.OnMouseMove(&director, 0, &point);
    input.OnLButtonUp(&director, 0, &point);
    input.Update(&director);
    EXPECT_EQ(input.mouse.x, 50);
    EXPECT_FALSE(input.mouse.left);
}

TEST_F(InputManagerTest, FullScreenOpensKeyboardAndMouse) {
    Start(true);
    ASSERT_NE(input.directInput, nullptr);
    EXPECT_NE(input.keyboardDevice, nullptr);
    EXPECT_NE(input.mouseDevice, nullptr);
    EXPECT_EQ(input.GetJoystickCount(), 0);
    EXPECT_TRUE(input.joysticks.empty());
    EXPECT_TRUE(input.bindings.empty());

    // The same key as in the windowed test, with the two table entries expected the other way
    // round; IsKeyDown hides the difference from its caller.
    kt::InjectKey(kt::Now() + 1, 'A', true);
    Pump();
    input.Update(&director);
    EXPECT_TRUE(input.keys[DIK_A] & 0x80) << "the table indexed by DirectInput key code";
    EXPECT_FALSE(input.keys['A'] & 0x80);
    EXPECT_TRUE(input.IsKeyDown('A')) << "asked by its virtual key all the same";
    EXPECT_FALSE(input.IsKeyDown('B'));
}

TEST_F(InputManagerTest, BufferedMouseMotionIsSummed) {
    Start(true);
    POINT start;
    GetCursorPos(&start);
    // Relative motion can end on the cursor only if it is added to a position that began there.
    ASSERT_EQ(input.mouse.x, start.x);
    std::uint64_t t = kt::Now();
    kt::InjectMouseMove(t + 1, window, 10, 5);
    // After the first move the steps are +30, +20 and then -5, +5. Taking just the last step, or
    // dropping one, would leave the mouse away from the cursor.
    kt::InjectMouseMove(t + 2, window, 40, 25);
    kt::InjectMouseButton(t + 3, window, 40, 25, kt::MouseButton::Left, true);
    kt::InjectMouseMove(t + 4, window, 35, 30);
    kt::InjectMouseButton(t + 5, window, 35, 30, kt::MouseButton::Right, true);
    kt::InjectMouseButton(t + 6, window, 35, 30, kt::MouseButton::Right, false);
    Pump();
    input.Update(&director);
    POINT end;
    GetCursorPos(&end);
    EXPECT_EQ(input.mouse.x, start.x + (end.x - start.x));
    EXPECT_EQ(input.mouse.y, start.y + (end.y - start.y));
    // Guards against a pass in which nothing moved and start and end are equal.
    EXPECT_NE(input.mouse.x, start.x);
    EXPECT_TRUE(input.mouse.left);
    // Both changes of the right button are handled in one Update and the last one stands, so so
    // short a click leaves no trace in the state.
    EXPECT_FALSE(input.mouse.right) << "pressed and released within the frame";
}

TEST_F(InputManagerTest, LostInputIsReacquired) {
    kt::AttachJoystick();
    Start(true);
    kt::InjectActivation(kt::Now() + 1, false);
    kt::InjectActivation(kt::Now() + 2, true);
    Pump();
    // Tracing starts after Startup, whose own Acquire calls would otherwise be counted.
    kt::EnableTrace();
    EXPECT_NO_THROW(input.Update(&director));
    // One call each for keyboard, mouse and joystick. The second Update must make none, as a
    // device once regained is kept.
    EXPECT_EQ(kt::Trace("IDirectInputDevice::Acquire").size(), 3u) << kt::TraceText();
    kt::ClearTrace();
    input.Update(&director);
    EXPECT_TRUE(kt::Trace("IDirectInputDevice::Acquire").empty());
}

// One way for Update to fail. DIERR_INPUTLOST selects the path through a lost activation, where
// entry is not used; with another result, entry returns it for devices of this kind alone.
struct ReadFailure {
    const char* name;
    const char* entry;
    int kind;
    HRESULT result;
    const char* message;
};

class InputReadFailure : public InputManagerTest, public testing::WithParamInterface<ReadFailure> {};

TEST_P(InputReadFailure, ThrowsItsText) {
    const ReadFailure& c = GetParam();
    kt::AttachJoystick();
    Start(true);
    if (c.result == DIERR_INPUTLOST) {
        // Lose every device, then refuse one of them its re-acquisition.
        kt::InjectActivation(kt::Now() + 1, false);
        // With the window active again the other devices can be regained, so the refused one alone
        // decides the message.
        kt::InjectActivation(kt::Now() + 2, true);
        Pump();
        // Set after Start, because Startup acquires the devices too and would fail first. The
        // fault lasts until ClearFaults.
        kt::FailWhile(
            "IDirectInputDevice::Acquire", [kind = c.kind](const kt::Call& call) { return call.Arg(0) == kind; },
            DIERR_OTHERAPPHASPRIO);
    } else {
        kt::FailWhile(
            c.entry, [kind = c.kind](const kt::Call& call) { return call.Arg(0) == kind; }, c.result);
    }
    EXPECT_EQ(Failure(), c.message);
    kt::ClearFaults();
}

// The mouse row names GetDeviceData, the others GetDeviceState, since mouse motion is read as
// buffered events and the rest as a snapshot. The names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Devices, InputReadFailure,
    testing::Values(
        ReadFailure{"KeyboardReacquire", "", kKeyboard, DIERR_INPUTLOST,
                    "キーボードデバイスのアクセス権の再取得に失敗しました"},
        ReadFailure{"MouseReacquire", "", kMouse, DIERR_INPUTLOST, "マウスデバイスのアクセス権の再取得に失敗しました"},
        ReadFailure{"JoystickReacquire", "", kJoystick, DIERR_INPUTLOST,
                    "ジョイスティックデバイスのアクセス権の再取得に失敗しました"},
        ReadFailure{"KeyboardRead", "IDirectInputDevice::GetDeviceState", kKeyboard, DIERR_NOTACQUIRED,
                    "キーボードデバイス情報の取得に失敗しました"},
        ReadFailure{"JoystickRead", "IDirectInputDevice::GetDeviceState", kJoystick, E_FAIL,
                    "ジョイスティックデバイス情報の取得に失敗しました"},
        ReadFailure{"MouseRead", "IDirectInputDevice::GetDeviceData", kMouse, DIERR_NOTACQUIRED,
                    "マウスデバイス情報の取得に失敗しました"}),
    [](const testing::TestParamInfo<ReadFailure>& info) { return std::string(info.param.name); });

// One step of Startup to fail. firstArg picks the call by its first traced argument: the device
// kind for a device's methods, and a different number for CreateDevice, where no device exists
// yet.
struct OpenFailure {
    const char* name;
    const char* entry;
    std::int64_t firstArg;
    const char* message;
};

class InputOpenFailure : public InputManagerTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(InputOpenFailure, ThrowsItsTextAndKeepsNothing) {
    const OpenFailure& c = GetParam();
    producer.SetFullScreen(true);
    // The fault has to be in place before Startup, which performs all these steps in one call.
    kt::FailWhile(
        c.entry, [arg = c.firstArg](const kt::Call& call) { return call.Arg(0) == arg; }, E_FAIL);
    try {
        input.Startup();
        FAIL() << "expected \"" << c.message << "\"";
    } catch (const kelmwinp::directinput_error& e) {
        EXPECT_EQ(e.message(), c.message);
    }
    kt::ClearFaults();
    // The mouse rows fail when the keyboard is already open, so these checks show that earlier
    // steps are undone as well.
    EXPECT_EQ(input.directInput, nullptr);
    EXPECT_EQ(input.keyboardDevice, nullptr);
    EXPECT_EQ(input.mouseDevice, nullptr);
}

// The rows follow the set-up order of each device. The mouse has one step more, its event buffer.
// Texts are compared exactly, so a changed message must be changed here too.
INSTANTIATE_TEST_SUITE_P(
    Steps, InputOpenFailure,
    testing::Values(
        OpenFailure{"KeyboardCreate", "IDirectInput::CreateDevice", 0x6F1D2B61, "キーボードマネージャの作成に失敗しました"},
        OpenFailure{"KeyboardFormat", "IDirectInputDevice::SetDataFormat", kKeyboard,
                    "キーボードのデータ形式の設定に失敗しました"},
        OpenFailure{"KeyboardLevel", "IDirectInputDevice::SetCooperativeLevel", kKeyboard,
                    "キーボードの強調レベルのの設定に失敗しました"},
        OpenFailure{"KeyboardAcquire", "IDirectInputDevice::Acquire", kKeyboard,
                    "キーボードのアクセス権の取得に失敗しました"},
        OpenFailure{"MouseCreate", "IDirectInput::CreateDevice", 0x6F1D2B60, "マウスマネージャの作成に失敗しました"},
        OpenFailure{"MouseFormat", "IDirectInputDevice::SetDataFormat", kMouse, "マウスのデータ形式の設定に失敗しました"},
        OpenFailure{"MouseLevel", "IDirectInputDevice::SetCooperativeLevel", kMouse,
                    "マウスの強調レベルのの設定に失敗しました"},
        OpenFailure{"MouseBuffer", "IDirectInputDevice::SetProperty", kMouse, "マウスバッファの設定に失敗しました"},
        OpenFailure{"MouseAcquire", "IDirectInputDevice::Acquire", kMouse, "マウスのアクセス権の取得に失敗しました"}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

// Failing to create DirectInput itself is no error, unlike a device that fails later: the manager
// goes on with the fallbacks although the producer is in full screen.
TEST_F(InputManagerTest, NoDirectInputFallsBack) {
    producer.SetFullScreen(true);
    kt::FailNext("DirectInputCreateA", 1, E_FAIL);
    input.Startup();
    EXPECT_EQ(input.directInput, nullptr);
    EXPECT_EQ(input.keyboardDevice, nullptr);
    EXPECT_NO_THROW(input.Update(&director));
}

TEST_F(InputManagerTest, JoystickSetUpFailureEndsTheEnumeration) {
    for (int i = 0; i < 3; ++i) kt::AttachJoystick();
    producer.SetFullScreen(true);
    // The condition spares keyboard and mouse, which set their formats through the same entry and
    // would make Startup throw.
    kt::FailWhile(
        "IDirectInputDevice::SetDataFormat", [](const kt::Call& call) { return call.Arg(0) == kJoystick; }, E_FAIL);
    kt::EnableTrace();
    input.Startup();
    kt::ClearFaults();
    EXPECT_EQ(input.GetJoystickCount(), 1) << "the failing joystick is kept, the later ones are not opened";
    // Going on to the other two joysticks would give 5.
    EXPECT_EQ(kt::Trace("IDirectInput::CreateDevice").size(), 3u) << "keyboard, mouse and the first joystick";
    EXPECT_EQ(input.joysticks.size(), 1u);
    ASSERT_EQ(input.bindings.size(), 1u);
    // One list for each object of a joystick: 12 values, numbers 0 to 11, then 32 buttons, numbers
    // 12 to 43.
    EXPECT_EQ(input.bindings[0].size(), 44u);
}

TEST_F(InputManagerTest, JoystickAxesAreScaledAndBindingsOverrideObjects) {
    int stick = kt::AttachJoystick();
    Start(true);
    ASSERT_EQ(input.GetJoystickCount(), 1);
    kt::JoystickInput raw;
    raw.axes[0] = 65535;  // X full right
    raw.axes[1] = 0;      // Y full up
    raw.buttons[3] = 1;
    kt::SetJoystickInput(stick, raw);
    // Bound by virtual key; the table is DirectInput's.
    input.AddKeyBinding(0, 0, VK_LEFT, -1000);
    // 500 rather than 1000, so that the binding's value can be told from the device's own.
    input.AddKeyBinding(0, 0, VK_RIGHT, 500);
    // Object 15 is button 3, which the device holds down, so a result of 0 can come from the
    // binding alone.
    input.AddKeyBinding(0, 12 + 3, 'Z', 0);

    input.Update(&director);
    const JoystickState& state = input.joysticks[0];
    EXPECT_EQ(state.x, 1000) << "no key down: the device's own value, in the range set";
    EXPECT_EQ(state.y, -1000);
    EXPECT_EQ(state.buttons[3], 0x80);

    kt::InjectKey(kt::Now() + 1, VK_LEFT, true);
    kt::InjectKey(kt::Now() + 2, VK_RIGHT, true);
    kt::InjectKey(kt::Now() + 3, 'Z', true);
    Pump();
    input.Update(&director);
    // One Update finds both keys down, in a table that keeps no order of presses, so the binding
    // added later wins. The values are not summed, which would give -500.
    EXPECT_EQ(input.joysticks[0].x, 500) << "the later of two pressed bindings decides";
    EXPECT_EQ(input.joysticks[0].y, -1000) << "objects without a pressed binding keep the device's value";
    EXPECT_EQ(input.joysticks[0].buttons[3], 0) << "a button bound with value 0 reads 0 while its key is down";
}

TEST_F(InputManagerTest, SavedStateLoadsBackWholeAndAMisshapenOneChangesNothing) {
    kt::AttachJoystick();
    kt::AttachJoystick();
    Start(true);
    // Object 43 is the last button of the last stick, so its value lands in the final byte of the
    // saved state.
    input.AddKeyBinding(1, 12 + 31, 'Z', 1);
    kt::InjectKey(kt::Now() + 1, 'Z', true);
    Pump();
    input.Update(&director);
    // Set after Update, which would overwrite it. A negative number and one above 65535 show that
    // sign and full 32 bits survive.
    input.mouse = {-5, 70000, true, false};
    input.joysticks[0].pov[2] = 0xFFFFFFFFu;
    // The sum below is 428 bytes: 268 before the sticks and 80 for each of the two.
    const std::vector<std::uint8_t> state = input.SaveState();
    // The documented layout: keys, mouse x and y, its buttons, the count, the sticks.
    ASSERT_EQ(state.size(), 256u + 4 + 4 + 1 + 1 + 2 + 2 * 80);
    // -5 is 0xFFFFFFFB, stored low byte first.
    EXPECT_EQ(state[256], 0xFB);
    EXPECT_EQ(state[266], 2);
    // 268 skips the fixed part, 80 the first stick and 48 the twelve 4-byte values before the
    // buttons: byte 427.
    EXPECT_EQ(state[268 + 80 + 48 + 31], 1) << "the bound button of the second stick";

    // Never started and without devices, so the two sticks must come from the state itself.
    WindowsInputManager other;
    other.LoadState(state);
    EXPECT_EQ(std::memcmp(other.keys, input.keys, 256), 0);
    EXPECT_EQ(other.mouse.x, -5);
    EXPECT_EQ(other.mouse.y, 70000);
    EXPECT_TRUE(other.mouse.left);
    EXPECT_FALSE(other.mouse.right);
    ASSERT_EQ(other.joysticks.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(&other.joysticks[i], &input.joysticks[i], sizeof(JoystickState)), 0) << "stick " << i;

    // One byte short, while the stored count still promises two sticks.
    const std::vector<std::uint8_t> cut(state.begin(), state.end() - 1);
    WindowsInputManager untouched;
    EXPECT_THROW(untouched.LoadState(cut), kelmiapp::journal_error);
    EXPECT_TRUE(untouched.joysticks.empty());
    // Z is down in the saved state, so this would fail if the keys were copied before the length
    // is checked.
    EXPECT_EQ(untouched.keys[DIK_Z], 0);
}

// Which entry of the table holds a key named by its virtual key, with the
// DirectInput keyboard: the scan code, 0x80 for the extended keys.
TEST_F(InputManagerTest, AVirtualKeyNamesTheDirectInputCodeOfTheSameKey) {
    Start(true);
    ASSERT_NE(input.keyboardDevice, nullptr);
    // The left arrow and numpad 4 share scan code 0x4B; the arrow is extended, so its entry is
    // 0x4B + 0x80 = 0xCB. VK_SHIFT names no side and is taken as the left one.
    const std::pair<std::uint32_t, std::uint32_t> keys[] = {
        {'A', DIK_A},        {'Z', DIK_Z},        {'0', DIK_0},       {VK_F12, DIK_F12},
        {VK_RETURN, DIK_RETURN}, {VK_LEFT, DIK_LEFT}, {VK_DOWN, DIK_DOWN}, {VK_SHIFT, DIK_LSHIFT},
        {VK_DIVIDE, 0xB5},   {VK_NUMPAD4, 0x4B},  {VK_RCONTROL, 0x9D}, {VK_APPS, 0} /* none: never down */};
    for (const auto& [virtualKey, code] : keys) EXPECT_EQ(input.KeyIndex(virtualKey), code) << "virtual key " << virtualKey;

    // Without a keyboard device the index is the virtual key unchanged.
    WindowsInputManager windowed;
    EXPECT_EQ(windowed.KeyIndex(VK_LEFT), std::uint32_t{VK_LEFT}) << "the Win32 keyboard state is indexed by virtual key";
}

// Each call has one argument just outside its range: objects end at 43, joysticks start at 0 and
// keys end at 255. The final check shows that a refused call adds no list either.
TEST_F(InputManagerTest, KeyBindingsOutsideTheTableAreRefused) {
    EXPECT_THROW(input.AddKeyBinding(0, 44, 1, 1), kelm_exception);
    EXPECT_THROW(input.AddKeyBinding(-1, 0, 1, 1), kelm_exception);
    EXPECT_THROW(input.AddKeyBinding(0, 0, 256, 1), kelm_exception);
    EXPECT_TRUE(input.bindings.empty());
}

}  // namespace
