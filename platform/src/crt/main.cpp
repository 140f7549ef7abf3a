// The program's entry on Linux: the same WinMain runs on both targets.
// Kept in its own library so that test programs with their own main do not get it.
#include <string>

#include <windows.h>

#include "command_line.h"
#include "host/host.h"

int main(int argc, char** argv) {
  // The command line without the program's name, as WinMain receives it.
  std::string commandLine = kelm::platform::BuildCommandLine(argc, argv);
  std::string whole;
  if (argc > 0) kelm::platform::AppendCommandLineArgument(whole, argv[0]);
  if (!commandLine.empty()) whole += ' ' + commandLine;
  kelm::platform::SetProgramCommandLine(whole);
  kelm::platform::PreferRealHosts();
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
