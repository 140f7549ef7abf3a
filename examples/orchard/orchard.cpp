#include "orchard.h"

#include <windows.h>

#include "orchard_main.h"

namespace orchard {

void Orchard::Initialize() {
    // The framework's window is titled for the framework; this one is the game's.
    if (auto* application = dynamic_cast<kelmwapp::IWindowsProducer*>(GetApplication()))
        SendMessageA(application->windowHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kWindowTitle));
    GetApplication()->SetFullScreen(false);
    GetDirector()->maxCatchUp = 4;
    GetDisplayManager()->SetMode(640, 480, 24);
    AddActor(new OrchardMain(this));
}

void Orchard::OnSetCursor(kelmiapp::IDirector*) { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

void Orchard::OnKeyF4() { GetApplication()->SetFullScreen(!GetApplication()->IsFullScreen()); }

}  // namespace orchard
