// The control API's part for DirectDraw: the driver's mode list and the
// refusals a test can choose, what the full-screen display shows, and the
// DirectDraw objects alive. Each setting lasts until the desktop is reset.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "kelm_testing.h"

namespace kelm::testing {

struct DriverMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  bool refresh60 = true;  // the mode is offered at 60 Hz as well as at the default rate (0)
};

// 320 x 200, 320 x 240, 640 x 480 and 800 x 600 at 8, 16 and 32 bits, each at
// 60 Hz, as today's drivers offer them (no 24 bits).
std::vector<DriverMode> DefaultDriverModes();
// The same sizes at 8, 16, 24 and 32 bits: a driver of the old kind.
std::vector<DriverMode> LegacyDriverModes();
// The modes SetDisplayMode accepts from now on.
void SetDriverModes(const std::vector<DriverMode>& modes);
// Every mode of the list offered at the default rate only.
void RefuseRefresh60();

// Locks asking for DDLOCK_NOSYSLOCK fail with `result` (DD_OK accepts them again).
void RefuseNoSysLock(HRESULT result);
// The next `times` calls of GetBltStatus answer DDERR_WASSTILLDRAWING.
void ReportStillDrawing(int times);

// The front buffer of the primary surface as the user sees it (through the
// palette at 8 bits); empty when there is no primary surface.
Pixels ReadFrontBuffer();
// Times the front buffer was handed to the host to show.
std::uint64_t FullScreenPresentCount();

struct LiveDirectDrawObjects {
  int directDraws = 0;
  int surfaces = 0;  // the front and back buffers of every chain
  int palettes = 0;
};
LiveDirectDrawObjects LiveDirectDraw();

}  // namespace kelm::testing
