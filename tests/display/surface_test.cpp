// The surfaces and palettes of the display: fills and draws full screen and
// in a window, the lock paths, the palette's change bookkeeping and flushes.
#include "display_fixture.h"

using namespace displaytest;
using kelmidsp::Image24;
using kelmidsp::Image8;
using kelmidsp::PaletteEntry;
using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

constexpr PaletteEntry kBlue{255, 0, 0, 0};

kelmidsp::ISurface& SurfaceOf(DisplayGame& game) { return *game.display().surface; }

Image8 IndexImage(int width, int height) {
    Image8 image;
    image.Resize(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *image.PixelAt(Point(x, y)) = static_cast<std::uint8_t>(x + 16 * y);
    return image;
}

std::uint32_t Rgb(const PaletteEntry& e) { return std::uint32_t(e.red) << 16 | std::uint32_t(e.green) << 8 | e.blue; }

}  // namespace

// ---- Full screen -----------------------------------------------------------

TEST_F(DisplayTest, FillAllBuffersSurvivesAnyNumberOfPresentsWhereOneFillDoesNot) {
    DisplayGame game;
    std::vector<std::uint32_t> all, once;
    ASSERT_EQ(Run(game, true, 640, 480, 32, [&] {
                  kelmidsp::ISurface& surface = SurfaceOf(game);
                  surface.FillAllBuffers(kBlue, Rect(10, 10, 20, 20));
                  for (int i = 0; i < 6; ++i) {
                      surface.Present();
                      all.push_back(kt::ReadScreenPixels().At(15, 15));
                  }
                  surface.Fill(PaletteEntry{0, 0, 255, 0}, Rect(30, 30, 40, 40));
                  for (int i = 0; i < 3; ++i) {
                      surface.Present();
                      once.push_back(kt::ReadScreenPixels().At(35, 35));
                  }
              }),
              "");
    EXPECT_EQ(all, std::vector<std::uint32_t>(6, 0x0000FF));
    EXPECT_EQ(once, (std::vector<std::uint32_t>{0xFF0000, 0, 0}));
}

TEST_F(DisplayTest, FullScreenFillsOnlyWhatLiesInsideTheSurface) {
    DisplayGame game;
    std::size_t bltsOutside = 1, bltsPartly = 0;
    kt::Pixels shown;
    ASSERT_EQ(Run(game, true, 640, 480, 24, [&] {
                  kelmidsp::ISurface& surface = SurfaceOf(game);
                  kt::EnableTrace();
                  surface.Fill(kBlue, Rect(700, 0, 800, 10));
                  surface.FillIndex(3, Rect(-50, -50, 0, 0));
                  bltsOutside = kt::Trace("IDirectDrawSurface::Blt").size();
                  surface.Fill(PaletteEntry{1, 2, 3, 99}, Rect(-10, -10, 5, 5));
                  bltsPartly = kt::Trace("IDirectDrawSurface::Blt").size();
                  surface.Present();
                  shown = kt::ReadScreenPixels();
              }),
              "");
    EXPECT_EQ(bltsOutside, 0u) << "a rectangle outside makes no DirectDraw call";
    EXPECT_EQ(bltsPartly, 1u);
    EXPECT_EQ(shown.At(0, 0), 0x030201u) << "the colour's bytes are the pixel";
    EXPECT_EQ(shown.At(4, 4), 0x030201u);
    EXPECT_EQ(shown.At(5, 5), 0u);
}

TEST_F(DisplayTest, DrawsLockWithoutTheSystemLockOnlyWhereTheDriverAllowsIt) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        Reset({1280, 1024, 32});
        if (refused) kt::RefuseNoSysLock(DDERR_UNSUPPORTED);
        DisplayGame game;
        kt::EnableTrace();
        bool noSysLock = !refused;
        std::uint32_t shown = 0;
        const Image24 frame = TestFrame();
        ASSERT_EQ(Run(game, true, 640, 480, 32, [&] {
                      noSysLock = dynamic_cast<kelmwdsp::WindowsScreenSurface&>(SurfaceOf(game)).noSysLock;
                      kt::ClearTrace();
                      SurfaceOf(game).DrawImage(Rect(0, 0, 640, 480), frame, Rect(0, 0, 640, 480));
                      SurfaceOf(game).Present();
                      shown = kt::ReadScreenPixels().At(7, 9);
                  }),
                  "");
        EXPECT_EQ(noSysLock, !refused);
        std::vector<kt::Call> locks = kt::Trace("IDirectDrawSurface::Lock");
        ASSERT_EQ(locks.size(), 1u) << kt::TraceText();
        EXPECT_EQ(locks[0].Arg(2), refused ? 0x1 : 0x801);
        EXPECT_EQ(shown, 7u | 9u << 8 | std::uint32_t(std::uint8_t(7 * 3 + 9 * 7)) << 16);
    }
}

TEST_F(DisplayTest, EightBitFullScreenCopiesIndicesAndDrawsNoTrueColourImage) {
    DisplayGame game;
    kt::EnableTrace();
    const Image8 indices = IndexImage(16, 16);
    const Image24 frame = TestFrame(16, 16);
    std::size_t locksForFrame = 1;
    kt::Pixels front;
    ASSERT_EQ(Run(game, true, 640, 480, 8, [&] {
                  kt::ClearTrace();
                  SurfaceOf(game).DrawImage(Rect(0, 0, 16, 16), frame, Rect(0, 0, 16, 16));
                  locksForFrame = kt::Trace("IDirectDrawSurface::Lock").size();
                  SurfaceOf(game).DrawIndexedImage(Rect(0, 0, 16, 16), indices, Rect(0, 0, 16, 16));
                  SurfaceOf(game).Present();
                  game.display().palette->Flush();
                  front = kt::ReadScreenPixels();
              }),
              "");
    EXPECT_EQ(locksForFrame, 0u);
    const std::vector<PaletteEntry> colours = kelmidsp::DefaultPaletteColours();
    EXPECT_EQ(front.At(3, 2), Rgb(colours[3 + 32]));
    EXPECT_EQ(front.At(15, 15), Rgb(colours[255]));
}

// These modes have no palette; the image takes the colours a new palette has.
TEST_F(DisplayTest, IndexedImagesInTrueColourModesReadNoAbsentPalette) {
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        Reset({1280, 1024, 32});
        DisplayGame game;
        const Image8 indices = IndexImage(16, 16);
        kt::Pixels shown;
        ASSERT_EQ(Run(game, true, 640, 480, bits, [&] {
                      ASSERT_EQ(game.display().palette, nullptr);
                      SurfaceOf(game).DrawIndexedImage(Rect(0, 0, 32, 32), indices, Rect(0, 0, 16, 16));
                      SurfaceOf(game).Present();
                      shown = kt::ReadScreenPixels();
                  }),
                  "");
        // The picture is doubled: (6, 0) is index 3, (24, 2) index 28, (30, 30)
        // index 255, colours that every depth holds exactly.
        EXPECT_EQ(shown.At(6, 0), 0x0000FFu);
        EXPECT_EQ(shown.At(24, 2), 0x00FF00u);
        EXPECT_EQ(shown.At(30, 30), 0xFFFFFFu);
    }
}

TEST_F(DisplayTest, WaitForDrawingAsksUntilTheBlitterIsDoneAndFailsOnAnythingElse) {
    DisplayGame game;
    std::size_t asked = 0;
    std::string failure;
    ASSERT_EQ(Run(game, true, 640, 480, 16, [&] {
                  kt::EnableTrace();
                  kt::ReportStillDrawing(3);
                  SurfaceOf(game).WaitForDrawing();
                  asked = kt::Trace("IDirectDrawSurface::GetBltStatus").size();
                  kt::FailNext("IDirectDrawSurface::GetBltStatus", 1, DDERR_SURFACELOST);
                  try {
                      SurfaceOf(game).WaitForDrawing();
                  } catch (const kelm_exception& e) {
                      failure = e.message();
                  }
              }),
              "");
    EXPECT_EQ(asked, 4u);
    EXPECT_EQ(failure, "描画を完了できません");
}

TEST_F(DisplayTest, AfterSwitchingAwayAndBackTheNextDrawEndsTheRunWithTheLockMessage) {
    DisplayGame game;
    kt::InjectActivation(20, false);
    kt::InjectActivation(30, true);
    const Image24 frame = TestFrame();
    std::string failure = Run(game, true, 640, 480, 24, [&] {
        SurfaceOf(game).DrawImage(Rect(0, 0, 640, 480), frame, Rect(0, 0, 640, 480));
    });
    EXPECT_EQ(failure, std::string("サーフェイスをロックできません") + kelmwdsp::ErrorText(DDERR_SURFACELOST));
    EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0) << "the run shut the display down";
}

TEST_F(DisplayTest, AScreenSurfaceWithoutADisplayManagerRefusesToStart) {
    kelmtest::EventLog log;
    kelmtest::RecordingManager notADisplay(log, "other");
    kelmwdsp::WindowsScreenSurface surface;
    notADisplay.Add(&surface);
    try {
        surface.Startup();
        ADD_FAILURE() << "started";
    } catch (const kelm_exception& e) {
        EXPECT_EQ(e.message(), "ディスプレイマネージャが異常です");
    }
    notADisplay.Remove(&surface);
}

// ---- In a window -----------------------------------------------------------

TEST_F(DisplayTest, WindowSurfaceDrawsStraightIntoTheClientArea) {
    DisplayGame game;
    kt::EnableTrace();
    const Image24 small = TestFrame(4, 4);
    kt::Pixels shown;
    kt::Call stretched;
    Point sizeAfterResize;
    ASSERT_EQ(Run(game, false, 640, 480, 24, [&] {
                  kelmidsp::ISurface& surface = SurfaceOf(game);
                  surface.Fill(PaletteEntry{255, 0, 0, 77}, Rect(100, 100, 110, 110));
                  // Doubled, and a source rectangle wider than the image.
                  surface.DrawImage(Rect(0, 0, 8, 8), small, Rect(0, 0, 4, 4));
                  kt::ClearTrace();
                  surface.DrawImage(Rect(20, 0, 30, 4), small, Rect(0, 0, 10, 4));
                  stretched = kt::Trace("StretchDIBits").at(0);
                  surface.Present();
                  surface.WaitForDrawing();
                  shown = kt::ReadClientPixels(game.window());
                  SetWindowPos(game.window(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
                  sizeAfterResize = surface.GetSize();
              }),
              "");
    EXPECT_EQ(shown.At(105, 105), 0x0000FFu) << "blue; the reserved byte has no effect";
    EXPECT_EQ(shown.At(3, 3), shown.At(2, 2));
    EXPECT_EQ(shown.At(3, 3), 1u | 1u << 8 | std::uint32_t(1 * 3 + 1 * 7) << 16);
    EXPECT_EQ(stretched.Arg(7), 4) << "the source width is limited to the image: " << stretched.ToString();
    EXPECT_EQ(sizeAfterResize, Point(640, 480)) << "the size is taken once";
}

TEST_F(DisplayTest, WindowIndexFillsUseThePaletteAsItIsAndIgnoreIndicesItLacks) {
    DisplayGame game;
    kt::EnableTrace();
    std::size_t fillsForBadIndices = 1;
    kt::Pixels shown;
    ASSERT_EQ(Run(game, false, 640, 480, 8, [&] {
                  kelmidsp::IPalette& palette = *game.display().palette;
                  palette.entries[7] = PaletteEntry{10, 20, 30, 0};
                  kelmidsp::ISurface& surface = SurfaceOf(game);
                  surface.FillIndexAllBuffers(7, Rect(0, 0, 5, 5));
                  kt::ClearTrace();
                  surface.FillIndex(256, Rect(10, 10, 20, 20));
                  surface.FillIndex(-1, Rect(10, 10, 20, 20));
                  fillsForBadIndices = kt::Trace("FillRect").size();
                  const Image8 indices = IndexImage(16, 16);
                  palette.entries[17] = PaletteEntry{1, 2, 3, 0};
                  surface.DrawIndexedImage(Rect(40, 40, 56, 56), indices, Rect(0, 0, 16, 16));
                  shown = kt::ReadClientPixels(game.window());
              }),
              "");
    EXPECT_EQ(shown.At(2, 2), 0x1E140Au) << "entry 7 as the palette holds it, flushed or not";
    EXPECT_EQ(fillsForBadIndices, 0u);
    EXPECT_EQ(shown.At(15, 15), 0u);
    EXPECT_EQ(shown.At(41, 41), 0x030201u);
}

TEST_F(DisplayTest, AWindowSurfaceWithoutADisplayManagerDrawsNothing) {
    kt::EnableTrace();
    kelmwdsp::WindowsWindowSurface surface;
    surface.Startup();
    surface.Fill(kBlue, Rect(0, 0, 10, 10));
    surface.FillIndex(3, Rect(0, 0, 10, 10));
    EXPECT_EQ(surface.GetSize(), Point(0, 0));
    EXPECT_TRUE(kt::Trace("GetDC").empty());
    EXPECT_TRUE(kt::Trace("GetClientRect").empty());
}

// ---- Palettes --------------------------------------------------------------

namespace {

class RecordingPalette : public kelmidsp::IPalette {
public:
    void ReadEntries(int, int, PaletteEntry*) override {}
    void WriteEntries(int first, int last, const PaletteEntry* table) override {
        writes.emplace_back(first, last);
        tables.push_back(table);
    }
    std::vector<std::pair<int, int>> writes;
    std::vector<const PaletteEntry*> tables;
};

}  // namespace

TEST(Palette, StartsWithTheColourCube) {
    RecordingPalette palette;
    ASSERT_EQ(palette.entries.size(), 256u);
    EXPECT_EQ(palette.bits, 8);
    EXPECT_EQ(palette.entries[0], (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(palette.entries[3], (PaletteEntry{255, 0, 0, 0}));
    EXPECT_EQ(palette.entries[28], (PaletteEntry{0, 255, 0, 0}));
    EXPECT_EQ(palette.entries[224], (PaletteEntry{0, 0, 255, 0}));
    EXPECT_EQ(palette.entries[255], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(palette.entries[0x45].red, 72);
    EXPECT_EQ(palette.entries[0x45].green, 36);
    EXPECT_EQ(palette.entries[0x45].blue, 85);
}

TEST(Palette, FlushSendsEachRunOfFlaggedEntriesOnce) {
    struct Case {
        const char* what;
        std::vector<int> flagged;  // empty: the new palette's flags
        std::vector<std::pair<int, int>> writes;
    };
    for (const Case& c : {Case{"new", {}, {{0, 256}}}, Case{"3 to 5 and 10", {3, 4, 5, 10}, {{3, 6}, {10, 11}}},
                          Case{"both ends", {0, 255}, {{0, 1}, {255, 256}}}, Case{"nothing", {-1}, {}}}) {
        SCOPED_TRACE(c.what);
        RecordingPalette palette;
        if (!c.flagged.empty()) {
            palette.changeFlags.assign(256, 0);
            for (int i : c.flagged)
                if (i >= 0) palette.changeFlags[i] = 1;
        }
        palette.Flush();
        EXPECT_EQ(palette.writes, c.writes);
        for (const PaletteEntry* table : palette.tables) EXPECT_EQ(table, palette.entries.data());
        EXPECT_FALSE(palette.changed);
        palette.Flush();
        EXPECT_EQ(palette.writes, c.writes) << "nothing more until something changes";
        palette.changed = true;
        palette.Flush();
        EXPECT_EQ(palette.writes.size(), 2 * c.writes.size()) << "the flags stay set";
    }
}

TEST(Palette, CopyEntriesGivesBlackOutsideTheTable) {
    RecordingPalette palette;
    PaletteEntry out[4];
    palette.CopyEntries(254, 258, out);
    EXPECT_EQ(out[1], palette.entries[255]);
    EXPECT_EQ(out[2], PaletteEntry{});
    palette.CopyEntries(-2, 2, out);
    EXPECT_EQ(out[0], PaletteEntry{});
    EXPECT_EQ(out[3], palette.entries[1]);
}

TEST_F(DisplayTest, TheScreenPaletteSendsOnlyTheChangedRunsToDirectDraw) {
    DisplayGame game;
    std::vector<std::string> sent;
    PALETTEENTRY entry{};
    std::vector<PaletteEntry> readBack(256);
    ASSERT_EQ(Run(game, true, 640, 480, 8, [&] {
                  kelmidsp::IPalette& palette = *game.display().palette;
                  palette.changeFlags.assign(256, 0);
                  for (int i : {3, 4, 5, 10}) palette.changeFlags[i] = 1;
                  palette.entries[4] = PaletteEntry{9, 8, 7, 0};
                  palette.changed = true;
                  kt::EnableTrace();
                  game.display().Draw(nullptr);
                  for (const kt::Call& call : kt::Trace("IDirectDrawPalette::SetEntries"))
                      sent.push_back(std::to_string(call.Arg(1)) + "+" + std::to_string(call.Arg(2)));
                  auto& screen = dynamic_cast<kelmwdsp::WindowsScreenPalette&>(palette);
                  screen.screenPalette->GetEntries(0, 4, 1, &entry);
                  screen.ReadEntries(3, 6, readBack.data());
              }),
              "");
    EXPECT_EQ(readBack[4], (PaletteEntry{9, 8, 7, 0}));
    EXPECT_EQ(readBack[6], PaletteEntry{}) << "only the range asked for";
    EXPECT_EQ(sent, (std::vector<std::string>{"3+3", "10+1"}));
    EXPECT_EQ(entry.peRed, 7);
    EXPECT_EQ(entry.peGreen, 8);
    EXPECT_EQ(entry.peBlue, 9);
}
