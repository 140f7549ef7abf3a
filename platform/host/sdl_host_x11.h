// INTERNAL to the SDL host: what SDL leaves to its program on an X server.
// Xlib ends the process on the first protocol error unless the program says
// otherwise, and SDL decides once, at start, whether a window manager runs;
// a window manager that starts, restarts or leaves later is noticed here.
// Every function is harmless where SDL's video is not X11 (Wayland, KMS).
#pragma once

#include <SDL.h>

namespace kelm::platform::x11 {

// Called once SDL's video has started: from then on an Xlib error is one
// line on standard error and the program carries on.
void ReportErrorsInsteadOfExiting();

// Whether a window manager runs now on the display of `window` (its EWMH
// check window exists and names itself). True where the video is not X11:
// there the compositor always places windows and honours full screen.
bool WindowManagerRuns(SDL_Window* window);

// With no window manager nobody hands out the keyboard: gives it to
// `window` when it is mapped and viewable and the focus is on no window
// (or follows the pointer). Never takes it from another client's window.
void TakeUnownedFocus(SDL_Window* window);

}  // namespace kelm::platform::x11
