#include "script_runner.h"

#include <windows.h>

#include "command_line.h"
#include "game_main.h"
#include "message_box.h"
#include "tortoise.h"

namespace {

// Element k of a list; a list too short leaves the car of a non-pair to the
// library's own error handling.
LUValue Element(LUContext context, LUValue list, int k) {
    if (LUIsPair(context, list)) {
        for (int i = 0; i < k; ++i) {
            list = LUGetCdr(context, list);
            if (!LUIsPair(context, list)) break;
        }
    }
    return LUGetCar(context, list);
}

}  // namespace

ScriptRunner::ScriptRunner(kelmgame::IGame* game, GameMain* owner)
    : game(game), owner(owner), context(LUCreateContext()) {}

ScriptRunner::~ScriptRunner() {
    scripts.Release();
    if (ownsContext) LUDestroyContext(context);
}

void ScriptRunner::Initialize() {
    kelmiscr::ScriptSession::SetErrorHandler(OnScriptError);
    // The scripts run inside the frame loop: one that never ends must give the
    // program back, with its error box, rather than freeze it.
    LUSetBudget(context, 0, kScriptMillisPerCall);
    // What the scripts write goes to "script.log" beside the program, in their
    // own code page 932; the native build copies it to standard error.
#ifdef _WIN32
    scripts.LogOutputTo("script.log", false);
#else
    scripts.LogOutputTo("script.log", true);
#endif
    scripts.Load("atsys.lsc");
    scripts.Load("event.lsc");
    // "--console": what is typed on standard input is evaluated between frames.
    if (kelmwapp::HasProgramOption("--console")) scripts.OpenConsole(0);
    const LUValue primitive = LUMakeCallBackPrimitive(context, OnClientWalk, this);
    const LUValue symbol = LUReadFromString(context, "client-walk");
    LUDefine(context, symbol, primitive);
    LURelease(context, primitive);
}

void ScriptRunner::RunEvent(GameMain* newRequester) {
    requester = newRequester;
    // Without the scripts' two names every click would report the same
    // unbound variable; it is said once what is missing instead.
    for (const auto& [name, file] : {std::pair{"run-event", "atsys.lsc"}, std::pair{"event", "event.lsc"}}) {
        if (!scripts.IsBound(name)) {
            kelmiscr::ScriptSession::Report(std::string(file) + " が読み込まれていないため、イベントを始められません");
            return;
        }
    }
    const LUValue expression = LUReadFromString(context, "(run-event event)");
    const LUValue result = LUEval(context, expression);
    LURelease(context, expression);
    Keep(result);
}

void ScriptRunner::Update(kelmiapp::IDirector*) {
    const bool eventUnderWay =
        continuation.value && !LUEq(context, LUMakeBoolean(context, 0), continuation.value);
    scripts.Poll(!eventUnderWay);
    scripts.PollConsole();
}

void ScriptRunner::OnNotify(kelmgame::IActor* sender) {
    if (owner && sender == owner->tortoise) ContinueEvent(LUMakeBoolean(context, 0));
}

void ScriptRunner::ContinueEvent(LUValue value) {
    // Looked up anew at every resumption, so a script may redefine it.
    const LUValue procedure = LUEval(context, LUReadFromString(context, "continue-event"));
    const LUValue result = LUApply2(context, procedure, continuation.value, value);
    LURelease(context, procedure);
    Keep(result);
}

void ScriptRunner::Keep(LUValue result) {
    // The replaced value is given back: it is never resumed again.
    const ScriptValue replaced = continuation;
    continuation = {context, result};
    if (replaced.value) LURelease(replaced.context, replaced.value);
    if (LUEq(context, LUMakeBoolean(context, 0), result) && requester) requester->OnNotify(this);
}

void ScriptRunner::Walk(const kelmidsp::Point& point) { owner->tortoise->WalkTo(point, this, 5); }

int LUCALL OnScriptError(const char* message) {
    // The box's own loop serves the main window: no click may start an event
    // inside this call.
    return kelmwapp::HeldMessageBox932(nullptr, message, "Lumo エラー", MB_OK);
}

LUValue LUCALL OnClientWalk(void* user, LUContext context, LUValue arguments) {
    auto* runner = static_cast<ScriptRunner*>(user);
    // The second argument is read first.
    const int y = LUGetInteger(context, Element(context, arguments, 1));
    const int x = LUGetInteger(context, Element(context, arguments, 0));
    runner->Walk(kelmidsp::Point(x, y));
    return LUMakeBoolean(context, 0);
}
