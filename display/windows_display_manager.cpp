// The display manager on Windows: the window placed by the user library in
// window mode, DirectDraw in exclusive mode full screen.
#include "kelmwdsp.h"

#include <memory>

#include "kelmwapp.h"

namespace kelmwdsp {
namespace {

constexpr LONG kWindowStyle = LONG(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);  // 0x90C80000
constexpr LONG kFullScreenStyle = LONG(WS_POPUP | WS_SYSMENU | WS_VISIBLE);           // 0x90080000
constexpr DWORD kExclusiveFullScreen = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;

// Registers and starts a new data source; one whose start fails is removed
// and deleted again, so the exception leaves nothing behind.
template <class Source>
Source* StartSource(kelmiapp::IManager& manager, std::unique_ptr<Source> source) {
    try {
        manager.Add(source.get());
        source->Startup();
    } catch (...) {
        manager.Remove(source.get());
        throw;
    }
    return source.release();
}

HRESULT SetModeAt60OrDefault(IDirectDraw2* directDraw2, int width, int height, int bits) {
    HRESULT result = directDraw2->SetDisplayMode(width, height, bits, 60, 0);
    if (FAILED(result)) result = directDraw2->SetDisplayMode(width, height, bits, 0, 0);
    return result;
}

}  // namespace

WindowsDisplayManager::~WindowsDisplayManager() {
    ReleaseSurfaceAndPalette();
    ReleaseDirectDraw();
}

bool WindowsDisplayManager::IsFullScreen() const {
    return director && director->producer && director->producer->IsFullScreen();
}

HWND WindowsDisplayManager::GetWindowHandle() const {
    auto* windowsDirector = dynamic_cast<kelmwapp::IWindowsDirector*>(director);
    return windowsDirector ? windowsDirector->GetWindowHandle() : nullptr;
}

void WindowsDisplayManager::ReleaseDirectDraw() {
    if (!directDraw) return;
    if (directDraw2) directDraw2->Release();
    directDraw2 = nullptr;
    directDraw->Release();
    directDraw = nullptr;
}

void WindowsDisplayManager::Initialize() {
    if (IsFullScreen()) {
        HRESULT result = DirectDrawCreate(nullptr, &directDraw, nullptr);
        if (FAILED(result)) {
            directDraw = nullptr;
            throw directdraw_error("DirectDrawオブジェクトを生成できません", result);
        }
        result = directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2));
        if (FAILED(result)) {
            directDraw2 = nullptr;
            throw directdraw_error("DirectDraw2インターフェイスを取得できません", result);
        }
    }
    IDisplayManager::Initialize();
}

void WindowsDisplayManager::Terminate() {
    ReleaseSurfaceAndPalette();
    ReleaseDirectDraw();
    screenWidth = screenHeight = 0;
    keptDisplayMode_ = false;
    ShowFrameAt(kelmidsp::Rect(), 0, 0);
    IDisplayManager::Terminate();
}

kelmidsp::ISurface* WindowsDisplayManager::NewSurface() {
    if (surface) {
        surface->Shutdown();
        delete surface;
        surface = nullptr;
    }
    if (IsFullScreen()) return StartSource(*this, std::make_unique<WindowsScreenSurface>());
    return StartSource(*this, std::make_unique<WindowsWindowSurface>());
}

kelmidsp::IPalette* WindowsDisplayManager::NewPalette() {
    if (palette) {
        palette->Shutdown();
        delete palette;
        palette = nullptr;
    }
    if (!IsFullScreen()) return StartSource(*this, std::make_unique<WindowsWindowPalette>());
    if (bits != 8) return nullptr;
    return StartSource(*this, std::make_unique<WindowsScreenPalette>());
}

void WindowsDisplayManager::ChangeMode(int* newWidth, int* newHeight, int* newBits) {
    if (IsFullScreen())
        ChangeFullScreenMode(newWidth, newHeight, newBits);
    else
        ChangeWindowMode(newWidth, newHeight, newBits);
}

void WindowsDisplayManager::ChangeWindowMode(int* newWidth, int* newHeight, int* newBits) {
    screenWidth = screenHeight = 0;
    keptDisplayMode_ = false;
    ShowFrameAt(kelmidsp::Rect(), 0, 0);
    HWND window = GetWindowHandle();
    HDC dc = GetDC(window);
    *newBits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(window, dc);
    const bool restyled = GetWindowLongA(window, GWL_STYLE) != kWindowStyle;
    SetWindowLongA(window, GWL_STYLE, kWindowStyle);
    // Back from full screen the window gets its caption again: the system
    // recalculates the frame only when told, and the sizes read below must
    // be those of the window with its caption, or it stays at the screen's
    // corner without one.
    if (restyled)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT windowRect{}, clientRect{};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    // The window keeps its place and grows or shrinks by what the client
    // area lacks, so that the client area becomes the size asked for.
    SetWindowPos(window, nullptr, windowRect.left, windowRect.top,
                 *newWidth + (windowRect.right - windowRect.left) - clientRect.right,
                 *newHeight + (windowRect.bottom - windowRect.top) - clientRect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void WindowsDisplayManager::PlaceWindow(HWND window, int clientWidth, int clientHeight) {
    RECT placed{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&placed, DWORD(kFullScreenStyle), GetMenu(window) != nullptr,
                       DWORD(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowsDisplayManager::ShowFrameAt(const kelmidsp::Rect& shown, int frameWidth, int frameHeight) {
    auto* producer = director ? dynamic_cast<kelmwapp::IWindowsProducer*>(director->producer) : nullptr;
    if (!producer) return;
    producer->frameView.shown = RECT{shown.left, shown.top, shown.right, shown.bottom};
    producer->frameView.frameWidth = frameWidth;
    producer->frameView.frameHeight = frameHeight;
}

bool WindowsDisplayManager::FallBack(HWND window, int modeWidth, int modeHeight, int* modeBits, bool* kept) {
    // Today's drivers offer few depths (none of 24 bits): the same size at a
    // depth the screen surface converts to, the deepest first.
    for (int depth : {32, 16, 8}) {
        if (depth == *modeBits) continue;
        if (SUCCEEDED(SetModeAt60OrDefault(directDraw2, modeWidth, modeHeight, depth))) {
            *modeBits = depth;
            screenWidth = modeWidth;
            screenHeight = modeHeight;
            return true;
        }
    }
    // No mode of that size at all (a display that offers only its own mode):
    // the display keeps its mode and the frame is shown scaled on it.
    DDSURFACEDESC current{};
    current.dwSize = sizeof(DDSURFACEDESC);
    if (FAILED(directDraw2->GetDisplayMode(&current))) return false;
    const int depth = static_cast<int>(current.ddpfPixelFormat.dwRGBBitCount);
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    if (current.dwWidth == 0 || current.dwHeight == 0) return false;
    *modeBits = depth;
    screenWidth = static_cast<int>(current.dwWidth);
    screenHeight = static_cast<int>(current.dwHeight);
    *kept = true;
    // The window covers the screen, so that every click on it reaches us.
    PlaceWindow(window, screenWidth, screenHeight);
    return true;
}

void WindowsDisplayManager::ChangeFullScreenMode(int* newWidth, int* newHeight, int* newBits) {
    HWND window = GetWindowHandle();
    SetWindowLongA(window, GWL_STYLE, kFullScreenStyle);
    PlaceWindow(window, *newWidth, *newHeight);
    try {
        HRESULT result = directDraw2->SetCooperativeLevel(window, kExclusiveFullScreen);
        if (FAILED(result)) throw directdraw_error("協調モードの変更に失敗しました", result);
        result = SetModeAt60OrDefault(directDraw2, *newWidth, *newHeight, *newBits);
        bool kept = false;
        if (SUCCEEDED(result)) {
            screenWidth = *newWidth;
            screenHeight = *newHeight;
        } else if (!FallBack(window, *newWidth, *newHeight, newBits, &kept)) {
            throw directdraw_error("画面モードの変更に失敗しました", result);
        }
        keptDisplayMode_ = kept;
        ShowFrameAt(kept ? FitFrame(*newWidth, *newHeight, screenWidth, screenHeight) : kelmidsp::Rect(), *newWidth,
                    *newHeight);
    } catch (const kelm_exception&) {
        // A running display goes back to the mode in force before the failure
        // reaches the caller; a failure of that is what the caller gets.
        if (initialized) {
            HRESULT result = directDraw2->SetCooperativeLevel(window, kExclusiveFullScreen);
            if (FAILED(result)) throw directdraw_error("協調モードの回復に失敗しました", result);
            const int restoreWidth = screenWidth > 0 ? screenWidth : width;
            const int restoreHeight = screenHeight > 0 ? screenHeight : height;
            result = SetModeAt60OrDefault(directDraw2, restoreWidth, restoreHeight, bits);
            // The display's own mode needs no setting while it is still in force.
            if (FAILED(result) && !(keptDisplayMode_ && DisplayIsIn(restoreWidth, restoreHeight, bits)))
                throw directdraw_error("画面モードの回復に失敗しました", result);
        }
        throw;
    }
}

bool WindowsDisplayManager::DisplayIsIn(int modeWidth, int modeHeight, int modeBits) const {
    DDSURFACEDESC current{};
    current.dwSize = sizeof(DDSURFACEDESC);
    return SUCCEEDED(directDraw2->GetDisplayMode(&current)) && int(current.dwWidth) == modeWidth &&
           int(current.dwHeight) == modeHeight && int(current.ddpfPixelFormat.dwRGBBitCount) == modeBits;
}

}  // namespace kelmwdsp
