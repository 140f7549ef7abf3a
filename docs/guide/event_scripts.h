// Event scripts: a click evaluates "(run-event event)"; the scripts'
// (client-walk x y) sends the walker off, and its arrival resumes the
// waiting event through continue-event. run-event, continue-event and walk
// are the demo's atsys.lsc; event is the game's own event.lsc.
#pragma once

#include <cstdint>

#include "kelmgame.h"
#include "kelmiscr.h"
#include "lumo.h"

// Goes to a point, 5 pixels a frame along each axis, and then tells whoever
// sent it.
class Walker : public kelmgame::IActor {
public:
    void WalkTo(int toX, int toY, kelmgame::IActor* whoToTell) {
        targetX = toX;
        targetY = toY;
        listener = whoToTell;
    }
    void Update(kelmiapp::IDirector* director) override;

    int x = 0, y = 0, targetX = 0, targetY = 0;
    kelmgame::IActor* listener = nullptr;
};

class EventScripts : public kelmgame::IActor {
public:
    explicit EventScripts(Walker* walker) : walker(walker) {}

    // Defines client-walk and loads the scripts.
    void Initialize() override;
    // Loads a changed script again, between events; runs what the console typed.
    void Update(kelmiapp::IDirector* director) override;
    void OnLButtonDown(kelmiapp::IDirector* director, std::uint32_t flags,
                       const kelmiapp::CursorPoint* point) override;
    // The walker has arrived: the event goes on.
    void OnNotify(kelmgame::IActor* sender) override;

private:
    LUValue Evaluate(const char* text);
    bool EventUnderWay() const;
    void Keep(LUValue value);
    static int LUCALL ShowScriptError(const char* message);
    static LUValue LUCALL ClientWalk(void* user, LUContext context, LUValue arguments);

    // Declared before the session, so that the session is gone before the
    // context is destroyed.
    struct Context {
        Context() : id(LUCreateContext()) {}
        ~Context() { LUDestroyContext(id); }
        LUContext id;
    } context;
    kelmiscr::ScriptSession scripts{context.id};
    Walker* walker;
    LUValue rest = 0;  // the rest of the event, or false once it is over (or failed)
};
