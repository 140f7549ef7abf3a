// The control API over the emulated display driver.
#include "ddraw_testing.h"

#include <stdexcept>

#include "ddraw/ddraw_internal.h"
#include "host/test_host.h"

namespace kelm::testing {

namespace {

std::vector<DriverMode> Listed(const std::vector<platform::ddraw::DriverMode>& modes) {
  std::vector<DriverMode> out;
  for (const platform::ddraw::DriverMode& m : modes) out.push_back({m.width, m.height, m.bitsPerPixel, m.refresh60});
  return out;
}

}  // namespace

std::vector<DriverMode> DefaultDriverModes() { return Listed(platform::ddraw::DefaultModes()); }

std::vector<DriverMode> LegacyDriverModes() { return Listed(platform::ddraw::LegacyModes()); }

void SetDriverModes(const std::vector<DriverMode>& modes) {
  auto& list = platform::ddraw::TheDriver().settings.modes;
  list.clear();
  for (const DriverMode& m : modes) list.push_back({m.width, m.height, m.bitsPerPixel, m.refresh60});
}

void RefuseRefresh60() {
  for (auto& mode : platform::ddraw::TheDriver().settings.modes) mode.refresh60 = false;
}

void RefuseNoSysLock(HRESULT result) { platform::ddraw::TheDriver().settings.noSysLockRefusal = result; }

void ReportStillDrawing(int times) { platform::ddraw::TheDriver().settings.stillDrawing = times; }

Pixels ReadFrontBuffer() {
  Pixels out;
  platform::ddraw::SurfaceChain* chain = platform::ddraw::TheDriver().primary;
  if (!chain) return out;
  platform::ClientFramebuffer screen;
  screen.Resize(chain->width(), chain->height());
  platform::ddraw::ReadPrimary(screen);
  out.width = screen.width;
  out.height = screen.height;
  out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  std::uint8_t* p = out.bgr.data();
  for (std::uint32_t rgb : screen.pixels) {
    *p++ = static_cast<std::uint8_t>(rgb);
    *p++ = static_cast<std::uint8_t>(rgb >> 8);
    *p++ = static_cast<std::uint8_t>(rgb >> 16);
  }
  return out;
}

std::uint64_t FullScreenPresentCount() {
  platform::TestHost* host = platform::CurrentTestHost();
  if (!host) throw std::logic_error("kelm::testing needs the test host (KELM_HOST is set to another host)");
  return host->FullScreenPresents();
}

LiveDirectDrawObjects LiveDirectDraw() {
  const platform::ddraw::LiveCounts& live = platform::ddraw::Live();
  return {live.directDraws, live.surfaces, live.palettes};
}

}  // namespace kelm::testing
