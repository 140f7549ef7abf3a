#include "command_line.h"

#include <algorithm>

#include <windows.h>

namespace kelmwapp {

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> arguments;
    const char* p = commandLine ? commandLine : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string argument;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                std::size_t backslashes = 0;
                while (*p == '\\') ++backslashes, ++p;
                if (*p == '"') {
                    argument.append(backslashes / 2, '\\');
                    // An odd one out escapes the quote; otherwise the quote groups.
                    if (backslashes % 2) argument += *p++;
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    argument += '"';
                    p += 2;
                    quoted = false;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::vector<std::string> ProgramArguments() {
    const char* line = GetCommandLineA();
    if (!line) return {};
    // The program's name is read by simpler rules than the arguments: in
    // quotes up to the next quote, else up to the first blank.
    const char* p = line;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {}
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return SplitCommandLine(p);
}

bool HasProgramOption(const std::string& option) {
    const std::vector<std::string> arguments = ProgramArguments();
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace kelmwapp
