// The one command-line string a Windows program receives, made from the
// arguments a Linux program is given. Each argument is written so that the
// system's splitting rules (space and tab separate, double quotes group, a
// run of backslashes counts only before a double quote) give it back whole.
#pragma once

#include <string>

namespace kelm::platform {

// Appends one argument: as it is when nothing in it needs protecting,
// otherwise in double quotes, with each quote and the backslashes before a
// quote (or before the closing quote) escaped.
inline void AppendCommandLineArgument(std::string& line, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote every backslash is doubled and the quote escaped by one more.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// argv[1] to argv[argc - 1], separated by single spaces, as WinMain gets them.
inline std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    AppendCommandLineArgument(line, argv[i]);
  }
  return line;
}

// Keeps the whole line, the program's name first, for GetCommandLineA.
void SetProgramCommandLine(const std::string& line);

}  // namespace kelm::platform
