// The body of the program's entry point: build the game, run it, log what
// went wrong, and end normally whatever happened.
#pragma once

#include <exception>

#include <windows.h>

#include "error_log.h"
#include "kelm_exception.h"

namespace kelmwapp {

// Game is a Game<> whose producer is a WindowsApplication. Always returns 0.
template <class Game>
int RunGame() {
    Game game;
    try {
        game.GetApplication()->Run();
    } catch (const std::exception& e) {
        WriteLog("error.log", "%s", e.what());
    } catch (const kelm_exception& e) {
        // The framework's own failures carry a message too; it is recorded
        // like a standard exception's rather than lost.
        WriteLog("error.log", "%s", e.message().c_str());
    }
    return 0;
}

// Makes the folder of the program's own file the working directory, so that
// a program started from elsewhere (a shortcut with another start folder, a
// command line in another folder) finds its files and writes error.log
// where its user looks. Leaves the working directory alone when the name
// cannot be read whole.
inline void EnterProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // The system takes both separators.
    char* last = nullptr;
    for (char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/') last = c;
    }
    if (!last) return;
    // A program at the top of a drive or of the file system keeps the separator.
    const bool top = last == path || last[-1] == ':';
    last[top ? 1 : 0] = '\0';
    SetCurrentDirectoryA(path);
}

// The program's entry: its own folder first, then the game.
template <class Game>
int RunProgram() {
    EnterProgramFolder();
    return RunGame<Game>();
}

}  // namespace kelmwapp
