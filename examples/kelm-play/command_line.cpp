#include "command_line.h"

namespace kelmplay {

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

}  // namespace kelmplay
