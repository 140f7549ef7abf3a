// The display manager in a running tree on the test host: the mode set at
// every start, window and full-screen flavours, failures and their restore,
// the rebuild on a switch, and what the user sees after Present.
#include "display_fixture.h"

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
        kt::ResetDesktop({1280, 1024, desktopBits});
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
