// Where the Windows program, run under Wine, showed that the layer answered
// differently from the system, pinned to the system's answer.
#include <ddraw.h>

#include "ddraw_testing.h"
#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class WineParityTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    window = CreateTestWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  }
  void TearDown() override {
    if (dd) dd->Release();
    if (first) first->Release();
    PlatformTest::TearDown();
  }

  HWND window = nullptr;
  IDirectDraw* first = nullptr;
  IDirectDraw2* dd = nullptr;
};

}  // namespace

// A mode the driver does not offer is "Action not supported." on the system
// (the demo's log line after a refused F4 ends in that text), never the
// invalid-mode code; a mode it offers still switches.
TEST_F(WineParityTest, AModeTheDriverDoesNotOfferIsUnsupported) {
  // Today's drivers: 8, 16 and 32 bits, no 24-bit modes at all.
  kt::SetDriverModes({{640, 480, 8, true}, {640, 480, 16, true}, {640, 480, 32, true}});
  struct Case {
    DWORD width, height, bits, refresh;
    HRESULT expected;
  };
  for (const Case& c : {Case{640, 480, 24, 0, DDERR_UNSUPPORTED}, Case{640, 480, 24, 60, DDERR_UNSUPPORTED},
                        Case{123, 45, 32, 0, DDERR_UNSUPPORTED}, Case{640, 480, 15, 0, DDERR_UNSUPPORTED},
                        Case{640, 480, 32, 75, DDERR_UNSUPPORTED}, Case{640, 480, 8, 60, DD_OK},
                        Case{640, 480, 32, 0, DD_OK}}) {
    EXPECT_EQ(dd->SetDisplayMode(c.width, c.height, c.bits, c.refresh, 0), c.expected)
        << c.width << " x " << c.height << " x " << c.bits << " at " << c.refresh;
  }
  // The refused modes left the last one set in force.
  DDSURFACEDESC mode{};
  mode.dwSize = sizeof mode;
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u);
}
