// The bridge between the demo and its event scripts: a click evaluates
// "(run-event event)", `client-walk` makes the tortoise walk, and each arrival
// resumes the waiting event with `continue-event`.
#pragma once

#include "geometry.h"
#include "kelmgame.h"
#include "kelmiscr.h"
#include "lumo.h"

class GameMain;

// The wall-clock time one call into the scripts (a load, an event started or
// resumed) may take before it is stopped as an error.
constexpr uint32_t kScriptMillisPerCall = 2000;

// A script value together with the context it belongs to.
struct ScriptValue {
    LUContext context = 0;
    LUValue value = 0;
};

class ScriptRunner : public kelmgame::IActor {
public:
    ScriptRunner(kelmgame::IGame* game, GameMain* owner);
    ~ScriptRunner() override;

    // Installs the error handler, loads the scripts, defines client-walk.
    void Initialize() override;
    // Loads a changed script again once no event is under way, and
    // evaluates what was typed at the console.
    void Update(kelmiapp::IDirector* director) override;
    // Resumes the waiting event when the tortoise arrives.
    void OnNotify(kelmgame::IActor* sender) override;

    // Starts an event; requester is told when an event ends.
    void RunEvent(GameMain* requester);
    void ContinueEvent(LUValue value);
    // The tortoise walks to point at 5 pixels per frame, telling this runner.
    void Walk(const kelmidsp::Point& point);

    kelmgame::IGame* game;
    GameMain* owner;
    GameMain* requester = nullptr;
    LUContext context;
    bool ownsContext = true;
    ScriptValue continuation;
    // The scripts' log, their reload when a file changes, the console.
    kelmiscr::ScriptSession scripts{context};

private:
    // Keeps what an event handed back and tells the requester when it is over.
    void Keep(LUValue result);
};

// Shows the library's error text in a message box titled "Lumo エラー".
int LUCALL OnScriptError(const char* message);
// The primitive behind client-walk: (client-walk x y) returns false at once.
LUValue LUCALL OnClientWalk(void* user, LUContext context, LUValue arguments);
