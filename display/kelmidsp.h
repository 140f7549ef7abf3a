// The display, as the game sees it: the display manager that keeps the screen
// mode and shows each frame, the surface the game draws on, and the palette
// that colours indexed pixels. Nothing here calls the platform; the Windows
// classes that do are in kelmwdsp.h.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "kelmiapp.h"

namespace kelmidsp {

// What the game draws on. A surface may flip between several buffers; the
// *AllBuffers operations draw into every one, so that what they draw
// survives Present().
class ISurface : public kelmiapp::IDataSource {
public:
    virtual void FillAllBuffers(const PaletteEntry& colour, const Rect& rect) = 0;
    virtual void FillIndexAllBuffers(int index, const Rect& rect) = 0;
    virtual void Fill(const PaletteEntry& colour, const Rect& rect) = 0;
    virtual void FillIndex(int index, const Rect& rect) = 0;
    // Copies the src rectangle of the image onto dst, scaling when the sizes differ.
    virtual void DrawImage(const Rect& dst, const Image24& image, const Rect& src) = 0;
    // The same for indexed pixels, coloured through the palette.
    virtual void DrawIndexedImage(const Rect& dst, const Image8& image, const Rect& src) = 0;
    // Returns when the drawing already issued is complete.
    virtual void WaitForDrawing() = 0;
    // Shows what was drawn since the last call.
    virtual void Present() = 0;

    Point GetSize() const { return Point(width, height); }
    void SetSize(const Point& size) {
        width = size.x;
        height = size.y;
    }

    int width = 0;
    int height = 0;
};

// The 3-3-2 colour cube a new palette starts with: entry 0 black, 255 white.
std::vector<PaletteEntry> DefaultPaletteColours();

// 256 colours in memory, with a flag per entry for those still to be passed
// to the screen; Flush passes them on in runs of flagged entries.
class IPalette : public kelmiapp::IDataSource {
public:
    IPalette();

    // Both take a whole 256-entry table indexed like the palette: entry i of
    // [first, last) is table[i].
    virtual void ReadEntries(int first, int last, PaletteEntry* table) = 0;
    virtual void WriteEntries(int first, int last, const PaletteEntry* table) = 0;

    // Entries first to last - 1 into out[0] onwards; an index outside the
    // table gives black, so a wrong range never reads past the entries.
    void CopyEntries(int first, int last, PaletteEntry* out) const;
    // One WriteEntries per run of flagged entries when something changed.
    // The flags stay set: every later flush that finds `changed` sends them again.
    void Flush();

    int bits = 8;
    std::vector<PaletteEntry> entries;
    std::vector<std::uint8_t> changeFlags;
    bool changed = true;
};

// Keeps the screen mode, builds the surface and palette that suit it and the
// producer's full-screen flag, shows each frame, and rebuilds itself when the
// producer switches between window and full screen.
class IDisplayManager : public kelmiapp::IManager {
public:
    // Sets the mode twice: 640 x 480 x 8 first, then the one requested.
    void Initialize() override;
    void Terminate() override;
    // Presents the surface, then flushes the palette.
    void Draw(kelmiapp::IDirector* director) override;
    // Stops and starts again under the new flag, keeping the palette's colours.
    void OnFullScreen(bool fullScreen) override;

    // Each deletes the old object of its kind, makes, registers and starts a
    // new one and returns it (null: the mode has no palette).
    virtual ISurface* NewSurface() = 0;
    virtual IPalette* NewPalette() = 0;
    // Switches to the mode in the three values, writing back what it got.
    virtual void ChangeMode(int* width, int* height, int* bits) = 0;

    // Before start-up only records the request; afterwards rebuilds at once.
    void SetMode(int width, int height, int bits);
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    ISurface* surface = nullptr;
    IPalette* palette = nullptr;
    int requestedWidth = 640;
    int requestedHeight = 480;
    int requestedBits = 8;
    int width = 0;
    int height = 0;
    int bits = 0;

protected:
    void ReleaseSurfaceAndPalette();
};

}  // namespace kelmidsp
