#include "kelmimid.h"

#include "kelm_exception.h"

namespace kelmimid {

void IMusicManager::Initialize() {
    fading = false;
    current = nullptr;
    BeginTiming();
    try {
        OpenStream();
    } catch (const kelm_exception&) {
        // No usable MIDI output: stay closed and silent.
    }
}

void IMusicManager::Terminate() {
    CloseStream();
    EndTiming();
}

void IMusicManager::Update(kelmiapp::IDirector* director) {
    (void)director;
    if (!fading) return;
    std::uint32_t now = GetTime();
    if (fadeStart + fadeDuration < now) {
        fading = false;
        return;
    }
    std::uint32_t progress = (now * 1000u - fadeStart * 1000u) / fadeDuration;
    ++fadeStep;
    std::uint32_t level = (1000u - progress) * 100u / 1000u;
    int channel = static_cast<int>(fadeStep % static_cast<std::uint32_t>(GetChannelCount()));
    SetChannelVolume(channel, static_cast<int>(level));
}

void IMusicManager::BeginFade(std::uint32_t durationMs) {
    if (durationMs == 0 || durationMs >= 0xFFFFFFFFu / 1000u) {
        throw kelm_exception("フェードの長さが範囲外です");
    }
    fadeStart = GetTime();
    fadeDuration = durationMs;
    fading = true;
}

}  // namespace kelmimid
