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
    HWND window = GetWindowHandle();
    HDC dc = GetDC(window);
    *newBits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(window, dc);
    SetWindowLongA(window, GWL_STYLE, kWindowStyle);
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

void WindowsDisplayManager::ChangeFullScreenMode(int* newWidth, int* newHeight, int* newBits) {
    HWND window = GetWindowHandle();
    SetWindowLongA(window, GWL_STYLE, kFullScreenStyle);
    RECT placed{0, 0, *newWidth, *newHeight};
    AdjustWindowRectEx(&placed, DWORD(kFullScreenStyle), GetMenu(window) != nullptr,
                       DWORD(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    try {
        HRESULT result = directDraw2->SetCooperativeLevel(window, kExclusiveFullScreen);
        if (FAILED(result)) throw directdraw_error("協調モードの変更に失敗しました", result);
        result = SetModeAt60OrDefault(directDraw2, *newWidth, *newHeight, *newBits);
        if (FAILED(result)) throw directdraw_error("画面モードの変更に失敗しました", result);
    } catch (const kelm_exception&) {
        // A running display goes back to the mode in force before the failure
        // reaches the caller; a failure of that is what the caller gets.
        if (initialized) {
            HRESULT result = directDraw2->SetCooperativeLevel(window, kExclusiveFullScreen);
            if (FAILED(result)) throw directdraw_error("協調モードの回復に失敗しました", result);
            result = SetModeAt60OrDefault(directDraw2, width, height, bits);
            if (FAILED(result)) throw directdraw_error("画面モードの回復に失敗しました", result);
        }
        throw;
    }
}

}  // namespace kelmwdsp
