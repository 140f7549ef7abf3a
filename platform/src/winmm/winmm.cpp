// The winmm library. Implemented features:
//  [x] timeGetTime: milliseconds of the host's clock, wrapping at 2^32
//  [x] timeBeginPeriod, timeEndPeriod: 1 to 1000 ms, each end matching a begin
//  [x] timeGetDevCaps
//  [ ] MIDI streams (with the MIDI work), wave output
#include <mmsystem.h>

#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"

namespace kelm::platform {
namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

}  // namespace
}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

DWORD WINAPI timeGetTime(void) {
  if (auto fault = EnterCall("timeGetTime", {})) return Injected<DWORD>(*fault);
  return static_cast<DWORD>(CurrentHost().NowMicroseconds() / 1000);
}

MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (auto fault = EnterCall("timeBeginPeriod", {period})) return Injected<MMRESULT>(*fault);
  if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
  ++TheDesktop().timerPeriods;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  if (auto fault = EnterCall("timeEndPeriod", {period})) return Injected<MMRESULT>(*fault);
  if (period < kPeriodMin || period > kPeriodMax || TheDesktop().timerPeriods == 0) return TIMERR_NOCANDO;
  --TheDesktop().timerPeriods;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (auto fault = EnterCall("timeGetDevCaps", {caps, size})) return Injected<MMRESULT>(*fault);
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

}  // extern "C"
