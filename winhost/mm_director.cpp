#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kelmwapp.h"

namespace kelmwapp {

HWND IWindowsDirector::GetWindowHandle() const {
    const auto* windowsProducer = dynamic_cast<const IWindowsProducer*>(producer);
    return windowsProducer ? windowsProducer->windowHandle : nullptr;
}

namespace {

// KELM_FRAME_LOG names a file that receives "frame <microseconds>" for each
// drawn frame, written when the step after it reads the clock: the frame rate
// and its intervals measured from inside the program, where no host reports
// its presents (the Windows program).
struct FrameLog {
    std::FILE* file = nullptr;
    std::uint32_t framesDone = 0;

    void Open() {
        const char* path = std::getenv("KELM_FRAME_LOG");
        if (file || !path || !*path) return;
        file = std::fopen(path, "w");
        // One line per write, so a reader sees each frame as it happens.
        if (file) std::setvbuf(file, nullptr, _IOLBF, 256);
    }
    void Close() {
        if (file) std::fclose(file);
        file = nullptr;
    }
    void Note(std::uint32_t done) {
        if (!file || done == framesDone) return;
        framesDone = done;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(file, "frame %lld\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
};

FrameLog frameLog;

}  // namespace

// The results of the timer calls are not examined: a refused period only
// makes the clock coarser.
void WindowsMMDirector::BeginTiming() {
    timeBeginPeriod(1);
    frameLog.Open();
}

void WindowsMMDirector::EndTiming() {
    timeEndPeriod(1);
    frameLog.Close();
}

std::uint32_t WindowsMMDirector::GetTime() {
    frameLog.Note(framesDone);
    lastReading_ = timeGetTime();
    return lastReading_;
}

// Nothing is due: rather than spin on the clock for the rest of the frame,
// sleep towards the moment the next frame falls due. A Sleep(1) (the period is
// 1 ms) while 2 ms or more remain, a Sleep(0) for the last stretch, so the
// wake-up is never later than the frame. One sleep per call: the loop reads
// its messages between them, as it did between yields.
void WindowsMMDirector::Idle() {
    const std::uint64_t rate = static_cast<std::uint32_t>(frameRate);
    // At no frames per second nothing will ever fall due.
    if (rate == 0) {
        Sleep(1);
        return;
    }
    // Step's target grows past frames done at the first elapsed time whose
    // whole frame periods reach frames done - 1: whole seconds of frames,
    // then the remainder's milliseconds rounded up. The same arithmetic as
    // Step's, in 64 bits, and read from the clock reading it just made.
    const std::uint64_t frames = static_cast<std::uint32_t>(framesDone - 1u);
    const std::uint64_t due = frames / rate * 1000u + ((frames % rate) * 1000u + rate - 1) / rate;
    const std::uint32_t elapsed = lastReading_ - startTime;
    const std::int64_t remaining = static_cast<std::int64_t>(due) - static_cast<std::int64_t>(elapsed);
    Sleep(remaining >= 2 ? 1 : 0);
}

}  // namespace kelmwapp
