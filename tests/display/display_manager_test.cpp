// The display manager in a running tree on the test host: the mode set at
// every start, window and full-screen flavours, failures and their restore,
// the rebuild on a switch, and what the user sees after Present.
#include "display_fixture.h"

#include <memory>

using namespace displaytest;
using kelmidsp::PaletteEntry;
using kelmidsp::Rect;
using kelmwdsp::WindowsDisplayManager;

namespace {

template <class T, class U>
bool Is(U* object) {
    return dynamic_cast<T*>(object) != nullptr;
}

}  // namespace

TEST_F(DisplayTest, WindowModeSizesTheClientAreaAndTakesTheDesktopDepth) {
    for (int desktopBits : {16, 32}) {
        Reset({1280, 1024, desktopBits});
        DisplayGame game;
        kt::EnableTrace();
        RECT client{};
        int bitsInForce = 0;
        bool windowSurface = false, windowPalette = false, directDraw = true;
        kt::LiveDirectDrawObjects live{-1, -1, -1};
        std::string failure = Run(game, false, 640, 480, 24, [&] {
            GetClientRect(game.window(), &client);
            WindowsDisplayManager& display = game.display();
            bitsInForce = display.bits;
            windowSurface = Is<kelmwdsp::WindowsWindowSurface>(display.surface);
            windowPalette = Is<kelmwdsp::WindowsWindowPalette>(display.palette);
            directDraw = display.directDraw || display.directDraw2;
            live = kt::LiveDirectDraw();
        });
        ASSERT_EQ(failure, "");
        EXPECT_EQ(client.right, 640);
        EXPECT_EQ(client.bottom, 480);
        EXPECT_EQ(bitsInForce, desktopBits);
        EXPECT_TRUE(windowSurface);
        EXPECT_TRUE(windowPalette);
        EXPECT_FALSE(directDraw);
        EXPECT_EQ(live.directDraws, 0);
        EXPECT_TRUE(Calls("DirectDrawCreate").empty());

        // Two mode sets, each sizing the window in place.
        std::vector<kt::Call> placed = Calls("SetWindowPos");
        ASSERT_EQ(placed.size(), 2u) << kt::TraceText();
        for (const kt::Call& call : placed) EXPECT_EQ(call.Arg(6), 0x116) << call.ToString();
        EXPECT_EQ(Calls("GetDeviceCaps").size(), 2u);
        std::vector<kt::Call> styles = Calls("SetWindowLongA");
        ASSERT_EQ(styles.size(), 2u);
        EXPECT_EQ(styles[1].Arg(1), GWL_STYLE);
        EXPECT_EQ(static_cast<std::uint32_t>(styles[1].Arg(2)), 0x90C80000u);
        // Stopped: nothing left, the requested and in-force modes kept.
        EXPECT_EQ(game.display().surface, nullptr);
        EXPECT_EQ(game.display().palette, nullptr);
        EXPECT_EQ(game.display().requestedBits, 24);
        EXPECT_EQ(game.display().bits, desktopBits);
    }
}

TEST_F(DisplayTest, SetModeBeforeStartRecordsOnlyTheRequest) {
    WindowsDisplayManager display;
    display.SetMode(800, 600, 16);
    EXPECT_EQ(display.requestedWidth, 800);
    EXPECT_EQ(display.requestedHeight, 600);
    EXPECT_EQ(display.requestedBits, 16);
    EXPECT_EQ(display.GetWidth(), 0);
    EXPECT_EQ(display.GetHeight(), 0);
    EXPECT_EQ(display.bits, 0);
    EXPECT_EQ(display.surface, nullptr);
}

TEST_F(DisplayTest, SetModeOnTheRunningWindowDisplayResizesAndReplacesTheSurface) {
    DisplayGame game;
    RECT client{};
    kelmidsp::ISurface* before = nullptr;
    kelmidsp::Point size;
    Run(game, false, 640, 480, 8, [&] {
        before = game.display().surface;
        game.display().SetMode(320, 240, 24);
        GetClientRect(game.window(), &client);
        size = game.display().surface->GetSize();
    });
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_EQ(size, kelmidsp::Point(320, 240));
    EXPECT_NE(before, nullptr);
}

TEST_F(DisplayTest, FullScreenSetsTheModeTwiceWithExclusiveLevelAnd60HzFirst) {
    DisplayGame game;
    kt::EnableTrace();
    bool screenSurface = false, noPalette = false, directDraw = false;
    kt::LiveDirectDrawObjects live;
    int desktopBits = 0;
    std::string failure = Run(game, true, 640, 480, 24, [&] {
        WindowsDisplayManager& display = game.display();
        screenSurface = Is<kelmwdsp::WindowsScreenSurface>(display.surface);
        noPalette = display.palette == nullptr;
        directDraw = display.directDraw && display.directDraw2;
        live = kt::LiveDirectDraw();
        HDC dc = GetDC(nullptr);
        desktopBits = GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(nullptr, dc);
    });
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(screenSurface);
    EXPECT_TRUE(noPalette);
    EXPECT_TRUE(directDraw);
    EXPECT_EQ(live.directDraws, 1);
    EXPECT_EQ(live.surfaces, 3);
    EXPECT_EQ(live.palettes, 0);
    EXPECT_EQ(desktopBits, 24);

    std::vector<kt::Call> levels = Calls("IDirectDraw2::SetCooperativeLevel");
    ASSERT_EQ(levels.size(), 2u);
    for (const kt::Call& call : levels) {
        EXPECT_EQ(call.Arg(0), reinterpret_cast<std::intptr_t>(game.window()));
        EXPECT_EQ(call.Arg(1), 0x11);
    }
    std::vector<kt::Call> modes = Calls("IDirectDraw2::SetDisplayMode");
    ASSERT_EQ(modes.size(), 2u) << kt::TraceText();
    EXPECT_EQ(modes[0].ToString(), "IDirectDraw2::SetDisplayMode(640, 480, 8, 60, 0)");
    EXPECT_EQ(modes[1].ToString(), "IDirectDraw2::SetDisplayMode(640, 480, 24, 60, 0)");
    std::vector<kt::Call> surfaces = Calls("IDirectDraw2::CreateSurface");
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[1].Arg(0), 0x21);
    EXPECT_EQ(surfaces[1].Arg(1), 0x218);
    EXPECT_EQ(surfaces[1].Arg(2), 2);
    std::vector<kt::Call> placed = Calls("SetWindowPos");
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.back().Arg(6), 0x14);

    // Stopped: everything released, the desktop's own mode back.
    EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
    EXPECT_EQ(kt::LiveDirectDraw().surfaces, 0);
    EXPECT_EQ(kt::ReadScreenPixels().width, 1280);
    EXPECT_EQ(game.display().directDraw, nullptr);
}

TEST_F(DisplayTest, ADriverWithout60HzStillGetsTheModeAtItsDefaultRate) {
    kt::RefuseRefresh60();
    DisplayGame game;
    kt::EnableTrace();
    int bitsInForce = 0;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] { bitsInForce = game.display().bits; }), "");
    EXPECT_EQ(bitsInForce, 24);
    std::vector<std::string> modes;
    for (const kt::Call& call : Calls("IDirectDraw2::SetDisplayMode")) modes.push_back(call.ToString());
    EXPECT_EQ(modes, (std::vector<std::string>{"IDirectDraw2::SetDisplayMode(640, 480, 8, 60, 0)",
                                               "IDirectDraw2::SetDisplayMode(640, 480, 8, 0, 0)",
                                               "IDirectDraw2::SetDisplayMode(640, 480, 24, 60, 0)",
                                               "IDirectDraw2::SetDisplayMode(640, 480, 24, 0, 0)"}));
}

TEST_F(DisplayTest, EightBitFullScreenHasAScreenPaletteOnThePrimarySurface) {
    DisplayGame game;
    kt::EnableTrace();
    bool screenPalette = false, attached = false;
    std::uint32_t shown = 0;
    ASSERT_EQ(Run(game, true, 320, 240, 8, [&] {
                  WindowsDisplayManager& display = game.display();
                  auto* palette = dynamic_cast<kelmwdsp::WindowsScreenPalette*>(display.palette);
                  auto* surface = dynamic_cast<kelmwdsp::WindowsScreenSurface*>(display.surface);
                  screenPalette = palette && palette->screenPalette;
                  IDirectDrawPalette* onScreen = nullptr;
                  if (surface && SUCCEEDED(surface->front->GetPalette(&onScreen))) {
                      attached = palette && onScreen == palette->screenPalette;
                      onScreen->Release();
                  }
                  surface->FillIndexAllBuffers(28, Rect(0, 0, 320, 240));
                  shown = kt::ReadScreenPixels().At(100, 100);
              }),
              "");
    EXPECT_TRUE(screenPalette);
    EXPECT_TRUE(attached);
    EXPECT_EQ(shown, 0x00FF00u) << "entry 28 of the default colours is green";
    std::vector<kt::Call> created = Calls("IDirectDraw2::CreatePalette");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].Arg(0), 0x4C);
    std::vector<kt::Call> surfaces = Calls("IDirectDraw2::CreateSurface");
    EXPECT_EQ(surfaces.back().Arg(1), 0x200218) << "a 320-pixel mode asks for mode X";
    // The first flush of each new palette sends all 256 entries at once.
    std::vector<kt::Call> sent = Calls("IDirectDrawPalette::SetEntries");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().ToString().substr(0, 40), "IDirectDrawPalette::SetEntries(0, 0, 256");
}

namespace {

// Where the failure is met: starting, switching the running display to
// 800 x 600 x 24, or drawing a frame into it.
enum class When { Starting, Switching, Drawing };

struct FailureCase {
    const char* what;
    std::function<void()> arm;
    When when;
    std::string text;
    HRESULT code;
};

}  // namespace

// Every DirectDraw failure of the display: the step's text, then directly the
// sentence of the result code.
TEST_F(DisplayTest, EveryDirectDrawFailureCarriesItsTextAndTheResultCodesSentence) {
    // The failure path runs only when the display's own mode cannot be read
    // either: every other refusal has a fallback.
    auto noDisplayMode = [] {
        kt::FailWhile(
            "IDirectDraw2::GetDisplayMode", [](const kt::Call&) { return true; }, DDERR_GENERIC);
    };
    auto failSetModeAt800 = [noDisplayMode](HRESULT code) {
        kt::FailWhile(
            "IDirectDraw2::SetDisplayMode", [](const kt::Call& c) { return c.Arg(0) == 800; }, code);
        noDisplayMode();
    };
    const std::vector<FailureCase> cases = {
        {"create", [] { kt::FailNext("DirectDrawCreate", 1, DDERR_OUTOFMEMORY); }, When::Starting,
         "DirectDrawオブジェクトを生成できません", DDERR_OUTOFMEMORY},
        {"query", [] { kt::FailNext("IDirectDraw::QueryInterface", 1, DDERR_GENERIC); }, When::Starting,
         "DirectDraw2インターフェイスを取得できません", DDERR_GENERIC},
        {"level", [] { kt::FailNext("IDirectDraw2::SetCooperativeLevel", 1, DDERR_EXCLUSIVEMODEALREADYSET); },
         When::Starting, "協調モードの変更に失敗しました", DDERR_EXCLUSIVEMODEALREADYSET},
        {"mode",
         [&] {
             kt::SetDriverModes({});
             noDisplayMode();
         },
         When::Starting, "画面モードの変更に失敗しました", DDERR_UNSUPPORTED},
        {"front", [] { kt::FailNext("IDirectDraw2::CreateSurface", 1, DDERR_OUTOFVIDEOMEMORY); }, When::Starting,
         "表バッファの作成に失敗しました", DDERR_OUTOFVIDEOMEMORY},
        {"back", [] { kt::FailNext("IDirectDrawSurface::GetAttachedSurface", 1, DDERR_NOTFOUND); }, When::Starting,
         "裏バッファの取得に失敗しました", DDERR_NOTFOUND},
        {"switch", [&] { failSetModeAt800(DDERR_INVALIDMODE); }, When::Switching, "画面モードの変更に失敗しました",
         DDERR_INVALIDMODE},
        {"restore level",
         [&] {
             noDisplayMode();
             // The switch's own level passes; the restore's, after the refused mode, fails.
             auto refused = std::make_shared<bool>(false);
             kt::FailWhile(
                 "IDirectDraw2::SetDisplayMode",
                 [refused](const kt::Call& c) { return c.Arg(0) == 800 && (*refused = true); }, DDERR_INVALIDMODE);
             kt::FailWhile(
                 "IDirectDraw2::SetCooperativeLevel", [refused](const kt::Call&) { return *refused; },
                 DDERR_NOEXCLUSIVEMODE);
         },
         When::Switching, "協調モードの回復に失敗しました", DDERR_NOEXCLUSIVEMODE},
        {"restore mode",
         [&] {
             noDisplayMode();
             kt::FailWhile(
                 "IDirectDraw2::SetDisplayMode", [](const kt::Call&) { return true; }, DDERR_UNSUPPORTED);
         },
         When::Switching, "画面モードの回復に失敗しました", DDERR_UNSUPPORTED},
        {"lock", [] { kt::FailNext("IDirectDrawSurface::Lock", 1, DDERR_SURFACEBUSY); }, When::Drawing,
         "サーフェイスをロックできません", DDERR_SURFACEBUSY},
    };
    const kelmidsp::Image24 frame = TestFrame();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset({1280, 1024, 32});
        std::string failure;
        auto game = std::make_unique<DisplayGame>();
        if (c.when != When::Starting) {
            ASSERT_EQ(Run(*game, true, 640, 480, 24, [&] {
                          kt::EnableTrace();
                          c.arm();
                          try {
                              if (c.when == When::Switching)
                                  game->display().SetMode(800, 600, 24);
                              else
                                  game->display().surface->DrawImage(Rect(0, 0, 640, 480), frame, Rect(0, 0, 640, 480));
                          } catch (const kelm_exception& e) {
                              failure = e.message();
                          }
                      }),
                      "");
        } else {
            c.arm();
            kt::EnableTrace();
            failure = Run(*game, true, 640, 480, 24);
        }
        game.reset();
        EXPECT_EQ(failure, c.text + kelmwdsp::ErrorText(c.code));
        EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0) << "nothing left behind once the game is gone";
    }
    // The sentence the display quotes for a refused mode.
    EXPECT_STREQ(kelmwdsp::ErrorText(DDERR_INVALIDMODE), "DirectDraw does not support the requested mode.");
}

TEST_F(DisplayTest, AFailedSwitchPutsTheOldModeBackBeforeTheFailureArrives) {
    DisplayGame game;
    int bitsAtFailure = 0, widthAtFailure = 0;
    bool surfaceAfter = true;
    std::size_t drawsAfter = 0;
    std::vector<std::string> order;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                  kt::FailWhile(
                      "IDirectDraw2::SetDisplayMode", [](const kt::Call& c) { return c.Arg(0) == 800; },
                      DDERR_INVALIDMODE);
                  kt::FailWhile(
                      "IDirectDraw2::GetDisplayMode", [](const kt::Call&) { return true; }, DDERR_GENERIC);
                  kt::EnableTrace();
                  try {
                      game.display().SetMode(800, 600, 16);
                  } catch (const kelm_exception&) {
                      HDC dc = GetDC(nullptr);
                      bitsAtFailure = GetDeviceCaps(dc, BITSPIXEL);
                      widthAtFailure = GetDeviceCaps(dc, HORZRES);
                      ReleaseDC(nullptr, dc);
                  }
                  for (const kt::Call& call : kt::Trace())
                      if (call.name.rfind("IDirectDraw2::Set", 0) == 0) order.push_back(call.ToString());
                  surfaceAfter = game.display().surface != nullptr;
                  // Frames go on being drawn without a surface, showing nothing.
                  kt::InjectCall(80, [&] { drawsAfter = kt::Trace("IDirectDrawSurface::Flip").size(); });
              }),
              "");
    EXPECT_EQ(bitsAtFailure, 24);
    EXPECT_EQ(widthAtFailure, 640);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "IDirectDraw2::SetCooperativeLevel(" + std::to_string(reinterpret_cast<std::intptr_t>(
                                                                    game.window())) + ", 17)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 16, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 16, 0, 0)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 32, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 32, 0, 0)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 8, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(800, 600, 8, 0, 0)",
                         "IDirectDraw2::SetCooperativeLevel(" + std::to_string(reinterpret_cast<std::intptr_t>(
                                                                    game.window())) + ", 17)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 24, 60, 0)"}));
    EXPECT_FALSE(surfaceAfter);
    EXPECT_EQ(drawsAfter, 0u);
    EXPECT_EQ(game.display().requestedWidth, 800);
    EXPECT_EQ(game.display().GetWidth(), 640);
}

TEST_F(DisplayTest, SwitchingToFullScreenAndBackCarriesThePaletteColours) {
    DisplayGame game;
    kt::EnableTrace();
    const PaletteEntry marked{1, 2, 3, 0};
    PaletteEntry inScreenPalette{}, afterReturn{};
    bool flagsAllSet = false, screenPalette = false, directDrawAfterReturn = true;
    ASSERT_EQ(Run(game, false, 640, 480, 8, [&] {
                  WindowsDisplayManager& display = game.display();
                  display.palette->entries[5] = marked;
                  game.app().SetFullScreen(true);
                  auto* palette = dynamic_cast<kelmwdsp::WindowsScreenPalette*>(display.palette);
                  screenPalette = palette != nullptr;
                  if (!palette) return;
                  flagsAllSet = palette->changed && palette->changeFlags == std::vector<std::uint8_t>(256, 1);
                  display.Draw(nullptr);
                  PALETTEENTRY entry{};
                  palette->screenPalette->GetEntries(0, 5, 1, &entry);
                  inScreenPalette = PaletteEntry{entry.peBlue, entry.peGreen, entry.peRed, 0};
                  game.app().SetFullScreen(false);
                  afterReturn = display.palette->entries[5];
                  directDrawAfterReturn = display.directDraw != nullptr;
              }),
              "");
    EXPECT_TRUE(screenPalette);
    EXPECT_TRUE(flagsAllSet);
    EXPECT_EQ(inScreenPalette, marked);
    EXPECT_EQ(afterReturn, marked);
    EXPECT_FALSE(directDrawAfterReturn);
    EXPECT_EQ(Calls("DirectDrawCreate").size(), 1u);
    EXPECT_EQ(Calls("IDirectDraw2::SetDisplayMode").size(), 2u) << "the rebuild sets the mode twice too";
}

TEST_F(DisplayTest, BackFromFullScreenTheWindowHasItsCaptionAgainAroundTheClientArea) {
    DisplayGame game;
    RECT before{}, after{}, client{};
    ASSERT_EQ(Run(game, false, 640, 480, 24, [&] {
                  GetWindowRect(game.window(), &before);
                  game.app().SetFullScreen(true);
                  game.app().SetFullScreen(false);
                  GetWindowRect(game.window(), &after);
                  GetClientRect(game.window(), &client);
              }),
              "");
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "the frame's width around the client area";
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "the caption above it";
}

TEST_F(DisplayTest, APaletteThatAppearsWhereThereWasNoneStartsBlack) {
    DisplayGame game;
    std::vector<PaletteEntry> entries;
    bool changed = false;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                  game.app().SetFullScreen(false);
                  entries = game.display().palette->entries;
                  changed = game.display().palette->changed;
              }),
              "");
    EXPECT_EQ(entries, std::vector<PaletteEntry>(256));
    EXPECT_TRUE(changed);
}

TEST_F(DisplayTest, SetFullScreenBeforeTheRunOnlyChoosesTheFlavour) {
    DisplayGame game;
    kt::EnableTrace();
    game.app().SetFullScreen(true);
    EXPECT_FALSE(game.display().initialized);
    EXPECT_TRUE(Calls("DirectDrawCreate").empty());
    bool screenSurface = false;
    ASSERT_EQ(Run(game, true, 640, 480, 24,
                  [&] { screenSurface = Is<kelmwdsp::WindowsScreenSurface>(game.display().surface); }),
              "");
    EXPECT_TRUE(screenSurface);
}

namespace {

struct ShownCase {
    bool fullScreen;
    int bits;                // the desktop's depth in a window, the mode's full screen
    // Hash of what the user sees; 0: the frame itself, byte for byte. The GDI
    // and DirectDraw reach the same 5-6-5 picture by separate roads.
    std::uint32_t expected;
};

}  // namespace

// The demo's frame, drawn and presented, read back from what the user sees.
TEST_F(DisplayTest, TheFrameIsVisibleAfterPresentInEveryFlavourAndDepth) {
    const kelmidsp::Image24 frame = TestFrame();
    kt::Pixels exact;
    exact.width = 640;
    exact.height = 480;
    for (int y = 0; y < 480; ++y)
        exact.bgr.insert(exact.bgr.end(), frame.rows[y], frame.rows[y] + 640 * 3);
    const std::uint32_t frameHash = Hash(exact);
    kt::Pixels black;
    black.bgr.assign(640 * 480 * 3, 0);
    const std::uint32_t blackHash = Hash(black);

    for (const ShownCase& c : {ShownCase{false, 8, 0}, ShownCase{false, 16, 0xD6D62E0Du}, ShownCase{false, 24, 0},
                               ShownCase{false, 32, 0}, ShownCase{true, 8, blackHash},
                               ShownCase{true, 16, 0xD6D62E0Du}, ShownCase{true, 24, 0}, ShownCase{true, 32, 0}}) {
        SCOPED_TRACE(std::string(c.fullScreen ? "full screen at " : "window at ") + std::to_string(c.bits));
        Reset({1280, 1024, c.fullScreen ? 32 : c.bits});
        DisplayGame game;
        kt::Pixels shown;
        ASSERT_EQ(Run(game, c.fullScreen, 640, 480, c.fullScreen ? c.bits : 24, [&] {
                      kelmidsp::ISurface* surface = game.display().surface;
                      surface->DrawImage(Rect(0, 0, 640, 480), frame, Rect(0, 0, 640, 480));
                      surface->Present();
                      shown = c.fullScreen ? kt::ReadScreenPixels() : kt::ReadClientPixels(game.window());
                  }),
                  "");
        ASSERT_EQ(shown.width, 640);
        ASSERT_EQ(shown.height, 480);
        if (c.expected == 0) {
            EXPECT_TRUE(shown.bgr == exact.bgr) << "first difference at byte "
                                                << (std::mismatch(shown.bgr.begin(), shown.bgr.end(),
                                                                  exact.bgr.begin())
                                                        .first -
                                                    shown.bgr.begin());
        } else {
            EXPECT_EQ(Hash(shown), c.expected) << std::hex << "frame hash " << frameHash;
        }
    }
}

TEST_F(DisplayTest, WithoutAWindowsDirectorTheManagerWorksAsInAWindowWithNoWindow) {
    kelmtest::FakeDirector director;
    WindowsDisplayManager display;
    director.Add(&display);
    kt::EnableTrace();
    display.SetMode(640, 480, 24);
    director.Startup();
    EXPECT_TRUE(display.initialized);
    EXPECT_TRUE(Is<kelmwdsp::WindowsWindowSurface>(display.surface));
    EXPECT_TRUE(Is<kelmwdsp::WindowsWindowPalette>(display.palette));
    EXPECT_EQ(display.bits, 32) << "the screen's depth";
    EXPECT_EQ(display.surface->GetSize(), kelmidsp::Point(0, 0)) << "no window, no client area";
    display.surface->Fill(PaletteEntry{1, 2, 3, 0}, Rect(0, 0, 10, 10));
    display.Draw(&director);
    EXPECT_TRUE(Calls("DirectDrawCreate").empty());
    director.Shutdown();
    director.Remove(&display);
}

namespace {

struct OfferedCase {
    const char* what;
    std::vector<kt::DriverMode> offered;
    kt::DesktopConfig desktop;
    int bitsInForce;   // written back by ChangeMode
    bool palette;      // a screen palette exists
    Rect frameLands;   // where a fill of the whole frame shows on the screen
};

// The smallest rectangle holding every pixel of the given colour.
Rect Where(const kt::Pixels& shown, std::uint32_t colour) {
    Rect box(shown.width, shown.height, 0, 0);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.At(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

std::size_t Count(const kt::Pixels& shown, std::uint32_t colour) {
    std::size_t n = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) n += shown.At(x, y) == colour;
    return n;
}

}  // namespace

// Full screen at 640 x 480 x 24 on drivers that offer less: the mode asked
// for where it is offered, else the size at another depth (32, 16, 8 in that
// order), else the display's own mode with the frame scaled to fit.
TEST_F(DisplayTest, FullScreenFallsBackToAnotherDepthThenToTheDisplaysOwnMode) {
    const std::vector<kt::DriverMode> no640 = {{800, 600, 32, true}, {320, 240, 16, true}};
    const std::vector<OfferedCase> cases = {
        {"the mode itself", kt::LegacyDriverModes(), {1280, 1024, 32}, 24, false, Rect(0, 0, 640, 480)},
        {"today's driver", kt::DefaultDriverModes(), {1280, 1024, 32}, 32, false, Rect(0, 0, 640, 480)},
        {"16 bits only", {{640, 480, 16, true}}, {1280, 1024, 32}, 16, false, Rect(0, 0, 640, 480)},
        {"8 bits only", {{640, 480, 8, false}}, {1280, 1024, 32}, 8, true, Rect(0, 0, 640, 480)},
        // The display's own mode: an integer factor, a fractional one, the
        // same aspect, and a screen smaller than the frame.
        {"no 640 x 480, a 1280 x 1024 display", no640, {1280, 1024, 32}, 32, false, Rect(0, 32, 1280, 992)},
        {"no 640 x 480, a wide 16-bit display", no640, {1920, 1080, 16}, 16, false, Rect(240, 0, 1680, 1080)},
        {"no 640 x 480, a 1024 x 768 display", {}, {1024, 768, 32}, 32, false, Rect(0, 0, 1024, 768)},
        {"no 640 x 480, an 8-bit 400 x 400 display", {}, {400, 400, 8}, 8, true, Rect(0, 50, 400, 350)},
    };
    for (const OfferedCase& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ResetDesktop(c.desktop);
        kt::SetDriverModes(c.offered);
        DisplayGame game;
        int bits = 0;
        bool palette = false, screenPalette = false;
        kelmidsp::Point size;
        kt::Pixels shown;
        RECT client{};
        ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                      WindowsDisplayManager& display = game.display();
                      bits = display.bits;
                      palette = display.palette != nullptr;
                      screenPalette = Is<kelmwdsp::WindowsScreenPalette>(display.palette);
                      size = display.surface->GetSize();
                      GetClientRect(game.window(), &client);
                      // White at every depth: the raw value's low bytes, and
                      // entry 255 of a new palette.
                      display.surface->FillAllBuffers(PaletteEntry{255, 255, 255, 0}, Rect(-5, -5, 700, 500));
                      display.Draw(nullptr);
                      shown = kt::ReadScreenPixels();
                  }),
                  "");
        EXPECT_EQ(bits, c.bitsInForce);
        EXPECT_EQ(palette, c.palette);
        EXPECT_EQ(screenPalette, c.palette);
        EXPECT_EQ(size, kelmidsp::Point(640, 480)) << "the game draws in the frame's coordinates";
        EXPECT_EQ(Where(shown, 0xFFFFFF), c.frameLands);
        const std::size_t area = std::size_t(shown.width) * shown.height;
        const std::size_t frameArea = std::size_t(c.frameLands.right - c.frameLands.left) *
                                      (c.frameLands.bottom - c.frameLands.top);
        EXPECT_EQ(Count(shown, 0xFFFFFF), frameArea);
        EXPECT_EQ(Count(shown, 0), area - frameArea) << "black bars around the frame";
        // The window covers what is shown: the mode's size, or the whole display.
        EXPECT_EQ(client.right, shown.width);
        EXPECT_EQ(client.bottom, shown.height);
    }
}

TEST_F(DisplayTest, TheDepthsAreTriedDeepestFirstAndTheDisplaysModeReadOnlyWhenNoneIsOffered) {
    kt::SetDriverModes({{640, 480, 8, false}});
    DisplayGame game;
    kt::EnableTrace();
    std::vector<std::string> modes;
    std::size_t displayModeReads = 1;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                  for (const kt::Call& call : Calls("IDirectDraw2::SetDisplayMode")) modes.push_back(call.ToString());
                  displayModeReads = Calls("IDirectDraw2::GetDisplayMode").size();
              }),
              "");
    EXPECT_EQ(modes, (std::vector<std::string>{
                         // The first step, 8 bits: offered at the default rate.
                         "IDirectDraw2::SetDisplayMode(640, 480, 8, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 8, 0, 0)",
                         // The request: 24, then 32, 16 and 8, each at 60 Hz first.
                         "IDirectDraw2::SetDisplayMode(640, 480, 24, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 24, 0, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 32, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 32, 0, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 16, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 16, 0, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 8, 60, 0)",
                         "IDirectDraw2::SetDisplayMode(640, 480, 8, 0, 0)"}));
    EXPECT_EQ(displayModeReads, 0u);
}

TEST_F(DisplayTest, TheScaledFrameIsEveryFramePixelRepeatedAndItsBarsAreFilledOncePerBuffer) {
    const kelmidsp::Image24 frame = TestFrame();
    struct Scale {
        kt::DesktopConfig desktop;
        Rect lands;
    };
    for (const Scale& c : {Scale{{1280, 1024, 32}, Rect(0, 32, 1280, 992)}, Scale{{1024, 640, 32}, Rect(85, 0, 938, 640)}}) {
        SCOPED_TRACE(std::to_string(c.desktop.width) + " x " + std::to_string(c.desktop.height));
        kt::ResetDesktop(c.desktop);
        kt::SetDriverModes({});
        DisplayGame game;
        kt::Pixels shown;
        std::size_t barFillsBefore = 0, flipsBefore = 0;
        kt::EnableTrace();
        ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                      barFillsBefore = Calls("IDirectDrawSurface::Blt").size();
                      flipsBefore = Calls("IDirectDrawSurface::Flip").size();
                      kelmidsp::ISurface* surface = game.display().surface;
                      for (int i = 0; i < 10; ++i) {
                          surface->DrawImage(Rect(0, 0, 640, 480), frame, Rect(0, 0, 640, 480));
                          surface->Present();
                      }
                      shown = kt::ReadScreenPixels();
                  }),
                  "");
        // The director presented every frame before the test's own ten.
        EXPECT_GE(flipsBefore, 3u);
        EXPECT_EQ(barFillsBefore, 3u * 2) << "two bars in each of the three buffers";
        std::vector<kt::Call> fills = Calls("IDirectDrawSurface::Blt");
        EXPECT_EQ(fills.size(), barFillsBefore) << "and never again, whatever the frames";
        for (const kt::Call& fill : fills) EXPECT_EQ(fill.Arg(3), DDBLT_COLORFILL | DDBLT_WAIT) << fill.ToString();
        ASSERT_EQ(shown.width, c.desktop.width);
        const int w = c.lands.right - c.lands.left, h = c.lands.bottom - c.lands.top;
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                std::uint32_t expected = 0;
                if (x >= c.lands.left && x < c.lands.right && y >= c.lands.top && y < c.lands.bottom) {
                    const std::uint8_t* p = frame.PixelAt(
                        kelmidsp::Point((x - c.lands.left) * 640 / w, (y - c.lands.top) * 480 / h));
                    expected = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                }
                wrong += shown.At(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(DisplayTest, A320PixelFrameOnTheDisplaysOwnModeAsksForNoModeX) {
    kt::SetDriverModes({});
    DisplayGame game;
    kt::EnableTrace();
    Rect lands;
    ASSERT_EQ(Run(game, true, 320, 240, 8, [&] {
                  game.display().surface->FillAllBuffers(PaletteEntry{255, 255, 255, 0}, Rect(0, 0, 320, 240));
                  game.display().Draw(nullptr);
                  lands = Where(kt::ReadScreenPixels(), 0xFFFFFF);
              }),
              "");
    std::vector<kt::Call> surfaces = Calls("IDirectDraw2::CreateSurface");
    ASSERT_FALSE(surfaces.empty());
    EXPECT_EQ(surfaces.back().Arg(1), 0x218);
    EXPECT_EQ(lands, Rect(0, 32, 1280, 992)) << "four times the frame's size";
}

TEST_F(DisplayTest, AFailedSwitchFromTheDisplaysOwnModeKeepsItWithoutSettingIt) {
    kt::SetDriverModes({});
    DisplayGame game;
    std::string failure;
    int widthAfter = 0;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                  // The switch finds no mode and cannot read the display's;
                  // the restore cannot set the display's own mode either, and
                  // needs not: it is still in force.
                  kt::FailNext("IDirectDraw2::GetDisplayMode", 1, DDERR_GENERIC);
                  try {
                      game.display().SetMode(800, 600, 24);
                  } catch (const kelm_exception& e) {
                      failure = e.message();
                  }
                  widthAfter = GetSystemMetrics(SM_CXSCREEN);
              }),
              "");
    EXPECT_EQ(failure, std::string("画面モードの変更に失敗しました") + kelmwdsp::ErrorText(DDERR_UNSUPPORTED));
    EXPECT_EQ(widthAfter, 1280);
}

TEST_F(DisplayTest, MousePositionsOnAScaledFrameReachTheManagersInFrameCoordinates) {
    kt::SetDriverModes({});  // the 1280 x 1024 display keeps its mode: the frame at (0, 32), doubled
    DisplayGame game;
    game.app().SetFullScreen(true);
    game.display().SetMode(640, 480, 24);
    // Down at a point, then a move three screen pixels on (1.5 frame pixels).
    const std::vector<std::pair<int, int>> at = {{640, 512}, {0, 32}, {1276, 991}, {10, 0}};
    std::uint64_t t = 50;
    std::vector<kelmiapp::CursorPoint> downs, moves;
    for (auto [x, y] : at) {
        kt::InjectCall(t, [&, x = x, y = y] {
            kt::InjectMouseButton(kt::Now() + 1, game.window(), x, y, kt::MouseButton::Left, true);
            kt::InjectCall(kt::Now() + 2, [&] { downs.push_back(game.input().lastPoint); });
            kt::InjectMouseButton(kt::Now() + 3, game.window(), x, y, kt::MouseButton::Left, false);
            kt::InjectMouseMove(kt::Now() + 4, game.window(), x + 3, y);
            kt::InjectCall(kt::Now() + 5, [&] { moves.push_back(game.input().lastPoint); });
        });
        t += 10;
    }
    kt::InjectCall(200, [&] { game.app().SetFullScreen(false); });  // a window: positions pass unchanged
    kt::InjectCall(300, [&] {
        kt::InjectMouseMove(kt::Now() + 1, game.window(), 100, 50);
        kt::InjectCall(kt::Now() + 2, [&] { moves.push_back(game.input().lastPoint); });
    });
    kt::InjectKeyPress(400, VK_F12);
    ASSERT_EQ(game.app().Run(), 0);
    const std::vector<std::pair<int, int>> wantedDowns = {{320, 240}, {0, 0}, {638, 479}, {5, 0xFFF0}};
    const std::vector<std::pair<int, int>> wantedMoves = {{321, 240}, {1, 0}, {639, 479}, {6, 0xFFF0}, {100, 50}};
    ASSERT_EQ(downs.size(), wantedDowns.size());
    ASSERT_EQ(moves.size(), wantedMoves.size());
    for (std::size_t i = 0; i < downs.size(); ++i) {
        EXPECT_EQ(downs[i].x, wantedDowns[i].first) << "down " << i;
        EXPECT_EQ(downs[i].y, wantedDowns[i].second) << "down " << i;
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].x, wantedMoves[i].first) << "move " << i;
        EXPECT_EQ(moves[i].y, wantedMoves[i].second) << "move " << i;
    }
}
