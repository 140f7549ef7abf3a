// The display manager's own part: the mode-setting sequence, the frame
// presentation and the rebuild on a switch between window and full screen.
#include "kelmidsp.h"

#include <algorithm>

namespace kelmidsp {

void IDisplayManager::ReleaseSurfaceAndPalette() {
    if (surface) {
        surface->Shutdown();
        delete surface;
        surface = nullptr;
    }
    if (palette) {
        palette->Shutdown();
        delete palette;
        palette = nullptr;
    }
}

void IDisplayManager::SetMode(int newWidth, int newHeight, int newBits) {
    requestedWidth = newWidth;
    requestedHeight = newHeight;
    requestedBits = newBits;
    if (!initialized && !initializing) {
        width = height = bits = 0;
        return;
    }
    ReleaseSurfaceAndPalette();
    ChangeMode(&newWidth, &newHeight, &newBits);
    width = newWidth;
    height = newHeight;
    bits = newBits;
    surface = NewSurface();
    palette = NewPalette();
}

void IDisplayManager::Initialize() {
    const int wantedWidth = requestedWidth, wantedHeight = requestedHeight, wantedBits = requestedBits;
    SetMode(640, 480, 8);
    SetMode(wantedWidth, wantedHeight, wantedBits);
}

void IDisplayManager::Terminate() { ReleaseSurfaceAndPalette(); }

void IDisplayManager::Draw(kelmiapp::IDirector*) {
    // A mode switch that failed leaves no surface; the failure is on its way
    // to the caller and nothing is shown in between.
    if (surface) surface->Present();
    if (palette) palette->Flush();
}

void IDisplayManager::OnFullScreen(bool) {
    // A manager that has not started reads the flag when it starts; starting
    // it here would start it before its director and the window.
    if (!initialized) return;
    std::vector<PaletteEntry> saved(256);
    if (palette) palette->CopyEntries(0, 256, saved.data());
    Shutdown();
    Startup();
    if (palette) {
        palette->entries = saved;
        palette->changeFlags.assign(256, 1);
        palette->changed = true;
    }
}

std::vector<PaletteEntry> DefaultPaletteColours() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i].red = static_cast<std::uint8_t>(((i >> 5) & 7) * 255 / 7);
        colours[i].green = static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7);
        colours[i].blue = static_cast<std::uint8_t>((i & 3) * 85);
    }
    return colours;
}

IPalette::IPalette() : entries(DefaultPaletteColours()), changeFlags(256, 1) {}

void IPalette::CopyEntries(int first, int last, PaletteEntry* out) const {
    const int size = static_cast<int>(entries.size());
    for (int i = first; i < last; ++i) *out++ = i >= 0 && i < size ? entries[i] : PaletteEntry{};
}

void IPalette::Flush() {
    if (changed) {
        // A flag without an entry behind it would send colours from past the table.
        const std::size_t count = std::min(changeFlags.size(), entries.size());
        std::size_t i = 0;
        while (i < count) {
            if (changeFlags[i] != 1) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < count && changeFlags[end] != 0) ++end;
            WriteEntries(static_cast<int>(i), static_cast<int>(end), entries.data());
            i = end;
        }
    }
    changed = false;
}

}  // namespace kelmidsp
