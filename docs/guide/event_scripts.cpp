// Event scripts: a click evaluates "(run-event event)"; the scripts'
// (client-walk x y) sends the walker off, and its arrival resumes the
// waiting event through continue-event. run-event, continue-event and walk
// are the demo's atsys.lsc; event is the game's own event.lsc.
#include <algorithm>
#include <cstdint>

#include <windows.h>

#include "command_line.h"
#include "kelmgame.h"
#include "kelmiscr.h"
#include "lumo.h"
#include "message_box.h"

// Goes to a point, 5 pixels a frame along each axis, and then tells whoever
// sent it.
class Walker : public kelmgame::IActor {
public:
    void WalkTo(int toX, int toY, kelmgame::IActor* whoToTell) {
        targetX = toX;
        targetY = toY;
        listener = whoToTell;
    }
    void Update(kelmiapp::IDirector*) override {
        if (!listener) return;
        x += std::clamp(targetX - x, -5, 5);
        y += std::clamp(targetY - y, -5, 5);
        if (x != targetX || y != targetY) return;
        // Cleared first: the one told may send the walker off again at once.
        kelmgame::IActor* told = listener;
        listener = nullptr;
        told->OnNotify(this);
    }

    int x = 0, y = 0, targetX = 0, targetY = 0;
    kelmgame::IActor* listener = nullptr;
};

class EventScripts : public kelmgame::IActor {
public:
    explicit EventScripts(Walker* walker) : walker(walker) {}

    void Initialize() override {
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

    void Update(kelmiapp::IDirector*) override {
        // A changed file is loaded again only between events.
        scripts.Poll(!EventUnderWay());
        scripts.PollConsole();
    }

    void OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint*) override {
        Keep(Evaluate("(run-event event)"));
    }

    void OnNotify(kelmgame::IActor*) override {
        // Looked up at every arrival, so a reloaded script's definition counts.
        const LUValue resume = Evaluate("continue-event");
        Keep(LUApply2(context.id, resume, rest, LUMakeBoolean(context.id, 0)));
        LURelease(context.id, resume);
    }

private:
    LUValue Evaluate(const char* text) {
        const LUValue expression = LUReadFromString(context.id, text);
        const LUValue value = LUEval(context.id, expression);
        LURelease(context.id, expression);
        return value;
    }
    bool EventUnderWay() const { return rest && !LUEq(context.id, rest, LUMakeBoolean(context.id, 0)); }
    // The rest of the event, or false once it is over (or failed).
    void Keep(LUValue value) {
        if (rest) LURelease(context.id, rest);
        rest = value;
    }

    static int LUCALL ShowScriptError(const char* message) {
        return kelmwapp::MessageBox932(nullptr, message, "Lumo エラー", MB_OK);
    }
    static LUValue LUCALL ClientWalk(void* user, LUContext context, LUValue arguments) {
        auto* self = static_cast<EventScripts*>(user);
        const int x = LUGetInteger(context, LUGetCar(context, arguments));
        const int y = LUGetInteger(context, LUGetCar(context, LUGetCdr(context, arguments)));
        self->walker->WalkTo(x, y, self);
        return LUMakeBoolean(context, 0);
    }

    // Declared before the session, so that the session is gone before the
    // context is destroyed.
    struct Context {
        Context() : id(LUCreateContext()) {}
        ~Context() { LUDestroyContext(id); }
        LUContext id;
    } context;
    kelmiscr::ScriptSession scripts{context.id};
    Walker* walker;
    LUValue rest = 0;
};
