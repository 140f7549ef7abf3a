#include <windows.h>
#include <mmsystem.h>

#include "kelmwapp.h"

namespace kelmwapp {

HWND IWindowsDirector::GetWindowHandle() const {
    const auto* windowsProducer = dynamic_cast<const IWindowsProducer*>(producer);
    return windowsProducer ? windowsProducer->windowHandle : nullptr;
}

// The results of the timer calls are not examined: a refused period only
// makes the clock coarser.
void WindowsMMDirector::BeginTiming() { timeBeginPeriod(1); }

void WindowsMMDirector::EndTiming() { timeEndPeriod(1); }

std::uint32_t WindowsMMDirector::GetTime() { return timeGetTime(); }

void WindowsMMDirector::Idle() { Sleep(0); }

}  // namespace kelmwapp
