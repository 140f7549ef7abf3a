// The program's command line. Implemented features:
//  [x] GetCommandLineA: the whole line, the program's name first, as main()
//      made it from argv (empty in a test program, which has a main of its own)
#include <string>

#include <windows.h>

#include "crt/command_line.h"

namespace kelm::platform {

namespace {

std::string& ProgramCommandLine() {
  static std::string line;
  return line;
}

}  // namespace

void SetProgramCommandLine(const std::string& line) { ProgramCommandLine() = line; }

}  // namespace kelm::platform

extern "C" LPSTR WINAPI GetCommandLineA(void) { return kelm::platform::ProgramCommandLine().data(); }
