// The Windows host: the application that owns the main window and runs the
// message loop, and the director paced by the multimedia timer.
#pragma once

#include <windows.h>

#include <exception>

#include "input_journal.h"
#include "kelmiapp.h"

namespace kelmwapp {

// A producer with a window: Windows managers reach the handle through their
// director (IWindowsDirector::GetWindowHandle).
class IWindowsProducer : public kelmiapp::IProducer {
public:
    HWND windowHandle = nullptr;

    // Where the frame shows in the client area while the display shows it
    // scaled (full screen on a display that kept its own mode): the window's
    // mouse positions are mapped through it, so that they reach the managers
    // in frame coordinates. An empty `shown` maps nothing.
    struct FrameView {
        RECT shown{};
        int frameWidth = 0;
        int frameHeight = 0;
    };
    FrameView frameView;
};

// While one lives, the main window's input (mouse, keys, cursor requests)
// reaches no manager: the window gets default processing only. A message box
// without an owner serves the window's messages in its own loop, so a click
// taken there would start an event inside the call that shows the box, and
// another box. Nests; main thread only.
class HeldInput {
public:
    HeldInput() { ++holds_; }
    ~HeldInput() { --holds_; }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;
    static bool Active() { return holds_ > 0; }

private:
    static inline int holds_ = 0;
};

class WindowsApplication : public IWindowsProducer {
public:
    WindowsApplication() = default;
    ~WindowsApplication() override;

    // Registers the class and creates the main window.
    void Initialize() override;
    // The window is not destroyed here: closing it is what ends the loop.
    void Terminate() override {}
    // Starts the tree, runs the message loop until the quit message, shuts
    // the tree down; an exception from the loop shuts down and goes on.
    int Run() override;
    void Quit(int exitCode) override;
    void SetTitle(const std::string& title) override;

    // True while this is the active application; frames step only then.
    bool active = false;

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void MessageLoop();
    void RethrowPending();

    template <class Visit>
    void ForEachDirector(Visit visit) {
        children.ForEach(visit);
    }
    // An event from the devices: recorded, replaced by a replay's, fanned out.
    void Deliver(const kelmiapp::WindowEvent& event);

    // A failure inside the window procedure is held here and thrown again
    // once the system call that delivered the message has returned, so it
    // never unwinds through the system's own frames.
    std::exception_ptr pending_;
    // A replay that has played out has asked for the window to close.
    bool replayClosed_ = false;
};

class IWindowsDirector : public kelmiapp::IDirector {
public:
    // The producer's window, or null when the producer is not a Windows one
    // or has no window yet.
    HWND GetWindowHandle() const;
};

// Paces frames on the multimedia timer at 1 ms resolution.
class WindowsMMDirector : public IWindowsDirector {
public:
    void BeginTiming() override;
    void EndTiming() override;
    std::uint32_t GetTime() override;
    // Sleeps towards the next frame: 1 ms while 2 ms or more remain, else
    // only gives up the rest of the time slice.
    void Idle() override;

private:
    std::uint32_t lastReading_ = 0;  // the clock as the step now running read it
};

}  // namespace kelmwapp
