// Choosing the host: the bootstrap table, an environment override, and the
// test host, which is always compiled in: the fallback of test programs and
// what a program for a user runs on only when KELM_HOST=test asks for it.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/test_host.h"
#ifdef __EMSCRIPTEN__
#include "host/web_host.h"
#else
#include "host/sdl_host.h"
#endif

namespace kelm::platform {
namespace {

// Real hosts go before the test host; each declines where it cannot run.
const HostBootstrap kBootstrap[] = {
#ifdef __EMSCRIPTEN__
    {"web", CreateWebHost},
#else
    {"sdl2", CreateSdlHost},
#endif
    {"test", CreateTestHost},
};

// A test program never opens a window by accident: without KELM_HOST only
// programs started through the layer's main() look past the test host.
bool& RealHostsPreferred() {
  static bool preferred = false;
  return preferred;
}

std::unique_ptr<Host>& Installed() {
  static std::unique_ptr<Host> host;
  return host;
}

}  // namespace

std::unique_ptr<Host> ChooseHost(const char* wanted) {
  if (wanted && *wanted) {
    for (const HostBootstrap& entry : kBootstrap) {
      if (std::strcmp(entry.name, wanted) != 0) continue;
      if (auto host = entry.create()) return host;
    }
    std::fprintf(stderr, "KELM_HOST=%s is not available; choosing a host from the table\n", wanted);
  }
  if (!RealHostsPreferred()) return CreateTestHost();
  // A headless run that nobody asked for shows nothing and never ends.
  for (const HostBootstrap& entry : kBootstrap)
    if (std::strcmp(entry.name, "test") != 0)
      if (auto host = entry.create()) return host;
  return nullptr;
}

void PreferRealHosts() { RealHostsPreferred() = true; }

Host& CurrentHost() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    if (Installed()) return;
    Installed() = ChooseHost(std::getenv("KELM_HOST"));
    if (Installed()) return;
    // The program's first call that needs the machine, before anything of
    // it reached a screen: it ends here, as it would where Xlib finds no
    // display. _Exit, since destructors could ask for the host again.
    const char* display = std::getenv("DISPLAY");
    const std::string which = display && *display ? display : "(DISPLAY is not set)";
    std::fprintf(stderr, "cannot open the display %s: set DISPLAY, or KELM_HOST=test for the headless host\n",
                 which.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  });
  return *Installed();
}

void InstallHost(std::unique_ptr<Host> host) {
  CurrentHost();
  Installed() = std::move(host);
}

}  // namespace kelm::platform
