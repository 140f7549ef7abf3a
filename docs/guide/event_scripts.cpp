#include "event_scripts.h"

#include <algorithm>

#include <windows.h>

#include "command_line.h"
#include "message_box.h"

void Walker::Update(kelmiapp::IDirector*) {
    if (!listener) return;
    x += std::clamp(targetX - x, -5, 5);
    y += std::clamp(targetY - y, -5, 5);
    if (x != targetX || y != targetY) return;
    // Cleared first: the one told may send the walker off again at once.
    kelmgame::IActor* told = listener;
    listener = nullptr;
    told->OnNotify(this);
}

void EventScripts::Initialize() {
    kelmiscr::ScriptSession::SetErrorHandler(ShowScriptError);
    // A script that never ends gives the frame loop back after 2 s, as an error.
    LUSetBudget(context.id, 0, 2000);
    scripts.LogOutputTo("script.log", false);
    const LUValue name = LUReadFromString(context.id, "client-walk");
    const LUValue primitive = LUMakeCallBackPrimitive(context.id, ClientWalk, this);
    LUDefine(context.id, name, primitive);
    LURelease(context.id, primitive);
    LURelease(context.id, name);
    scripts.Load("atsys.lsc");
    scripts.Load("event.lsc");
    if (kelmwapp::HasProgramOption("--console")) scripts.OpenConsole(0);
}

void EventScripts::Update(kelmiapp::IDirector*) {
    // A changed file is loaded again only between events.
    scripts.Poll(!EventUnderWay());
    scripts.PollConsole();
}

void EventScripts::OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint*) {
    Keep(Evaluate("(run-event event)"));
}

void EventScripts::OnNotify(kelmgame::IActor*) {
    // Looked up at every arrival, so a reloaded script's definition counts.
    const LUValue resume = Evaluate("continue-event");
    Keep(LUApply2(context.id, resume, rest, LUMakeBoolean(context.id, 0)));
    LURelease(context.id, resume);
}

LUValue EventScripts::Evaluate(const char* text) {
    const LUValue expression = LUReadFromString(context.id, text);
    const LUValue value = LUEval(context.id, expression);
    LURelease(context.id, expression);
    return value;
}

bool EventScripts::EventUnderWay() const {
    return rest && !LUEq(context.id, rest, LUMakeBoolean(context.id, 0));
}

void EventScripts::Keep(LUValue value) {
    if (rest) LURelease(context.id, rest);
    rest = value;
}

int LUCALL EventScripts::ShowScriptError(const char* message) {
    return kelmwapp::MessageBox932(nullptr, message, "Lumo エラー", MB_OK);
}

LUValue LUCALL EventScripts::ClientWalk(void* user, LUContext context, LUValue arguments) {
    auto* self = static_cast<EventScripts*>(user);
    const int x = LUGetInteger(context, LUListRef(context, arguments, 0));
    const int y = LUGetInteger(context, LUListRef(context, arguments, 1));
    self->walker->WalkTo(x, y, self);
    return LUMakeBoolean(context, 0);
}
