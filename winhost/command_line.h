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

// Keeps the working directory as the folder the program was started in,
// before the program makes its own folder the working directory.
void RememberStartFolder();
// Forgets it again: from then on names are taken in the working directory.
void ForgetStartFolder();
// A file name the user typed, as the program can open it: a relative name is
// taken in the folder the program was started in, as every command-line
// program takes it. Absolute names (also those of a drive, "C:...", and of
// the network, "\\\\server\\..."), and every name when no start folder was
// kept, stay as they are.
std::string FromStartFolder(const std::string& name);

}  // namespace kelmwapp
