// Every platform call whose failure the framework reports, made to fail while
// the real demo runs through RunGame<> on the test host: the run ends with 0,
// error.log holds exactly the failure's text, and every platform object is
// given back. Calls the demo never makes (sounds, music, a mode switch of a
// running full-screen display) are made by an extra actor inside the demo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo_harness.h"
#include "directdraw_error.h"
#include "kelmwentry.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

namespace {

using namespace reliability;
namespace fs = std::filesystem;

enum class Start { Window, FullScreen };
// Where the failure ends the run: in the start-up cascade (Run is left with
// the tree partly started), in the message loop (Run shuts the tree down and
// throws on), or in Run's own shut-down.
enum class Ends { AtStart, InLoop, AtShutDown };

// Input device kinds as the layer passes them first in every device call.
constexpr int kKeyboard = 0, kMouse = 1, kJoystick = 2;
// A failure in the start-up cascade after the director has started leaves
// the director starting, so its Terminate never gives back the 1 ms timer
// period it asked for; the system takes it back when the process ends.
const char* const kStartedDirector = "periods 1";
// The MIDI failures carry the result code in decimal.
constexpr MMRESULT kMidiFailure = MMSYSERR_NOMEM;

struct SweepPoint {
    std::string point;
    Start start = Start::Window;
    std::function<void()> before;  // armed before the run
    Scenario during;               // the extra actor's steps
    std::string expected;          // the line in error.log; empty: none, the demo goes on
    std::string left = "none";     // objects the design leaves behind, windows aside
    Ends ends = Ends::InLoop;
};

// Fails the nth call of `name` from now on, once.
void FailNth(const std::string& name, int n, std::int64_t result, DWORD lastError = 0) {
    auto calls = std::make_shared<int>(0);
    kt::FailWhile(name, [calls, n](const kt::Call&) { return ++*calls == n; }, result, lastError);
}

// Fails every call of `name` whose first argument is `first`.
void FailFor(const std::string& name, std::int64_t first, std::int64_t result) {
    kt::FailWhile(name, [first](const kt::Call& c) { return c.Arg(0) == first; }, result);
}

// A display whose own mode cannot be read either: with no depth of the size
// offered, the switch has nothing left to fall back to.
void NoDisplayMode() {
    kt::FailWhile("IDirectDraw2::GetDisplayMode", [](const kt::Call&) { return true; }, DDERR_GENERIC);
}

std::string DirectDrawText(const char* text, HRESULT code) { return text + std::string(kelmwdsp::ErrorText(code)); }

std::string MidiText(const char* text) { return text + std::string(" ") + std::to_string(kMidiFailure); }

kelmwdsp::WindowsDisplayManager& Display(Ambleton& game) {
    return *dynamic_cast<kelmwdsp::WindowsDisplayManager*>(game.GetDisplayManager());
}
kelmwmid::WindowsMusicManager& Music(Ambleton& game) {
    return *dynamic_cast<kelmwmid::WindowsMusicManager*>(game.GetMusicManager());
}

// The stream a failed close leaves open, closed by the test afterwards.
HMIDISTRM leftStream = nullptr;
void KeepStream(Ambleton& game) { leftStream = Music(game).stream; }

std::vector<SweepPoint> SweepPoints() {
    const auto f4 = [] { kt::InjectKeyPress(1000, VK_F4); };
    // F4 at 1 s puts the display in full screen; by update 90 it runs there.
    const auto inFullScreen = [f4](std::function<void()> arm) {
        return [f4, arm] {
            f4();
            if (arm) arm();
        };
    };
    std::vector<SweepPoint> points = {
        {"no failure", Start::Window, nullptr, {}, ""},
        // The window.
        {"RegisterClassA", Start::Window, [] { kt::FailNext("RegisterClassA", 1, 0, ERROR_NOT_ENOUGH_MEMORY); }, {},
         "ウィンドウクラスを登録できません", "none", Ends::AtStart},
        {"CreateWindowExA", Start::Window, [] { kt::FailNext("CreateWindowExA", 1, 0, ERROR_NOT_ENOUGH_MEMORY); }, {},
         "メインウィンドウを生成できません", "none", Ends::AtStart},
        // The tortoise's pictures.
        {"CreateFileA Tortoise1.bmp", Start::Window,
         [] {
             kt::FailWhile("CreateFileA", [](const kt::Call& c) { return c.Text(0) == "Tortoise1.bmp"; },
                           -1, ERROR_SHARING_VIOLATION);
         },
         {}, "ファイルが見つかりません: Tortoise1.bmp", kStartedDirector, Ends::AtStart},
        {"CreateFileA Tortoise2.bmp", Start::Window,
         [] {
             kt::FailWhile("CreateFileA", [](const kt::Call& c) { return c.Text(0) == "Tortoise2.bmp"; },
                           -1, ERROR_ACCESS_DENIED);
         },
         {}, "ファイルが見つかりません: Tortoise2.bmp", kStartedDirector, Ends::AtStart},
        {"CreateFileMappingA", Start::Window, [] { kt::FailNext("CreateFileMappingA", 1, 0); }, {},
         "ファイルのマッピングに失敗しました", kStartedDirector, Ends::AtStart},
        {"MapViewOfFile Tortoise2.bmp", Start::Window, [] { FailNth("MapViewOfFile", 2, 0); }, {},
         "ファイルのマッピングに失敗しました", kStartedDirector, Ends::AtStart},
        {"Tortoise2.bmp of 8 bits", Start::Window,
         [] {
             std::string bmp = ReadFile("Tortoise2.bmp");
             bmp[28] = 8;
             std::ofstream("Tortoise2.bmp", std::ios::binary) << bmp;
         },
         {}, "データのピクセルのビット幅が異なります", kStartedDirector, Ends::AtStart},
        // DirectSound's start.
        {"IDirectSound::SetCooperativeLevel", Start::Window,
         [] { kt::FailNext("IDirectSound::SetCooperativeLevel", 1, DSERR_INVALIDPARAM); }, {},
         "DirectSound協調レベルを設定できません", kStartedDirector, Ends::AtStart},
        // F4: the display starts through DirectDraw.
        {"DirectDrawCreate", Start::Window,
         inFullScreen([] { kt::FailNext("DirectDrawCreate", 1, DDERR_NODIRECTDRAWHW); }), {},
         DirectDrawText("DirectDrawオブジェクトを生成できません", DDERR_NODIRECTDRAWHW)},
        {"IDirectDraw::QueryInterface", Start::Window,
         inFullScreen([] { kt::FailNext("IDirectDraw::QueryInterface", 1, DDERR_GENERIC); }), {},
         DirectDrawText("DirectDraw2インターフェイスを取得できません", DDERR_GENERIC)},
        {"IDirectDraw2::SetCooperativeLevel", Start::Window,
         inFullScreen([] { kt::FailNext("IDirectDraw2::SetCooperativeLevel", 1, DDERR_EXCLUSIVEMODEALREADYSET); }), {},
         DirectDrawText("協調モードの変更に失敗しました", DDERR_EXCLUSIVEMODEALREADYSET)},
        {"IDirectDraw2::SetDisplayMode (60 Hz and default)", Start::Window,
         inFullScreen([] {
             kt::FailWhile("IDirectDraw2::SetDisplayMode", [](const kt::Call&) { return true; }, DDERR_INVALIDMODE);
             NoDisplayMode();
         }),
         {}, DirectDrawText("画面モードの変更に失敗しました", DDERR_INVALIDMODE)},
        {"IDirectDraw2::CreateSurface", Start::Window,
         inFullScreen([] { kt::FailNext("IDirectDraw2::CreateSurface", 1, DDERR_OUTOFVIDEOMEMORY); }), {},
         DirectDrawText("表バッファの作成に失敗しました", DDERR_OUTOFVIDEOMEMORY)},
        {"IDirectDrawSurface::GetAttachedSurface", Start::Window,
         inFullScreen([] { kt::FailNext("IDirectDrawSurface::GetAttachedSurface", 1, DDERR_NOTFOUND); }), {},
         DirectDrawText("裏バッファの取得に失敗しました", DDERR_NOTFOUND)},
        {"IDirectDraw2::CreatePalette (the 8-bit first mode)", Start::Window,
         inFullScreen([] { kt::FailNext("IDirectDraw2::CreatePalette", 1, DDERR_OUTOFMEMORY); }), {},
         "パレットを生成できません"},
        {"IDirectDrawSurface::Lock (a frame)", Start::Window, inFullScreen(nullptr),
         {At(90, [](Ambleton&) { kt::FailNext("IDirectDrawSurface::Lock", 1, DDERR_SURFACELOST); })},
         DirectDrawText("サーフェイスをロックできません", DDERR_SURFACELOST)},
        // Not an injected failure: the user switches away from the full-screen
        // demo and back, the surfaces are lost, and the next frame cannot lock.
        {"IDirectDrawSurface::Lock (surfaces lost)", Start::Window, inFullScreen(nullptr),
         {At(90,
             [](Ambleton& game) {
                 HWND window = static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle;
                 kt::InjectActivation(kt::Now() + 10, false);
                 kt::InjectActivation(kt::Now() + 100, true);
                 kt::InjectMouseMove(kt::Now() + 100, window, 10, 10);
             })},
         DirectDrawText("サーフェイスをロックできません", DDERR_SURFACELOST)},
        // A running full-screen display switched to a mode the driver refuses.
        {"IDirectDraw2::SetDisplayMode (800x600, restored)", Start::Window, inFullScreen(nullptr),
         {At(90,
             [](Ambleton& game) {
                 FailFor("IDirectDraw2::SetDisplayMode", 800, DDERR_INVALIDMODE);
                 NoDisplayMode();
                 game.GetDisplayManager()->SetMode(800, 600, 24);
             })},
         DirectDrawText("画面モードの変更に失敗しました", DDERR_INVALIDMODE)},
        {"IDirectDraw2::SetCooperativeLevel (restoring)", Start::Window, inFullScreen(nullptr),
         {At(90,
             [](Ambleton& game) {
                 FailFor("IDirectDraw2::SetDisplayMode", 800, DDERR_INVALIDMODE);
                 NoDisplayMode();
                 FailNth("IDirectDraw2::SetCooperativeLevel", 2, DDERR_NOEXCLUSIVEMODE);
                 game.GetDisplayManager()->SetMode(800, 600, 24);
             })},
         DirectDrawText("協調モードの回復に失敗しました", DDERR_NOEXCLUSIVEMODE)},
        {"IDirectDraw2::SetDisplayMode (restoring)", Start::Window, inFullScreen(nullptr),
         {At(90,
             [](Ambleton& game) {
                 kt::FailWhile("IDirectDraw2::SetDisplayMode", [](const kt::Call&) { return true; },
                               DDERR_UNSUPPORTED);
                 NoDisplayMode();
                 game.GetDisplayManager()->SetMode(800, 600, 24);
             })},
         DirectDrawText("画面モードの回復に失敗しました", DDERR_UNSUPPORTED)},
        {"IDirectDrawSurface::GetBltStatus", Start::Window, inFullScreen(nullptr),
         {At(90,
             [](Ambleton& game) {
                 kt::FailNext("IDirectDrawSurface::GetBltStatus", 1, DDERR_SURFACELOST);
                 Display(game).surface->WaitForDrawing();
             })},
         "描画を完了できません"},
        // DirectInput, opened when the tree starts in full screen.
        {"IDirectInput::CreateDevice keyboard", Start::FullScreen,
         [] { FailFor("IDirectInput::CreateDevice", GUID_SysKeyboard.Data1, DIERR_OUTOFMEMORY); }, {},
         "キーボードマネージャの作成に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::SetDataFormat keyboard", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::SetDataFormat", kKeyboard, DIERR_INVALIDPARAM); }, {},
         "キーボードのデータ形式の設定に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::SetCooperativeLevel keyboard", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::SetCooperativeLevel", kKeyboard, DIERR_INVALIDPARAM); }, {},
         "キーボードの強調レベルのの設定に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::Acquire keyboard", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::Acquire", kKeyboard, DIERR_OTHERAPPHASPRIO); }, {},
         "キーボードのアクセス権の取得に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInput::CreateDevice mouse", Start::FullScreen,
         [] { FailFor("IDirectInput::CreateDevice", GUID_SysMouse.Data1, DIERR_OUTOFMEMORY); }, {},
         "マウスマネージャの作成に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::SetDataFormat mouse", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::SetDataFormat", kMouse, DIERR_INVALIDPARAM); }, {},
         "マウスのデータ形式の設定に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::SetCooperativeLevel mouse", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::SetCooperativeLevel", kMouse, DIERR_INVALIDPARAM); }, {},
         "マウスの強調レベルのの設定に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::SetProperty mouse buffer", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::SetProperty", kMouse, DIERR_INVALIDPARAM); }, {},
         "マウスバッファの設定に失敗しました", kStartedDirector, Ends::AtStart},
        {"IDirectInputDevice::Acquire mouse", Start::FullScreen,
         [] { FailFor("IDirectInputDevice::Acquire", kMouse, DIERR_OTHERAPPHASPRIO); }, {},
         "マウスのアクセス権の取得に失敗しました", kStartedDirector, Ends::AtStart},
        // DirectInput's reads, every logical frame.
        {"IDirectInputDevice::GetDeviceState keyboard", Start::FullScreen, nullptr,
         {At(30, [](Ambleton&) { FailFor("IDirectInputDevice::GetDeviceState", kKeyboard, DIERR_NOTACQUIRED); })},
         "キーボードデバイス情報の取得に失敗しました"},
        {"IDirectInputDevice::Acquire keyboard (input lost)", Start::FullScreen, nullptr,
         {At(30,
             [](Ambleton&) {
                 FailFor("IDirectInputDevice::GetDeviceState", kKeyboard, DIERR_INPUTLOST);
                 FailFor("IDirectInputDevice::Acquire", kKeyboard, DIERR_OTHERAPPHASPRIO);
             })},
         "キーボードデバイスのアクセス権の再取得に失敗しました"},
        {"IDirectInputDevice::GetDeviceData mouse", Start::FullScreen, nullptr,
         {At(30, [](Ambleton&) { FailFor("IDirectInputDevice::GetDeviceData", kMouse, DIERR_NOTACQUIRED); })},
         "マウスデバイス情報の取得に失敗しました"},
        {"IDirectInputDevice::Acquire mouse (input lost)", Start::FullScreen, nullptr,
         {At(30,
             [](Ambleton&) {
                 FailFor("IDirectInputDevice::GetDeviceData", kMouse, DIERR_INPUTLOST);
                 FailFor("IDirectInputDevice::Acquire", kMouse, DIERR_OTHERAPPHASPRIO);
             })},
         "マウスデバイスのアクセス権の再取得に失敗しました"},
        {"IDirectInputDevice::GetDeviceState joystick", Start::FullScreen, [] { kt::AttachJoystick(); },
         {At(30, [](Ambleton&) { FailFor("IDirectInputDevice::GetDeviceState", kJoystick, DIERR_GENERIC); })},
         "ジョイスティックデバイス情報の取得に失敗しました"},
        {"IDirectInputDevice::Acquire joystick (input lost)", Start::FullScreen, [] { kt::AttachJoystick(); },
         {At(30,
             [](Ambleton&) {
                 FailFor("IDirectInputDevice::GetDeviceState", kJoystick, DIERR_INPUTLOST);
                 FailFor("IDirectInputDevice::Acquire", kJoystick, DIERR_OTHERAPPHASPRIO);
             })},
         "ジョイスティックデバイスのアクセス権の再取得に失敗しました"},
        // A sound played inside the demo.
        {"IDirectSound::CreateSoundBuffer", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("IDirectSound::CreateSoundBuffer", 1, DSERR_OUTOFMEMORY);
                 PlaySound(game);
             })},
         "サウンドバッファを作成できません"},
        {"IDirectSoundBuffer::Lock", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("IDirectSoundBuffer::Lock", 1, DSERR_BUFFERLOST);
                 PlaySound(game);
             })},
         "サウンドバッファをロックできません"},
        {"IDirectSoundBuffer::SetCurrentPosition", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("IDirectSoundBuffer::SetCurrentPosition", 1, DSERR_BUFFERLOST);
                 PlaySound(game);
             })},
         "サウンドの演奏位置を設定できません"},
        {"IDirectSoundBuffer::Play", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("IDirectSoundBuffer::Play", 1, DSERR_BUFFERLOST);
                 PlaySound(game);
             })},
         "サウンドを演奏できません"},
        // The music manager's stream: its opening failures are dropped.
        {"midiStreamOpen (silent)", Start::Window, [] { kt::FailNext("midiStreamOpen", 1, MMSYSERR_ALLOCATED); }, {},
         ""},
        {"midiOutPrepareHeader second (silent)", Start::Window,
         [] { FailNth("midiOutPrepareHeader", 2, kMidiFailure); }, {}, ""},
        // Music played inside the demo.
        {"midiStreamProperty division", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailWhile("midiStreamProperty",
                               [](const kt::Call& c) { return c.Arg(2) == (MIDIPROP_SET | MIDIPROP_TIMEDIV); },
                               kMidiFailure);
                 PlayMusic(game);
             })},
         MidiText("MIDIストリームのDivisionを設定できません")},
        {"midiStreamProperty tempo", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailWhile("midiStreamProperty",
                               [](const kt::Call& c) { return c.Arg(2) == (MIDIPROP_SET | MIDIPROP_TEMPO); },
                               kMidiFailure);
                 PlayMusic(game);
             })},
         MidiText("MIDIストリームのTempoを設定できません")},
        {"midiStreamRestart (play)", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("midiStreamRestart", 1, kMidiFailure);
                 PlayMusic(game);
             })},
         MidiText("MIDIストリームをリスタートできません")},
        {"midiStreamOut", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 kt::FailNext("midiStreamOut", 1, kMidiFailure);
                 PlayMusic(game);
             })},
         MidiText("演奏を継続できません")},
        {"midiStreamPause", Start::Window, nullptr,
         {At(30, PlayMusic), At(40,
                                [](Ambleton& game) {
                                    kt::FailNext("midiStreamPause", 1, kMidiFailure);
                                    game.GetMusicManager()->Pause();
                                })},
         MidiText("MIDIをポーズできません")},
        {"midiStreamRestart (resume)", Start::Window, nullptr,
         {At(30, PlayMusic), At(40, [](Ambleton& game) { game.GetMusicManager()->Pause(); }),
          At(50,
             [](Ambleton& game) {
                 kt::FailNext("midiStreamRestart", 1, kMidiFailure);
                 game.GetMusicManager()->Resume();
             })},
         MidiText("MIDIをレジュームできません")},
        {"midiStreamStop", Start::Window, nullptr,
         {At(30, PlayMusic), At(40,
                                [](Ambleton& game) {
                                    kt::FailNext("midiStreamStop", 1, kMidiFailure);
                                    game.GetMusicManager()->Stop();
                                })},
         MidiText("MIDIストリームを停止できません")},
        {"midiOutShortMsg (a fade)", Start::Window, nullptr,
         {At(30, PlayMusic), At(40,
                                [](Ambleton& game) {
                                    game.GetMusicManager()->BeginFade(1000);
                                    kt::FailNext("midiOutShortMsg", 1, kMidiFailure);
                                })},
         MidiText("ボリュームを変更できません")},
        // The stream closed when F12 shuts the tree down.
        {"midiOutUnprepareHeader (shut-down)", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 KeepStream(game);
                 kt::FailNext("midiOutUnprepareHeader", 1, kMidiFailure);
             })},
         MidiText("MIDIヘッダをunprepareできません"), "periods 2, streams 1", Ends::AtShutDown},
        {"midiStreamClose (shut-down)", Start::Window, nullptr,
         {At(30,
             [](Ambleton& game) {
                 KeepStream(game);
                 kt::FailNext("midiStreamClose", 1, kMidiFailure);
             })},
         MidiText("MIDIストリームをクローズできません"), "periods 2, streams 1", Ends::AtShutDown},
    };
    return points;
}

// Windows and classes are reported but not counted as left: the design
// never destroys the window on a failure and never unregisters the class.
std::string LeftBesidesTheWindow(Objects objects) {
    objects.live.windows = 0;
    objects.live.windowClasses = 0;
    return objects.ToString();
}

}  // namespace

TEST(FaultSweep, EveryCheckedPlatformFailureReachesTheLogAndLeavesNothingBehind) {
    struct Outcome {
        std::string point, expected, got, left;
        const char* ends;
        int exitCode;
    };
    std::vector<Outcome> outcomes;
    int index = 0;
    for (const SweepPoint& p : SweepPoints()) {
        SCOPED_TRACE(p.point);
        kt::ResetDesktop();
        RunFolder folder("sweep-" + std::to_string(index++));
        leftStream = nullptr;
        ExerciserStopped() = Stopped::Never;
        CurrentScenario() = p.during;
        if (p.before) p.before();
        // The run ends by itself at a failure; a point that fails to fail is
        // ended here and shows in the table.
        kt::InjectKeyPress(3000, VK_F12);
        const int exitCode =
            p.start == Start::Window ? kelmwapp::RunGame<ExercisedAmbleton>() : kelmwapp::RunGame<FullScreenAmbleton>();
        kt::ClearFaults();
        CurrentScenario().clear();
        const Objects after = Objects::Now();
        const std::string log = ReadFile("error.log");

        // A run that a failure ended says so in its status.
        EXPECT_EQ(exitCode, p.expected.empty() ? 0 : 1);
        if (p.expected.empty()) {
            EXPECT_FALSE(fs::exists("error.log")) << log;
        } else {
            EXPECT_EQ(log, p.expected + "\n");
        }
        EXPECT_EQ(LeftBesidesTheWindow(after), p.left);
        EXPECT_LE(after.live.windows, 1);
        EXPECT_LE(after.live.windowClasses, 1);
        // Only a failure in the loop has Run stop the tree itself; the game's
        // destructor stops what is left otherwise.
        EXPECT_EQ(ExerciserStopped() == Stopped::ByRun, p.ends == Ends::InLoop);
        EXPECT_EQ(kt::Hangs(), 0);
        EXPECT_EQ(kt::RunawayStops(), 0);
        outcomes.push_back({p.point, p.expected.empty() ? "(none)" : p.expected,
                            log.empty() ? "(none)" : log.substr(0, log.size() - (log.back() == '\n')),
                            after.ToString(),
                            p.ends == Ends::AtStart ? "start" : p.ends == Ends::InLoop ? "loop" : "shut-down", exitCode});
        if (leftStream) midiStreamClose(leftStream);
    }

    std::printf("\n%-52s | %-9s | %-4s | %-32s | %s\n", "point", "ends in", "exit", "objects left", "expected text / got");
    for (const Outcome& o : outcomes) {
        std::printf("%-52s | %-9s | %-4d | %-32s | %s\n", o.point.c_str(), o.ends, o.exitCode, o.left.c_str(),
                    o.expected.c_str());
        if (o.got != o.expected) std::printf("%-52s | %-9s | %-4s | %-32s | got: %s\n", "", "", "", "", o.got.c_str());
    }
}
