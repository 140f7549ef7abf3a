// The full-screen palette: the colours passed on to a DirectDraw palette
// attached to the primary surface.
#include "kelmwdsp.h"

#include <algorithm>

namespace kelmwdsp {
namespace {

using kelmidsp::PaletteEntry;

PALETTEENTRY ScreenEntry(const PaletteEntry& e) { return PALETTEENTRY{e.red, e.green, e.blue, 0}; }

// The part of [first, last) that lies in a 256-entry table.
int Clamp(int i) { return std::clamp(i, 0, 256); }

}  // namespace

WindowsScreenPalette::~WindowsScreenPalette() { Terminate(); }

void WindowsScreenPalette::Initialize() {
    PaletteEntry colours[256] = {};
    CopyEntries(0, std::min(static_cast<int>(entries.size()), 256), colours);
    PALETTEENTRY table[256] = {};
    std::transform(colours, colours + 256, table, ScreenEntry);

    auto* manager = dynamic_cast<WindowsDisplayManager*>(owner);
    HRESULT result = DDERR_INVALIDOBJECT;
    if (manager && manager->directDraw2)
        result = manager->directDraw2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, table,
                                                     &screenPalette, nullptr);
    if (FAILED(result)) {
        screenPalette = nullptr;
        throw kelm_exception("パレットを生成できません");
    }
    if (auto* display = dynamic_cast<kelmidsp::IDisplayManager*>(owner)) {
        if (auto* screen = dynamic_cast<WindowsScreenSurface*>(display->surface)) {
            if (screen->front) screen->front->SetPalette(screenPalette);
        }
    }
}

void WindowsScreenPalette::Terminate() {
    if (screenPalette) screenPalette->Release();
    screenPalette = nullptr;
}

void WindowsScreenPalette::WriteEntries(int first, int last, const PaletteEntry* table) {
    if (!screenPalette) return;
    PALETTEENTRY local[256] = {};
    std::transform(table + Clamp(first), table + std::max(Clamp(first), Clamp(last)), local + Clamp(first),
                   ScreenEntry);
    screenPalette->SetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(last - first), local + Clamp(first));
}

void WindowsScreenPalette::ReadEntries(int first, int last, PaletteEntry* table) {
    if (!screenPalette) return;
    PALETTEENTRY local[256] = {};
    screenPalette->GetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(last - first), local + Clamp(first));
    for (int i = Clamp(first); i < Clamp(last); ++i)
        table[i] = PaletteEntry{local[i].peBlue, local[i].peGreen, local[i].peRed, 0};
}

}  // namespace kelmwdsp
