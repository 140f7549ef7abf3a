// The body of the program's entry point: build the game, run it, and when a
// failure ends the run, log it, show it and end with status 1.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include <windows.h>

#include "command_line.h"
#include "error_log.h"
#include "kelm_exception.h"
#include "message_box.h"

namespace kelmwapp {

// What ended a failed run, for the one who started it: a box (it blocks
// until answered), and natively also a line on standard error in UTF-8, for
// a run from a terminal or a script.
inline void ShowFailure(const std::string& text) {
#ifndef _WIN32
    std::fprintf(stderr, "%s\n", Utf8From932(text.c_str()).c_str());
    std::fflush(stderr);
#endif
    MessageBox932(nullptr, text.c_str(), "KELM", MB_OK | MB_ICONERROR);
}

// Game is a Game<> whose producer is a WindowsApplication. Returns 0 after a
// run that ended normally, 1 after one that a failure ended: its text goes
// to "error.log" first, then, once the game is gone, to ShowFailure, so that
// the box's own message loop finds no window of the game to serve.
template <class Game>
int RunGame() {
    bool failed = false;
    std::string failure;
    {
        Game game;
        try {
            game.GetApplication()->Run();
        } catch (const std::exception& e) {
            failed = true;
            failure = e.what();
        } catch (const kelm_exception& e) {
            // The framework's own failures carry a message too; it is recorded
            // like a standard exception's rather than lost.
            failed = true;
            failure = e.message();
        }
        if (failed) WriteLog("error.log", "%s", failure.c_str());
    }
    if (!failed) return 0;
    ShowFailure(failure);
    return 1;
}

// Makes the folder of the program's own file the working directory, so that
// a program started from elsewhere (a shortcut with another start folder, a
// command line in another folder) finds its files and writes error.log
// where its user looks. The folder it was started in is kept first, for the
// names its user typed (RememberStartFolder). Leaves the working directory
// alone when the name cannot be read whole.
inline void EnterProgramFolder() {
    RememberStartFolder();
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
