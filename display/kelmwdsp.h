// The display on Windows: in a window through the GDI, full screen through
// DirectDraw in exclusive mode.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include "blit.h"
#include "directdraw_error.h"
#include "kelmidsp.h"
#include "scaled_present.h"

namespace kelmwdsp {

class WindowsDisplayManager : public kelmidsp::IDisplayManager {
public:
    WindowsDisplayManager() = default;
    // Releases what a run left behind (a start that failed half-way).
    ~WindowsDisplayManager() override;

    // Creates DirectDraw when the producer is full screen, then sets the mode.
    void Initialize() override;
    // Releases surface, palette and DirectDraw, which gives the desktop its mode back.
    void Terminate() override;
    kelmidsp::ISurface* NewSurface() override;
    kelmidsp::IPalette* NewPalette() override;
    void ChangeMode(int* width, int* height, int* bits) override;

    // The producer's flag and window, fetched through the director at each
    // use; without a director or producer the display works as in a window.
    bool IsFullScreen() const;
    HWND GetWindowHandle() const;

    IDirectDraw2* directDraw2 = nullptr;
    IDirectDraw* directDraw = nullptr;
    // The display mode's size while full screen: the mode in force's, except
    // where the display offered no depth of the size asked for and kept its
    // own mode, whose size this is; the screen surface then shows the frame
    // scaled. Zero in a window.
    int screenWidth = 0;
    int screenHeight = 0;

private:
    void ChangeWindowMode(int* width, int* height, int* bits);
    void ChangeFullScreenMode(int* width, int* height, int* bits);
    // The size asked for at another depth, or the display's own mode (kept
    // set); false when neither can be had.
    bool FallBack(HWND window, int width, int height, int* bits, bool* kept);
    void PlaceWindow(HWND window, int width, int height);
    bool DisplayIsIn(int width, int height, int bits) const;
    // Tells the producer where the frame shows, for the mouse positions.
    void ShowFrameAt(const kelmidsp::Rect& shown, int frameWidth, int frameHeight);
    void ReleaseDirectDraw();
    // The mode in force is the display's own, which this manager never set.
    bool keptDisplayMode_ = false;
};

// Full screen: a flip chain of the primary surface and two back buffers;
// drawing goes into the back buffer, Present flips it to the front.
class WindowsScreenSurface : public kelmidsp::ISurface {
public:
    ~WindowsScreenSurface() override;

    void Initialize() override;
    void Terminate() override;
    // Three fills with two flips between them: every buffer of the chain gets it.
    void FillAllBuffers(const kelmidsp::PaletteEntry& colour, const kelmidsp::Rect& rect) override;
    void FillIndexAllBuffers(int index, const kelmidsp::Rect& rect) override;
    // The part of rect inside the surface, filled with the raw pixel value.
    void Fill(const kelmidsp::PaletteEntry& colour, const kelmidsp::Rect& rect) override;
    void FillIndex(int index, const kelmidsp::Rect& rect) override;
    void DrawImage(const kelmidsp::Rect& dst, const kelmidsp::Image24& image, const kelmidsp::Rect& src) override;
    void DrawIndexedImage(const kelmidsp::Rect& dst, const kelmidsp::Image8& image,
                          const kelmidsp::Rect& src) override;
    void WaitForDrawing() override;
    void Present() override;

    IDirectDrawSurface* front = nullptr;
    IDirectDrawSurface* back = nullptr;
    bool noSysLock = false;
    // The screen is not the frame's size: drawing goes into `frame`, and
    // Present copies it onto `shown` of the back buffer, scaled.
    bool scaled = false;
    kelmidsp::Rect shown;

private:
    void FillRaw(DWORD pixel, const kelmidsp::Rect& rect);
    template <class Draw>
    void WithBackLocked(Draw draw);
    // The back buffer, or the frame buffer when the frame is shown scaled.
    template <class Draw>
    void WithFrameLocked(Draw draw);

    FrameBuffer frame;
    std::vector<kelmidsp::Rect> bars;
    int barsLeft = 0;  // buffers of the chain still without their black bars
};

// In a window: every call draws into the window at once, so there is one
// buffer and nothing to present.
class WindowsWindowSurface : public kelmidsp::ISurface {
public:
    // Takes the client area's size once.
    void Initialize() override;
    void Terminate() override {}
    void FillAllBuffers(const kelmidsp::PaletteEntry& colour, const kelmidsp::Rect& rect) override;
    void FillIndexAllBuffers(int index, const kelmidsp::Rect& rect) override;
    void Fill(const kelmidsp::PaletteEntry& colour, const kelmidsp::Rect& rect) override;
    // An index the palette does not hold draws nothing.
    void FillIndex(int index, const kelmidsp::Rect& rect) override;
    void DrawImage(const kelmidsp::Rect& dst, const kelmidsp::Image24& image, const kelmidsp::Rect& src) override;
    void DrawIndexedImage(const kelmidsp::Rect& dst, const kelmidsp::Image8& image,
                          const kelmidsp::Rect& src) override;
    void WaitForDrawing() override {}
    void Present() override {}
};

// The window's palette is only the table: the window surface reads it at each draw.
class WindowsWindowPalette : public kelmidsp::IPalette {
public:
    void ReadEntries(int, int, kelmidsp::PaletteEntry*) override {}
    void WriteEntries(int, int, const kelmidsp::PaletteEntry*) override {}
};

// An 8-bit full-screen mode's palette: a DirectDraw palette on the primary surface.
class WindowsScreenPalette : public kelmidsp::IPalette {
public:
    ~WindowsScreenPalette() override;

    void Initialize() override;
    void Terminate() override;
    void ReadEntries(int first, int last, kelmidsp::PaletteEntry* table) override;
    void WriteEntries(int first, int last, const kelmidsp::PaletteEntry* table) override;

    IDirectDrawPalette* screenPalette = nullptr;
};

}  // namespace kelmwdsp
