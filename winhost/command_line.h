// Splitting the one command-line string that a Windows program receives into
// arguments, by the rules of the system's own splitter: space and tab
// separate; double quotes group; 2n backslashes before a quote give n and
// the quote groups, 2n + 1 give n and a literal quote; backslashes before
// anything else are themselves; two quotes inside a group give a literal
// quote and close the group.
#pragma once

#include <string>
#include <vector>

namespace kelmwapp {

std::vector<std::string> SplitCommandLine(const char* commandLine);

// The arguments the program was started with, its own name left out, from
// the system's command line (GetCommandLineA); a game reads its options here.
std::vector<std::string> ProgramArguments();

// Whether option is one of the program's arguments.
bool HasProgramOption(const std::string& option);

}  // namespace kelmwapp
