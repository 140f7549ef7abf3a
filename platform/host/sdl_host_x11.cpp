// The SDL host on X. Implemented features:
//  [x] Xlib errors reported on stderr (with the request's name), never fatal
//  [x] a window manager noticed as it is now, through the EWMH check window
//  [x] the keyboard focus taken where no window manager hands it out, and
//      only for a mapped, viewable window
#include "host/sdl_host_x11.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace kelm::platform::x11 {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

struct Native {
  Display* display = nullptr;
  Window window = 0;
};

Native NativeOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

int ReportError(Display* display, XErrorEvent* error) {
  // Only local look-ups here: a request from inside the handler is not allowed.
  char what[160] = "", request[80] = "";
  XGetErrorText(display, error->error_code, what, sizeof what);
  const std::string code = std::to_string(error->request_code);
  XGetErrorDatabaseText(display, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
  std::fprintf(stderr, "SDL host: X error %s in %s (resource 0x%lx); carrying on\n", what, request,
               error->resourceid);
  return 0;
}

// The errors of a probe whose failure is an answer (a check window that is gone).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window named by `property` on `window`, or 0.
Window WindowProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return named;
}

}  // namespace

void ReportErrorsInsteadOfExiting() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string(driver) == "x11") XSetErrorHandler(ReportError);
}

bool WindowManagerRuns(SDL_Window* window) {
  const Native native = NativeOf(window);
  if (!native.display) return true;
  Display* display = native.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // A window manager that left may leave its property behind, naming a
  // window that no longer exists: asking that window is an error here.
  XSync(display, False);
  auto previous = XSetErrorHandler(IgnoreError);
  const Window named = WindowProperty(display, DefaultRootWindow(display), check);
  const bool runs = named && WindowProperty(display, named, check) == named;
  XSync(display, False);
  XSetErrorHandler(previous);
  return runs;
}

void TakeUnownedFocus(SDL_Window* window) {
  const Native native = NativeOf(window);
  if (!native.display) return;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(native.display, &focus, &revert);
  if (focus == native.window) return;
  if (focus != None && focus != PointerRoot && focus != DefaultRootWindow(native.display)) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(native.display, native.window, &attributes) || attributes.map_state != IsViewable)
    return;
  XSetInputFocus(native.display, native.window, RevertToParent, CurrentTime);
  XFlush(native.display);
}

#else

void ReportErrorsInsteadOfExiting() {}
bool WindowManagerRuns(SDL_Window*) { return true; }
void TakeUnownedFocus(SDL_Window*) {}

#endif

}  // namespace kelm::platform::x11
