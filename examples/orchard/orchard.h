// Orchard, the second game on the framework: catch the fruit falling from
// the trees in a basket steered with the keys or a joystick. The game class
// sets the framework up; OrchardMain (orchard_main.h) plays.
#pragma once

#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "kelmwinp.h"
#include "kelmwmid.h"
#include "kelmwsnd.h"

namespace orchard {

// The main window's title.
inline constexpr char kWindowTitle[] = "Orchard";

class Orchard
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmwinp::WindowsInputManager, kelmwsnd::WindowsSoundManager,
                            kelmwmid::WindowsMusicManager> {
public:
    Orchard() { GetApplication()->SetTitle(kWindowTitle); }
    // Window mode, at most 5 updates a step, 640 x 480 at 24 bits, then the
    // main actor.
    void Initialize() override;
    void OnSetCursor(kelmiapp::IDirector* director) override;
    // Toggles between window and full screen.
    void OnKeyF4() override;
};

}  // namespace orchard
