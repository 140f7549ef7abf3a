// DirectDraw over the virtual desktop: objects and their references, the
// exclusive level and display modes, the primary flip chain, locks, fills,
// palettes, and what the screen shows.
#include <array>
#include <cstring>

#include <ddraw.h>

#include "ddraw_testing.h"
#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class DirectDrawTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    window = CreateTestWindow();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (dd) dd->Release();
    if (first) first->Release();
    EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
    EXPECT_EQ(kt::LiveDirectDraw().surfaces, 0);
    EXPECT_EQ(kt::LiveDirectDraw().palettes, 0);
    PlatformTest::TearDown();
  }

  // Both interfaces of a new object, in exclusive full screen at the given mode.
  void OpenFullScreen(int width = 640, int height = 480, int bits = 8) {
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(width, height, bits, 0, 0), DD_OK);
  }

  // The primary surface with two back buffers, and the first back buffer.
  void CreateChain(DWORD extraCaps = 0) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | extraCaps;
    desc.dwBackBufferCount = 2;
    ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  }

  void ReleaseChain() {
    if (front) front->Release();
    front = back = nullptr;
  }

  static DDSURFACEDESC Locked(IDirectDrawSurface* surface, DWORD flags = DDLOCK_WAIT) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, flags, nullptr), DD_OK);
    return desc;
  }

  static void FillWhole(IDirectDrawSurface* surface, DWORD pixel) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = pixel;
    ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  }

  HWND window = nullptr;
  IDirectDraw* first = nullptr;
  IDirectDraw2* dd = nullptr;
  IDirectDrawSurface* front = nullptr;
  IDirectDrawSurface* back = nullptr;
};

}  // namespace

// Each interface keeps a count of its own, as under Wine: the answers below,
// but for the release past 0, are the ones Wine gives.
TEST_F(DirectDrawTest, OneObjectBehindItsInterfacesCountsEachOnItsOwn) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
  EXPECT_EQ(kt::LiveDirectDraw().directDraws, 1);
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), DD_OK);
  EXPECT_EQ(dd->AddRef(), 2u);
  EXPECT_EQ(first->AddRef(), 2u);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(dd->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), DD_OK);
  EXPECT_NE(static_cast<void*>(unknown), static_cast<void*>(first)) << "IUnknown is a pointer of its own";
  EXPECT_EQ(unknown->Release(), 0u);
  IDirectDraw2* again = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&again)), DD_OK);
  EXPECT_EQ(again, dd);
  EXPECT_EQ(again->Release(), 2u);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(dd->QueryInterface(IID_IDirectDrawSurface, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(first->Release(), 0u) << "a count at 0 goes no lower";
  EXPECT_EQ(kt::LiveDirectDraw().directDraws, 1) << "IDirectDraw2 still holds the object";
  EXPECT_EQ(dd->Release(), 1u);
  EXPECT_EQ(dd->Release(), 0u);
  EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
  dd = nullptr;
  first = nullptr;

  IDirectDraw* refused = nullptr;
  GUID driver = IID_IDirectDraw;
  EXPECT_EQ(DirectDrawCreate(&driver, &refused, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(DirectDrawCreate(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, ExclusiveFullScreenNeedsBothFlagsAWindowAndNoOtherOwner) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), DD_OK);
  struct Case {
    HWND window;
    DWORD flags;
  };
  for (const Case& c : {Case{window, DDSCL_EXCLUSIVE}, Case{window, DDSCL_FULLSCREEN},
                        Case{window, DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN}, Case{window, 0},
                        Case{nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN},
                        Case{reinterpret_cast<HWND>(0x7777), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN}})
    EXPECT_EQ(dd->SetCooperativeLevel(c.window, c.flags), DDERR_INVALIDPARAMS) << "flags " << c.flags;
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DDERR_NOCOOPERATIVELEVELSET);

  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK) << "again, same window";
  EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "the window owns the screen";
  IDirectDraw* rival = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &rival, nullptr), DD_OK);
  EXPECT_EQ(rival->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_EXCLUSIVEMODEALREADYSET);
  EXPECT_EQ(rival->SetDisplayMode(640, 480, 8), DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(rival->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(rival->SetDisplayMode(640, 480, 8), DDERR_NOEXCLUSIVEMODE);

  // Giving exclusive mode up lets the other object take it.
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "the window given back";
  EXPECT_EQ(rival->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(rival->Release(), 0u);
  EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << "released, the window is given back";
}

TEST_F(DirectDrawTest, DisplayModesComeFromTheDriverListAndReleaseGivesTheDesktopBack) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  struct Case {
    bool legacy;  // a driver of the old kind, with 24-bit modes
    DWORD width, height, bits, refresh;
    HRESULT expected;
  };
  // Today's driver by default: no 24 bits; the old kind's table has them.
  for (const Case& c : {Case{false, 320, 200, 8, 60, DD_OK}, Case{false, 320, 240, 16, 0, DD_OK},
                        Case{false, 800, 600, 32, 60, DD_OK}, Case{false, 640, 480, 24, 60, DDERR_UNSUPPORTED},
                        Case{false, 640, 480, 24, 0, DDERR_UNSUPPORTED}, Case{true, 800, 600, 32, 60, DD_OK},
                        Case{true, 640, 480, 24, 60, DD_OK}, Case{true, 640, 480, 24, 75, DDERR_UNSUPPORTED},
                        Case{true, 1024, 768, 32, 0, DDERR_UNSUPPORTED}, Case{true, 640, 480, 15, 0, DDERR_UNSUPPORTED}}) {
    kt::SetDriverModes(c.legacy ? kt::LegacyDriverModes() : kt::DefaultDriverModes());
    EXPECT_EQ(dd->SetDisplayMode(c.width, c.height, c.bits, c.refresh, 0), c.expected)
        << (c.legacy ? "old driver: " : "today's driver: ") << c.width << " x " << c.height << " x " << c.bits
        << " at " << c.refresh;
  }
  // The last mode set is in force for everyone who asks.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 24);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  DDSURFACEDESC mode{};
  mode.dwSize = sizeof mode;
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, 640u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 24u);

  // A driver without 60 Hz refuses that rate but keeps the default one.
  kt::RefuseRefresh60();
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 60, 0), DDERR_UNSUPPORTED);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
  kt::SetDriverModes({{512, 384, 16, false}});
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DDERR_UNSUPPORTED);
  EXPECT_EQ(dd->SetDisplayMode(512, 384, 16, 0, 0), DD_OK);

  dd->Release();
  first->Release();
  dd = nullptr;
  first = nullptr;
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  ReleaseDC(nullptr, screen);
}

TEST_F(DirectDrawTest, ThePrimaryChainHasPitchedBuffersInTheFormatOfItsDepth) {
  struct Case {
    int bits;
    DWORD flags, red, green, blue;
  };
  for (const Case& c : {Case{8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0}, Case{16, DDPF_RGB, 0xF800, 0x07E0, 0x001F},
                        Case{24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF}, Case{32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF}}) {
    SCOPED_TRACE(c.bits);
    kt::SetDriverModes(kt::LegacyDriverModes());
    OpenFullScreen(640, 480, c.bits);
    CreateChain();
    EXPECT_EQ(kt::LiveDirectDraw().surfaces, 3);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    ASSERT_EQ(back->GetPixelFormat(&format), DD_OK);
    EXPECT_EQ(format.dwFlags, c.flags);
    EXPECT_EQ(format.dwRGBBitCount, DWORD(c.bits));
    EXPECT_EQ(format.dwRBitMask, c.red);
    EXPECT_EQ(format.dwGBitMask, c.green);
    EXPECT_EQ(format.dwBBitMask, c.blue);

    DDSURFACEDESC desc = Locked(back);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    EXPECT_GT(desc.lPitch, 640 * c.bits / 8) << "the pitch is wider than the row";
    EXPECT_NE(desc.lpSurface, nullptr);
    EXPECT_EQ(back->Unlock(nullptr), DD_OK);

    DDSCAPS caps{};
    ASSERT_EQ(front->GetCaps(&caps), DD_OK);
    EXPECT_EQ(caps.dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX),
              DWORD(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX));
    ReleaseChain();
    EXPECT_EQ(kt::LiveDirectDraw().surfaces, 0) << "the primary takes its back buffers with it";
    dd->Release();
    first->Release();
    dd = nullptr;
    first = nullptr;
  }
}

TEST_F(DirectDrawTest, CreateSurfaceRefusesWhatTheDriverDoesNotMake) {
  OpenFullScreen(640, 480, 16);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 2;
  struct Case {
    DWORD caps;
    HRESULT expected;
  };
  for (const Case& c :
       {Case{DDSCAPS_OFFSCREENPLAIN, DDERR_UNSUPPORTED}, Case{DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP, DDERR_INVALIDCAPS},
        Case{DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_MODEX, DDERR_INVALIDCAPS},
        Case{DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_TEXTURE, DDERR_INVALIDCAPS}}) {
    desc.ddsCaps.dwCaps = c.caps;
    IDirectDrawSurface* surface = reinterpret_cast<IDirectDrawSurface*>(1);
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), c.expected) << "caps " << c.caps;
    EXPECT_EQ(surface, nullptr);
  }
  desc.dwSize = 100;
  EXPECT_EQ(dd->CreateSurface(&desc, &front, nullptr), DDERR_INVALIDPARAMS);
  CreateChain();
  IDirectDrawSurface* second = nullptr;
  desc.dwSize = sizeof desc;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
  ReleaseChain();

  // Mode X only where the mode is 320 pixels wide.
  ASSERT_EQ(dd->SetDisplayMode(320, 240, 8, 60, 0), DD_OK);
  CreateChain(DDSCAPS_MODEX);
  DDSCAPS caps{};
  front->GetCaps(&caps);
  EXPECT_TRUE(caps.dwCaps & DDSCAPS_MODEX);
  ReleaseChain();
}

TEST_F(DirectDrawTest, LocksAreExclusiveAndNoSysLockCanBeRefused) {
  OpenFullScreen(640, 480, 32);
  CreateChain();
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);
  ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr), DD_OK);
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY) << "no flip while a buffer is locked";
  EXPECT_EQ(back->Unlock(nullptr), DD_OK);

  RECT part{10, 20, 30, 40};
  DDSURFACEDESC whole = Locked(back);
  back->Unlock(nullptr);
  ASSERT_EQ(back->Lock(&part, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(static_cast<std::uint8_t*>(desc.lpSurface),
            static_cast<std::uint8_t*>(whole.lpSurface) + 20 * whole.lPitch + 10 * 4);
  back->Unlock(nullptr);
  RECT outside{600, 0, 700, 10};
  EXPECT_EQ(back->Lock(&outside, &desc, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
  desc.dwSize = 4;
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);

  kt::RefuseNoSysLock(DDERR_UNSUPPORTED);
  desc.dwSize = sizeof desc;
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr), DDERR_UNSUPPORTED);
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  back->Unlock(nullptr);
  ReleaseChain();
}

TEST_F(DirectDrawTest, FlipShowsTheBackBufferAndCyclesThroughTheChain) {
  kt::SetDriverModes(kt::LegacyDriverModes());
  OpenFullScreen(320, 200, 24);
  CreateChain();
  IDirectDrawSurface* third = nullptr;
  DDSCAPS flip{DDSCAPS_FLIP};
  ASSERT_EQ(back->GetAttachedSurface(&flip, &third), DD_OK);
  IDirectDrawSurface* wrapped = nullptr;
  ASSERT_EQ(third->GetAttachedSurface(&flip, &wrapped), DD_OK);
  EXPECT_EQ(wrapped, front) << "the last buffer leads back to the front";

  FillWhole(front, 0x000001);
  FillWhole(back, 0x000002);
  FillWhole(third, 0x000003);
  std::uint64_t presents = kt::FullScreenPresentCount();
  std::vector<std::uint32_t> shown;
  for (int i = 0; i < 4; ++i) {
    shown.push_back(kt::ReadFrontBuffer().At(5, 5));
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 2, 3, 1}));
  EXPECT_EQ(kt::FullScreenPresentCount(), presents + 4);
  EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);

  // What the screen shows is the front buffer; Blt fills only the rectangle.
  RECT corner{0, 0, 2, 1};
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x00ABCDEF;
  ASSERT_EQ(front->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  kt::Pixels screen = kt::ReadScreenPixels();
  ASSERT_EQ(screen.width, 320);
  EXPECT_EQ(screen.At(1, 0), 0xABCDEFu);
  EXPECT_EQ(screen.At(2, 0), kt::ReadFrontBuffer().At(2, 0));
  EXPECT_NE(screen.At(2, 0), 0xABCDEFu);
  RECT wrong{0, 0, 321, 1};
  EXPECT_EQ(front->Blt(&wrong, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  fx.dwSize = 0;
  EXPECT_EQ(front->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);

  third->Release();
  wrapped->Release();
  ReleaseChain();
  EXPECT_TRUE(kt::ReadFrontBuffer().Empty());
}

TEST_F(DirectDrawTest, SixteenBitPixelsShowWidenedAsTheDisplayDoes) {
  OpenFullScreen(320, 240, 16);
  CreateChain();
  FillWhole(front, 0xFFFF);
  EXPECT_EQ(kt::ReadFrontBuffer().At(0, 0), 0xFFFFFFu);
  FillWhole(front, 0x0863);  // red 1, green 3, blue 3 of 31, 63, 31
  EXPECT_EQ(kt::ReadFrontBuffer().At(0, 0), 0x080C18u);
  ReleaseChain();
}

TEST_F(DirectDrawTest, GetBltStatusReportsStillDrawingAsManyTimesAsAsked) {
  OpenFullScreen();
  CreateChain();
  kt::ReportStillDrawing(2);
  EXPECT_EQ(back->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(back->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(back->GetBltStatus(DDGBS_ISBLTDONE), DD_OK);
  EXPECT_EQ(back->GetBltStatus(0), DDERR_INVALIDPARAMS);
  ReleaseChain();
}

TEST_F(DirectDrawTest, PalettesColourTheEightBitScreen) {
  OpenFullScreen(320, 200, 8);
  CreateChain();
  std::array<PALETTEENTRY, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, 0};
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, table.data(), &palette, nullptr),
            DD_OK);
  FillWhole(front, 10);
  EXPECT_EQ(kt::ReadFrontBuffer().At(0, 0), 0u) << "no palette: black";
  ASSERT_EQ(front->SetPalette(palette), DD_OK);
  EXPECT_EQ(kt::ReadFrontBuffer().At(0, 0), 0x0AF507u);

  PALETTEENTRY changed{1, 2, 3, 0};
  ASSERT_EQ(palette->SetEntries(0, 10, 1, &changed), DD_OK);
  EXPECT_EQ(kt::ReadScreenPixels().At(0, 0), 0x010203u);
  std::array<PALETTEENTRY, 3> read{};
  ASSERT_EQ(palette->GetEntries(0, 9, 3, read.data()), DD_OK);
  EXPECT_EQ(read[0].peRed, 9);
  EXPECT_EQ(read[1].peBlue, 3);
  EXPECT_EQ(read[2].peGreen, 255 - 11);
  EXPECT_EQ(palette->SetEntries(0, 250, 7, table.data()), DDERR_INVALIDPARAMS);
  EXPECT_EQ(palette->GetEntries(0, 0, 257, table.data()), DDERR_INVALIDPARAMS);

  // Without ALLOW256 the system keeps black and white at both ends.
  IDirectDrawPalette* system = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, table.data(), &system, nullptr), DD_OK);
  system->SetEntries(0, 255, 1, &changed);
  system->GetEntries(0, 255, 1, read.data());
  EXPECT_EQ(read[0].peRed, 255);
  system->GetEntries(0, 0, 1, read.data());
  EXPECT_EQ(read[0].peGreen, 0);
  EXPECT_EQ(system->Release(), 0u);

  // The surface holds the palette it shows.
  EXPECT_EQ(palette->Release(), 1u);
  EXPECT_EQ(kt::LiveDirectDraw().palettes, 1);
  ReleaseChain();
  EXPECT_EQ(kt::LiveDirectDraw().palettes, 0);
}

TEST_F(DirectDrawTest, APaletteFitsOnlyAnIndexedSurface) {
  OpenFullScreen(640, 480, 32);
  CreateChain();
  std::array<PALETTEENTRY, 256> table{};
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, table.data(), &palette, nullptr), DD_OK);
  EXPECT_EQ(front->SetPalette(palette), DDERR_NOTPALETTIZED);
  IDirectDrawPalette* none = nullptr;
  EXPECT_EQ(front->GetPalette(&none), DDERR_NOPALETTEATTACHED);
  EXPECT_EQ(dd->CreatePalette(DDPCAPS_4BIT, table.data(), &none, nullptr), DDERR_UNSUPPORTED);
  EXPECT_EQ(dd->CreatePalette(DDPCAPS_8BIT, nullptr, &none, nullptr), DDERR_INVALIDPARAMS);
  palette->Release();
  ReleaseChain();
}

TEST_F(DirectDrawTest, LosingTheApplicationLosesTheSurfacesUntilRestored) {
  OpenFullScreen(640, 480, 16);
  CreateChain();
  kt::InjectActivation(1, false);
  kt::AdvanceClock(1);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(front->Restore(), DDERR_NOEXCLUSIVEMODE) << "not while another application has the screen";

  kt::InjectActivation(2, true);
  kt::AdvanceClock(1);
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST) << "still lost";
  ASSERT_EQ(front->Restore(), DD_OK);
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  back->Unlock(nullptr);

  // A mode change loses them too, and they cannot come back in another mode.
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 60, 0), DD_OK);
  EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
  ReleaseChain();
}

TEST_F(DirectDrawTest, ReleasingTheObjectFirstLeavesHeldSurfacesHarmless) {
  OpenFullScreen(640, 480, 8);
  CreateChain();
  std::array<PALETTEENTRY, 256> table{};
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, table.data(), &palette, nullptr), DD_OK);
  dd->Release();
  first->Release();
  dd = nullptr;
  first = nullptr;
  EXPECT_EQ(kt::LiveDirectDraw().directDraws, 0);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32) << "the desktop has its mode back";
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(kt::ReadFrontBuffer().Empty());

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(front->Restore(), DDERR_INVALIDOBJECT);
  EXPECT_EQ(palette->SetEntries(0, 0, 256, table.data()), DD_OK);
  palette->Release();
  ReleaseChain();
}

TEST_F(DirectDrawTest, CallsAreTracedAndFailuresInjectedByInterfaceAndMethod) {
  kt::EnableTrace();
  kt::FailWhile(
      "IDirectDraw2::SetDisplayMode", [](const kt::Call& call) { return call.Arg(3) == 60; }, DDERR_GENERIC);
  OpenFullScreen(640, 480, 8);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 60, 0), DDERR_GENERIC);
  kt::FailNext("IDirectDrawSurface::Lock", 1, DDERR_SURFACEBUSY);
  CreateChain();
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  std::vector<kt::Call> locks = kt::Trace("IDirectDrawSurface::Lock");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].Arg(2), DDLOCK_WAIT);
  EXPECT_EQ(kt::Trace("IDirectDraw2::SetCooperativeLevel")[0].Arg(1), 0x11);
  EXPECT_EQ(kt::Trace("IDirectDrawSurface::GetAttachedSurface")[0].Arg(0), DDSCAPS_BACKBUFFER);
  EXPECT_EQ(kt::Trace("IDirectDraw::QueryInterface").size(), 1u);
  ReleaseChain();
}
