// The body of the program's entry point: build the game, run it, log what
// went wrong, and end normally whatever happened.
#pragma once

#include <exception>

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

}  // namespace kelmwapp
