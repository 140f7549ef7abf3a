#include "kelmwapp.h"

#include <imm.h>

#include "input_journal.h"
#include "journal_file.h"
#include "kelm_exception.h"

namespace kelmwapp {

namespace {

constexpr const char* kClassName = "KELMClass";
constexpr DWORD kWindowedStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU;

using Event = kelmiapp::WindowEvent::Kind;

// The window messages that are window events (core/window_events.h) as they
// come: the mouse's, with their flags and point, and the keys handed to the
// managers. Activation and the cursor have ways of their own.
struct MessageEvent {
    UINT message;
    Event kind;
};
constexpr MessageEvent kMouseEvents[] = {
    {WM_MOUSEMOVE, Event::MouseMove}, {WM_LBUTTONDOWN, Event::LButtonDown}, {WM_LBUTTONUP, Event::LButtonUp}};
struct KeyEvent {
    WPARAM key;
    Event kind;
};
constexpr KeyEvent kKeyEvents[] = {{VK_F4, Event::KeyF4}, {VK_F11, Event::KeyF11}};

// The mouse position as the system packs it: two unsigned 16-bit halves,
// so a captured mouse left of the window arrives as 65535, not -1.
kelmiapp::CursorPoint PointFrom(LPARAM lParam) {
    const auto packed = static_cast<DWORD>(lParam);
    return {static_cast<std::int32_t>(packed & 0xFFFF), static_cast<std::int32_t>((packed >> 16) & 0xFFFF)};
}

// A client position in frame coordinates: the frame pixel the display shows
// there. The halves are the system's signed 16-bit values, and the result is
// packed back the same way, so a position left of the frame still arrives
// as the system would deliver it.
std::int32_t ToFrame(std::int32_t packed, LONG shownFrom, LONG shownTo, int frameSize) {
    const std::int64_t offset = static_cast<std::int16_t>(packed) - std::int64_t{shownFrom};
    const std::int64_t span = shownTo - shownFrom;
    std::int64_t mapped = offset * frameSize;
    // Rounded down on both sides of the frame's edge, as the picture is.
    mapped = mapped >= 0 ? mapped / span : -((-mapped + span - 1) / span);
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(mapped));
}

kelmiapp::CursorPoint InFrame(const IWindowsProducer::FrameView& view, kelmiapp::CursorPoint point) {
    const RECT& shown = view.shown;
    if (shown.right <= shown.left || shown.bottom <= shown.top) return point;
    return {ToFrame(point.x, shown.left, shown.right, view.frameWidth),
            ToFrame(point.y, shown.top, shown.bottom, view.frameHeight)};
}

}  // namespace

WindowsApplication::~WindowsApplication() {
    children.ForEach([](kelmiapp::IDirector* d) { d->producer = nullptr; });
    // A window left behind (a start that failed) is closed by whoever reads
    // messages next, the entry point's box among them: with default
    // processing only, since this application is gone.
    if (windowHandle) {
        SetWindowLongPtrA(windowHandle, 0, 0);
        PostMessageA(windowHandle, WM_CLOSE, 0, 0);
    }
}

void WindowsApplication::Initialize() {
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = sizeof(WindowsApplication*);
    windowClass.hInstance = nullptr;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass)) throw kelm_exception("ウィンドウクラスを登録できません");

    DWORD style = kWindowedStyle;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    if (IsFullScreen()) {
        style = kFullScreenStyle;
        x = y = 0;
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    // The creation message reaches the managers before this returns.
    HWND window = CreateWindowExA(0, kClassName, GetTitle().c_str(), style, x, y, width, height, nullptr, nullptr,
                                  nullptr, this);
    if (window) windowHandle = window;
    RethrowPending();
    if (!window) throw kelm_exception("メインウィンドウを生成できません");
    // A replay's managers get the events recorded while the window was
    // being made (its activation) at the same point.
    if (journal) journal->PlayEvents();

    // No input method editor for the main window.
    ImmAssociateContext(window, nullptr);
    UpdateWindow(window);
    RethrowPending();
}

int WindowsApplication::Run() {
    JournalFile journalFile(*this);
    try {
        Startup();
        try {
            MessageLoop();
        } catch (...) {
            Shutdown();
            throw;
        }
        Shutdown();
    } catch (const kelmiapp::journal_error& e) {
        journalFile.CloseQuietly();
        throw journalFile.Refusal(e.what());
    } catch (...) {
        // The recording of a run that failed is the one worth keeping.
        journalFile.CloseQuietly();
        throw;
    }
    journalFile.Close();
    return 0;
}

void WindowsApplication::Quit(int exitCode) { PostQuitMessage(exitCode); }

void WindowsApplication::SetTitle(const std::string& title) {
    IProducer::SetTitle(title);
    if (windowHandle) SendMessageA(windowHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(GetTitle().c_str()));
}

void WindowsApplication::MessageLoop() {
    ForEachDirector([](kelmiapp::IDirector* d) { d->OnBeginLoop(); });
    MSG message;
    for (;;) {
        bool taken = false;
        if (active) {
            taken = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0;
            RethrowPending();
            // A message sent during PeekMessageA may have deactivated us.
            if (!taken && active) {
                ForEachDirector([](kelmiapp::IDirector* d) { d->Step(); });
                // A replay that has played its last step closes the window,
                // as the recorded run was closed: once the next frame is
                // due, so that the last one is seen as long as the others.
                if (journal && journal->Replaying() && journal->PlayedPast() && !replayClosed_) {
                    replayClosed_ = true;
                    PostMessageA(windowHandle, WM_CLOSE, 0, 0);
                }
                continue;
            }
        }
        if (!taken) {
            const BOOL result = GetMessageA(&message, nullptr, 0, 0);
            RethrowPending();
            // -1 is a failure of GetMessageA itself; with no window filter it
            // cannot recur usefully, so the loop ends as on the quit message.
            if (result == -1) break;
        }
        if (message.message == WM_QUIT) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        RethrowPending();
    }
    ForEachDirector([](kelmiapp::IDirector* d) { d->OnEndLoop(); });
}

void WindowsApplication::Deliver(const kelmiapp::WindowEvent& event) { kelmiapp::Deliver(*this, event); }

void WindowsApplication::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr failure = pending_;
    pending_ = nullptr;
    std::rethrow_exception(failure);
}

LRESULT CALLBACK WindowsApplication::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* application = reinterpret_cast<WindowsApplication*>(GetWindowLongPtrA(window, 0));
    // Messages before the creation message, and any while a failure waits
    // to be thrown, get default processing only.
    if (!application || application->pending_) return DefWindowProcA(window, message, wParam, lParam);
    try {
        return application->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        application->pending_ = std::current_exception();
        return 0;
    }
}

namespace {

bool IsInput(UINT message) {
    switch (message) {
    case WM_SETCURSOR:
    case WM_KEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return true;
    default:
        return false;
    }
}

}  // namespace

LRESULT WindowsApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HeldInput::Active() && IsInput(message)) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        ForEachDirector([](kelmiapp::IDirector* d) { d->OnCreate(); });
        break;
    case WM_DESTROY:
        ForEachDirector([](kelmiapp::IDirector* d) { d->OnDestroy(); });
        PostQuitMessage(0);
        break;
    case WM_PAINT:
    case WM_ERASEBKGND: {
        // Frames are drawn by the display; painting only validates.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ACTIVATEAPP:
        // The loop steps while the window is really active, replay or not.
        active = wParam != 0;
        Deliver({active ? Event::Activate : Event::Deactivate});
        break;
    case WM_SETCURSOR:
        // A replay leaves the real cursor to the class's.
        if (journal && journal->Replaying()) break;
        Deliver({Event::SetCursor});
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_F12) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        for (const KeyEvent& key : kKeyEvents)
            if (wParam == key.key) Deliver({key.kind});
        break;
    default:
        for (const MessageEvent& mouse : kMouseEvents) {
            if (message != mouse.message) continue;
            // The button's press captures the mouse until its release.
            if (message == WM_LBUTTONDOWN) SetCapture(windowHandle);
            Deliver({mouse.kind, static_cast<std::uint32_t>(wParam), InFrame(frameView, PointFrom(lParam))});
            if (message == WM_LBUTTONUP) ReleaseCapture();
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace kelmwapp
