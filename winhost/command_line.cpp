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

namespace {

std::string& StartFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void RememberStartFolder() {
    char path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    StartFolder() = length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

void ForgetStartFolder() { StartFolder().clear(); }

std::string FromStartFolder(const std::string& name) {
    const std::string& folder = StartFolder();
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (absolute || folder.empty() || name.empty()) return name;
    // Only the top of a drive or of the file system ends in a separator; the
    // last byte of another folder may be the second of a two-byte character.
    const bool top = folder == "/" || (folder.size() == 3 && folder[1] == ':');
#ifdef _WIN32
    return folder + (top ? "" : "\\") + name;
#else
    return folder + (top ? "" : "/") + name;
#endif
}

bool HasProgramOption(const std::string& option) {
    const std::vector<std::string> arguments = ProgramArguments();
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace kelmwapp
