// One source, built for both targets: it asks the system the questions whose
// answers the demo depends on and prints each answer as "name = value". The
// Wine test runs the Windows build under Wine and this build against our
// layer on the test host and compares the two lists line by line. Only
// answers that do not depend on the machine (screen size, theme metrics, the
// driver's mode list, sound and MIDI devices) are asked.
#define DIRECTINPUT_VERSION 0x0500
#include <windows.h>
#include <ddraw.h>
#include <dinput.h>
#include <imm.h>
#include <mmsystem.h>

#include <cstdio>
#include <string>

namespace {

void Print(const char* name, long long value) { std::printf("%s = %lld\n", name, value); }
// Result codes as the 32 bits they are on both targets.
void PrintHex(const char* name, HRESULT value) {
    std::printf("%s = 0x%08x\n", name, static_cast<unsigned>(value));
}
void PrintSize(const char* name, const RECT& r) {
    std::printf("%s = %lldx%lld\n", name, static_cast<long long>(r.right - r.left),
                static_cast<long long>(r.bottom - r.top));
}

// The messages the program's window procedure acts on, in the order they
// arrive, with their wParam where it carries the news.
std::string received;
LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = nullptr;
    bool withParam = false;
    switch (message) {
        case WM_CREATE: name = "CREATE"; break;
        case WM_DESTROY: name = "DESTROY"; break;
        case WM_SHOWWINDOW: name = "SHOWWINDOW"; withParam = true; break;
        case WM_ACTIVATEAPP: name = "ACTIVATEAPP"; withParam = true; break;
        case WM_ACTIVATE: name = "ACTIVATE"; withParam = true; break;
        case WM_CLOSE: name = "CLOSE"; break;
    }
    if (name) {
        received += received.empty() ? "" : " ";
        received += name;
        if (withParam) received += "(" + std::to_string(LOWORD(wParam)) + ")";
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
void PrintReceived(const char* name) {
    std::printf("%s = %s\n", name, received.c_str());
    received.clear();
}

constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_SYSMENU | WS_VISIBLE;

HWND DemoWindow() {
    WNDCLASSA c{};
    c.lpfnWndProc = Proc;
    c.cbWndExtra = 4;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = "KELMProbe";
    RegisterClassA(&c);
    return CreateWindowExA(0, "KELMProbe", "probe", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

void WindowPlacement(HWND window) {
    RECT w{}, c{};
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    Print("window.default.left", w.left);
    Print("window.default.top", w.top);
    PrintSize("window.default.client", c);
    // As the display manager places it: the client area made 640 x 480.
    SetWindowPos(window, nullptr, 0, 0, 640 + (w.right - w.left) - c.right, 480 + (w.bottom - w.top) - c.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &c);
    PrintSize("window.placed.client", c);
    HDC dc = GetDC(window);
    Print("window.dc.bitspixel", GetDeviceCaps(dc, BITSPIXEL));
    ReleaseDC(window, dc);
}

void DirectDraw(HWND window) {
    IDirectDraw* first = nullptr;
    IDirectDraw2* dd = nullptr;
    PrintHex("ddraw.create", DirectDrawCreate(nullptr, &first, nullptr));
    PrintHex("ddraw.query2", first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)));
    // Each interface keeps its own count, and IUnknown is a pointer of its own.
    Print("ddraw.query2.addref", dd->AddRef());
    Print("ddraw.query2.release", dd->Release());
    IUnknown* unknown = nullptr;
    PrintHex("ddraw.unknown", dd->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    Print("ddraw.unknown.is.first", static_cast<void*>(unknown) == static_cast<void*>(first));
    Print("ddraw.unknown.release", unknown->Release());
    PrintHex("ddraw.level.exclusive.alone", dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE));
    PrintHex("ddraw.level.fullscreen.alone", dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN));
    PrintHex("ddraw.level.exclusive.nowindow", dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
    PrintHex("ddraw.level.exclusive", dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
    PrintHex("ddraw.mode.unlisted.size", dd->SetDisplayMode(123, 45, 32, 0, 0));
    PrintHex("ddraw.mode.unlisted.bits", dd->SetDisplayMode(640, 480, 15, 0, 0));

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    PrintHex("ddraw.getmode", dd->GetDisplayMode(&desc));
    const bool thirtyTwo = desc.ddpfPixelFormat.dwRGBBitCount == 32;
    Print("ddraw.getmode.is32", thirtyTwo);
    if (thirtyTwo) {
        PrintHex("ddraw.getmode.red", desc.ddpfPixelFormat.dwRBitMask);
        PrintHex("ddraw.getmode.green", desc.ddpfPixelFormat.dwGBitMask);
        PrintHex("ddraw.getmode.blue", desc.ddpfPixelFormat.dwBBitMask);
    }

    DDSURFACEDESC chain{};
    chain.dwSize = sizeof chain;
    chain.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    chain.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    chain.dwBackBufferCount = 1;
    IDirectDrawSurface* front = nullptr;
    IDirectDrawSurface* back = nullptr;
    PrintHex("ddraw.surface.primary", dd->CreateSurface(&chain, &front, nullptr));
    if (front) {
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        PrintHex("ddraw.surface.back", front->GetAttachedSurface(&caps, &back));
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        HRESULT lock = back->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
        PrintHex("ddraw.back.lock", lock);
        if (lock == DD_OK) {
            Print("ddraw.back.pitch.fits", locked.lPitch >= LONG(locked.dwWidth * 4));
            PrintHex("ddraw.back.lock.again", back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr));
            PrintHex("ddraw.back.unlock", back->Unlock(nullptr));
        }
        DDBLTFX fill{};
        fill.dwSize = sizeof fill;
        PrintHex("ddraw.back.fill", back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill));
        PrintHex("ddraw.flip", front->Flip(nullptr, DDFLIP_WAIT));
        PrintHex("ddraw.flip.back", back->Flip(nullptr, DDFLIP_WAIT));
        Print("ddraw.back.release", back->Release());
        Print("ddraw.front.release", front->Release());
    }
    PrintHex("ddraw.level.normal", dd->SetCooperativeLevel(window, DDSCL_NORMAL));
    dd->Release();
    Print("ddraw.release.last", first->Release());
}

// The input manager's devices, as it opens and reads them in full screen.
void DirectInput(HWND window) {
    IDirectInputA* input = nullptr;
    PrintHex("dinput.create", DirectInputCreateA(GetModuleHandleA(nullptr), 0x0500, &input, nullptr));
    if (!input) return;
    constexpr DWORD cooperation = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    IDirectInputDeviceA* keyboard = nullptr;
    PrintHex("dinput.keyboard.create", input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr));
    if (keyboard) {
        BYTE keys[256];
        PrintHex("dinput.keyboard.state.unset", keyboard->GetDeviceState(sizeof keys, keys));
        PrintHex("dinput.keyboard.format", keyboard->SetDataFormat(&c_dfDIKeyboard));
        PrintHex("dinput.keyboard.state.unacquired", keyboard->GetDeviceState(sizeof keys, keys));
        PrintHex("dinput.keyboard.level", keyboard->SetCooperativeLevel(window, cooperation));
        PrintHex("dinput.keyboard.acquire", keyboard->Acquire());
        PrintHex("dinput.keyboard.acquire.again", keyboard->Acquire());
        PrintHex("dinput.keyboard.state", keyboard->GetDeviceState(sizeof keys, keys));
        PrintHex("dinput.keyboard.state.short", keyboard->GetDeviceState(16, keys));
        PrintHex("dinput.keyboard.unacquire", keyboard->Unacquire());
        PrintHex("dinput.keyboard.unacquire.again", keyboard->Unacquire());
        Print("dinput.keyboard.release", keyboard->Release());
    }
    IDirectInputDeviceA* mouse = nullptr;
    PrintHex("dinput.mouse.create", input->CreateDevice(GUID_SysMouse, &mouse, nullptr));
    if (mouse) {
        PrintHex("dinput.mouse.format", mouse->SetDataFormat(&c_dfDIMouse));
        PrintHex("dinput.mouse.level", mouse->SetCooperativeLevel(window, cooperation));
        DIPROPDWORD buffer{};
        buffer.diph.dwSize = sizeof(DIPROPDWORD);
        buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = 256;
        PrintHex("dinput.mouse.buffer", mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph));
        PrintHex("dinput.mouse.acquire", mouse->Acquire());
        PrintHex("dinput.mouse.buffer.acquired", mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph));
        DIDEVICEOBJECTDATA data[8];
        DWORD count = 8;
        PrintHex("dinput.mouse.data", mouse->GetDeviceData(sizeof data[0], data, &count, 0));
        mouse->Unacquire();
        count = 8;
        PrintHex("dinput.mouse.data.unacquired", mouse->GetDeviceData(sizeof data[0], data, &count, 0));
        Print("dinput.mouse.release", mouse->Release());
    }
    Print("dinput.release", input->Release());
}

void Errors(const char* name, bool ok) {
    std::printf("%s = %d error %lu\n", name, ok ? 1 : 0, ok ? 0ul : static_cast<unsigned long>(GetLastError()));
}

// The calls the program's file mapping, class registration, timer and input
// method make, with the failures it reports.
void System(HWND window) {
    SetLastError(0);
    Errors("class.again", RegisterClassA([] {
                              static WNDCLASSA c{};
                              c.lpfnWndProc = Proc;
                              c.lpszClassName = "KELMProbe";
                              return &c;
                          }()) != 0);
    Print("imm.previous.nonnull", ImmAssociateContext(window, nullptr) != nullptr);
    Print("imm.again.null", ImmAssociateContext(window, nullptr) == nullptr);
    Print("time.begin.1", timeBeginPeriod(1));
    Print("time.end.1", timeEndPeriod(1));
    Print("time.begin.0", timeBeginPeriod(0));

    SetLastError(0);
    HANDLE missing = CreateFileA("no such file.bmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    Errors("file.missing", missing != INVALID_HANDLE_VALUE);
    if (missing != INVALID_HANDLE_VALUE) CloseHandle(missing);

    HANDLE empty = CreateFileA("probe-empty.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    Errors("file.empty.create", empty != INVALID_HANDLE_VALUE);
    if (empty == INVALID_HANDLE_VALUE) return;
    Print("file.empty.size", GetFileSize(empty, nullptr));
    SetLastError(0);
    HANDLE mapping = CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr);
    Errors("file.empty.mapping", mapping != nullptr);
    if (mapping) CloseHandle(mapping);
    CloseHandle(empty);
    DeleteFileA("probe-empty.bin");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HWND window = DemoWindow();
    Print("window.created", window != nullptr);
    if (!window) return 1;
    PrintReceived("messages.create");
    WindowPlacement(window);
    SetWindowPos(window, nullptr, 0, 0, 646, 505, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before{};
    GetClientRect(window, &before);
    PrintSize("window.captioned.client", before);
    // The frame of a new style is computed when the window is next placed,
    // not by SetWindowLongA: the display manager reads the rectangles in
    // between.
    SetWindowLongA(window, GWL_STYLE, LONG(kFullScreenStyle));
    RECT after{}, outer{};
    GetClientRect(window, &after);
    GetWindowRect(window, &outer);
    PrintSize("window.restyled.client", after);
    PrintSize("window.restyled.window", outer);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    GetClientRect(window, &after);
    PrintSize("window.framechanged.client", after);
    SetWindowLongA(window, GWL_STYLE, LONG(kWindowStyle));
    SetWindowPos(window, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &after);
    PrintSize("window.resized.client", after);
    SetWindowLongA(window, GWL_STYLE, LONG(kFullScreenStyle));
    RECT placed{0, 0, 640, 480};
    AdjustWindowRectEx(&placed, kFullScreenStyle, FALSE, 0);
    PrintSize("fullscreen.adjusted", placed);
    DirectDraw(window);
    DirectInput(window);
    System(window);
    received.clear();
    SendMessageA(window, WM_CLOSE, 0, 0);
    PrintReceived("messages.close");
    Print("window.closed", !IsWindow(window));
    PostQuitMessage(7);
    MSG message{};
    Print("quit.getmessage", GetMessageA(&message, nullptr, 0, 0));
    Print("quit.code", message.wParam);
    std::fflush(stdout);
    return 0;
}
