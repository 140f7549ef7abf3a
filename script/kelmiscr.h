// The scripts a game runs in one Lumo context, as a game's author wants them
// handled: stopped when a call runs too long, what they write kept in a log,
// loaded again when their file changes while the game runs, and (natively) a
// console that evaluates what is typed while the game goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lumo.h"

namespace kelmiscr {

class ScriptSession {
public:
    // Works on the game's context, which stays the game's to destroy.
    explicit ScriptSession(LUContext context);
    // Release, if the game has not called it.
    ~ScriptSession();
    // Gives back what the session holds in the context and closes the log;
    // a game that destroys the context first calls this before.
    void Release();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Every error of every context goes to handler (Lumo has one handler for
    // all); the session counts them on the way, to know whether a reload
    // went through. An error with the same text as the one shown last is not
    // shown again: its repeats are counted in the scripts' log, until a
    // script is loaded again or another error comes (a script that fails
    // every frame would show a box every frame). Nor is one shown while the
    // handler is still showing another: it goes to the log.
    static void SetErrorHandler(LUErrorHandler handler);
    // Reports a text of the game's own as the library reports its errors.
    static void Report(const std::string& text);

    // Whether the global `name` is bound in the context; asks silently.
    bool IsBound(const std::string& name);

    // What the scripts write goes to logName, a text file made anew at the
    // first write of each run, and also to standard error when copy is set.
    // So does each error that is shown, its line followed by the calls of
    // the scripts that led to it, one per line, indented (the box shows the
    // line alone).
    void LogOutputTo(const std::string& logName, bool copyToStandardError);

    // Loads the file (LULoad) and, with live reload on, watches it.
    void Load(const std::string& fileName);

    // Called once per logical frame. Every framesPerCheck calls the watched
    // files' times are read; a changed file is loaded again into the same
    // context when idle is true (no event under way), otherwise at the first
    // later call that is idle, so that an event finishes on the definitions
    // it began with. A file that fails to load shows its error once and
    // leaves the context as it was: a text cut short (a form left open) is
    // not evaluated at all, only its open form read for the error; when a
    // form fails, the globals the text's definitions had replaced get their
    // old values back. Nothing is evaluated again, so the game's state stays.
    void Poll(bool idle);

    // Reads expressions from fd (0 for standard input) between frames:
    // PollConsole evaluates every complete one typed since the last call and
    // prints its value with write on standard output, errors on standard
    // error, as "console:LINE: ...". Native only; elsewhere it does nothing.
    void OpenConsole(int fd);
    void PollConsole();

    bool liveReload = true;
    int framesPerCheck = 60;  // about once a second at 60 frames per second

private:
    struct Watched {
        std::string name;
        std::int64_t stamp = 0;
        std::uintmax_t size = 0;
        bool changed = false;
    };
    void ReadStamp(Watched& file, std::int64_t* stamp, std::uintmax_t* size) const;
    void ReloadFile(Watched& file);
    void WriteLine(const std::string& line);
    // Writes an error's line and, when it came from a script, the calls
    // that led to it, indented below.
    void LogError(const std::string& line, bool withChain);
    static int LUCALL HandleError(const char* message);
    // Writes the count of the last shown error's repeats, if any, and forgets it.
    static void EndRepeats();
    void EvaluateConsoleText(const std::string& text, int line);
    static void LUCALL WriteLog(void* user, const char* bytes, std::uint32_t length);
    static void LUCALL WriteConsole(void* user, const char* bytes, std::uint32_t length);

    LUContext context_;
    std::vector<Watched> files_;
    int framesToCheck_ = 0;
    std::string logName_;
    bool copyLog_ = false;
    std::FILE* log_ = nullptr;
    int consoleFd_ = -1;
    std::string consoleInput_;   // read but not yet a whole line
    std::string consolePending_; // whole lines of an expression not yet complete
    int consoleLine_ = 0;        // lines read so far
    int pendingLine_ = 1;        // where the pending expression begins
    LUValue show_ = 0;           // prints a console result
};

// Where each whole datum of text begins and ends; false when the text ends
// inside one left open (a parenthesis, a string or a block comment
// unfinished), whose beginning goes to *open (else the text's size).
bool SplitData(const std::string& text, std::vector<std::pair<std::size_t, std::size_t>>* data, std::size_t* open);
// Whether text holds one or more whole data with nothing left open.
bool IsComplete(const std::string& text);

}  // namespace kelmiscr
