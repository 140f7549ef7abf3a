// The scripts' log keeps each error shown with the calls that led to it;
// the game's handler (its box) is given the error's line alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelmiscr.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_shown;
int LUCALL Show(const char* message) {
    g_shown.push_back(message);
    return 0;
}

std::string ReadAll(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ScriptLog, AnErrorShownIsLoggedWithItsCallsAndTheBoxGetsItsLine) {
    const fs::path dir = fs::absolute("script_log_run");
    fs::create_directories(dir);
    const std::string script = (dir / "event.lsc").string(), log = (dir / "script.log").string();
    std::ofstream(script) << "(define (inner x) (car x))\n"
                             "(define (outer x)\n"
                             "  (+ 1 (inner x)))\n"
                             "(display \"start\") (newline)\n"
                             "(display (outer 5))\n";
    g_shown.clear();
    const LUContext context = LUCreateContext();
    {
        kelmiscr::ScriptSession session(context);
        kelmiscr::ScriptSession::SetErrorHandler(Show);
        session.LogOutputTo(log, false);
        session.Load(script);
        // The game's own report has no calls of a script to show.
        kelmiscr::ScriptSession::Report("not loaded");
        session.Release();
    }
    LUDestroyContext(context);
    LUSetErrorHandler(nullptr);
    const std::string line = script + ":1: car: not a pair: 5";
    EXPECT_EQ(g_shown, (std::vector<std::string>{line, "not loaded"}));
    EXPECT_EQ(ReadAll(log), "start\n" + line + "\n  " + script + ":1: in inner\n  " + script + ":3: in outer\n  " + script +
                                ":5: at the top level\nnot loaded\n");
    fs::remove_all(dir);
}

}  // namespace
