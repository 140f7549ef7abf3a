#include "tiny_game.h"

#include <cstdio>

#include "kelm_exception.h"
#include "kelmiscr.h"
#include "lumo.h"

namespace tiny {

namespace {

// The frame count from the script, through a script session as a game's
// scripts go.
int FramesFromScript() {
    const LUContext context = LUCreateContext();
    if (!context) throw kelm_exception("no script context");
    int frames = 0;
    {
        kelmiscr::ScriptSession scripts(context);
        scripts.liveReload = false;
        scripts.Load(kScript);
        frames = LUGetInteger(context, LUEvalString(context, "frames", "tiny", 1));
    }
    LUDestroyContext(context);
    if (frames <= 0) throw kelm_exception(std::string(kScript) + " names no frame count");
    return frames;
}

}  // namespace

void TinyGame::Initialize() {
    GetApplication()->SetFullScreen(false);
    GetDisplayManager()->SetMode(kWidth, kHeight, 24);
    AddActor(new Filler(this, FramesFromScript()));
}

void Filler::Update(kelmiapp::IDirector*) {
    // Updates that catch up after the quit is posted are not counted.
    if (updates_ == frames_) return;
    if (++updates_ < frames_) return;
    if (std::FILE* report = std::fopen(kReport, "w")) {
        std::fprintf(report, "frames %d\n", updates_);
        std::fclose(report);
    }
    game_->GetApplication()->Quit(0);
}

void Filler::Draw(kelmiapp::IDirector*) {
    kelmidsp::IDisplayManager* display = game_->GetDisplayManager();
    if (display->surface) display->surface->Fill(kFill, kelmidsp::Rect(0, 0, display->GetWidth(), display->GetHeight()));
}

}  // namespace tiny
