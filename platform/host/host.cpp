// Choosing the host: the bootstrap table, an environment override, and the
// test host as the fallback that is always compiled in.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/sdl_host.h"
#include "host/test_host.h"

namespace kelm::platform {
namespace {

// Real hosts go before the test host; each declines where it cannot run.
const HostBootstrap kBootstrap[] = {
    {"sdl2", CreateSdlHost},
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
  for (const HostBootstrap& entry : kBootstrap)
    if (auto host = entry.create()) return host;
  return CreateTestHost();
}

void PreferRealHosts() { RealHostsPreferred() = true; }

Host& CurrentHost() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    if (!Installed()) Installed() = ChooseHost(std::getenv("KELM_HOST"));
  });
  return *Installed();
}

void InstallHost(std::unique_ptr<Host> host) {
  CurrentHost();
  Installed() = std::move(host);
}

}  // namespace kelm::platform
